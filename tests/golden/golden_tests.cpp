// Every output byte at every effort, against the table recorded before: a
// change that alters what any file becomes fails here until the table is
// written again on purpose.
#include "golden_outputs.h"
#include "test_params.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const TGoldenTable& Table() {
    static const TGoldenTable table = ReadGoldenTable(TINDREL_GOLDEN_TABLE);
    return table;
}

std::string Recorded(const std::string& Key) {
    const auto found = Table().find(Key);
    return found == Table().end() ? "(not in the table)" : found->second;
}

class GoldenOutputs : public testing::TestWithParam<std::string> {};

// A stronger effort never leaves a file larger than a weaker one.
TEST_P(GoldenOutputs, SameAsRecordedAndNeverLargerAtStrongerEfforts) {
    if (GetParam() == MissingFolderParam)
        GoldenFiles(); // raises the error that names the missing folder
    size_t weakerSize = SIZE_MAX;
    for (TEffort effort : {TEffort::efStandard, TEffort::efStrong, TEffort::efMax}) {
        const std::string key = GoldenKey(GetParam(), effort);
        const TGoldenRun run = GoldenOutcome(GetParam(), effort);
        EXPECT_EQ(run.Line, Recorded(key)) << key;
        EXPECT_LE(run.Size, weakerSize) << key;
        weakerSize = run.Size;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, GoldenOutputs, testing::ValuesIn(FileParams(GoldenFiles)),
                         FileParamName);

// Every line of the table still has its file, so none is silently dropped.
TEST(GoldenTable, CoversEveryFileAndNoOther) {
    size_t keys = 0;
    for (const std::string& file : GoldenFiles())
        for (TEffort effort : {TEffort::efStandard, TEffort::efStrong, TEffort::efMax})
            keys += Table().count(GoldenKey(file, effort));
    EXPECT_EQ(keys, Table().size());
    EXPECT_EQ(keys, GoldenFiles().size() * 3);
}

} // namespace
