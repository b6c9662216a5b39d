// Every corpus file through the strong and max efforts: libpng reads the
// same pixels from what they write, without a new warning.
#include "effort_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(TINDREL_CORPUS_DIR, error))
        if (entry.path().extension() == ".png")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EffortCorpus : public testing::TestWithParam<std::string> {};

TEST_P(EffortCorpus, RoundTrips) {
    const Bytes input = ReadFileBytes(std::string(TINDREL_CORPUS_DIR) + "/" + GetParam());
    for (TEffort effort : {TEffort::Strong, TEffort::Max}) {
        SCOPED_TRACE(EffortName(effort));
        const TEffortRun run = RunEffort(input, effort);
        ASSERT_EQ(run.Outcome, TEffortPipeline::eoEncoded);
        EXPECT_EQ(RoundTripProblems(input, run.Output), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EffortCorpus, testing::ValuesIn(CorpusFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.find('_'));
                             return name;
                         });

TEST(EffortCorpusFolder, HoldsFiles) {
    EXPECT_FALSE(CorpusFiles().empty()) << TINDREL_CORPUS_DIR;
}

} // namespace
