// Every corpus file through the strong and max efforts: libpng reads the
// same pixels from what they write, without a new warning.
#include "effort_checks.h"
#include "test_params.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> CorpusFiles() {
    return PngFilesIn(CorpusDir());
}

class EffortCorpus : public testing::TestWithParam<std::string> {};

TEST_P(EffortCorpus, RoundTrips) {
    const TBytes input = ReadFileBytes(CorpusDir() + "/" + GetParam());
    for (TEffort effort : {TEffort::efStrong, TEffort::efMax}) {
        SCOPED_TRACE(EffortName(effort));
        const TEffortRun run = RunEffort(input, effort);
        ASSERT_EQ(run.Outcome, TEffortPipeline::eoEncoded);
        EXPECT_EQ(RoundTripProblems(input, run.Output), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EffortCorpus, testing::ValuesIn(FileParams(CorpusFiles)),
                         FileParamName);

// Unfiltered rows of drawn pictures hold long repeats that the fast trial
// level hardly finds; ranked at a deeper level, they win on these screenshots.
TEST(EffortCorpusRanking, DrawingsKeepTheirRowsUnfiltered) {
    for (const char* name :
         {"c04_kcachegrind_xtree.png", "c23_test_display_labels_and_colors.png"}) {
        SCOPED_TRACE(name);
        const TEffortRun run =
            RunEffort(ReadFileBytes(CorpusDir() + "/" + name), TEffort::efStrong);
        ASSERT_EQ(run.Outcome, TEffortPipeline::eoEncoded);
        const TBytes header = ParseChunks(run.Output).at(0).Data;
        const uint32_t width = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 |
                               uint32_t(header[2]) << 8 | header[3];
        const size_t rowBytes =
            (size_t{width} * size_t(ChannelCount(header[9])) * header[8] + 7) / 8;
        const TBytes data = ZlibInflate(IdatData(run.Output));
        size_t filteredRows = 0;
        for (size_t row = 0; row < data.size(); row += rowBytes + 1)
            filteredRows += data[row] != 0 ? 1 : 0;
        EXPECT_EQ(filteredRows, 0u);
    }
}

// A folder that is there but holds no pictures leaves the suite above empty.
TEST(EffortCorpusFolder, HoldsFiles) {
    EXPECT_FALSE(CorpusFiles().empty()) << CorpusDir();
}

} // namespace
