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

// A folder that is there but holds no pictures leaves the suite above empty.
TEST(EffortCorpusFolder, HoldsFiles) {
    EXPECT_FALSE(CorpusFiles().empty()) << CorpusDir();
}

} // namespace
