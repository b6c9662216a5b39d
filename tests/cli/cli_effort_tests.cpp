// tindrel-cli compress --effort: each effort's files keep their pixels, and
// only the three names are taken.
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

namespace {

TEST(CliEffort, EachEffortShrinksAndKeepsThePixels) {
    const TBytes stored = MakePng(24, 16, 2, 0, Ramp);
    for (const char* effort : {"standard", "strong", "max"}) {
        SCOPED_TRACE(effort);
        // New folders for each effort, so every run starts from the same stored bytes and not from
        // a file an earlier effort already shrank.
        TScratchFolder folder;
        TScratchFolder logs;
        WriteFileBytes(folder / "a.png", stored);
        const TCliResult result =
            RunCli({"compress", "--no-backup", "--effort", effort, folder.Path()}, logs.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        const TBytes written = ReadFileBytes(folder / "a.png");
        EXPECT_LT(written.size(), stored.size());
        // Compared as RGBA, so a file rewritten in another colour type still matches as long as
        // its pixels do.
        EXPECT_EQ(DecodeWithLibpngAsRgba(written), DecodeWithLibpngAsRgba(stored));
        // The size printed in the file's line must be the size found on disk.
        EXPECT_NE(result.Out.find(" -> " + std::to_string(written.size()) + " bytes"),
                  std::string::npos)
            << result.Out;
    }
}

TEST(CliEffort, OtherNamesAreUsageErrors) {
    TScratchFolder folder;
    TScratchFolder logs;
    const TBytes stored = MakePng(8, 8, 0, 0, Ramp);
    WriteFileBytes(folder / "a.png", stored);
    // A change of case, a longer word that begins with "max" and an empty value are each refused.
    for (const char* name : {"fast", "Strong", "maximum", ""}) {
        const TCliResult result =
            RunCli({"compress", "--effort", name, folder / "a.png"}, logs.Path());
        EXPECT_EQ(result.Status, 2) << name;
        EXPECT_NE(result.Err.find("--effort takes standard, strong or max"), std::string::npos);
    }
    EXPECT_EQ(RunCli({"compress", "--effort"}, logs.Path()).Status, 2);
    // The file is written once, before the loop, so this one check covers every refused run.
    EXPECT_EQ(ReadFileBytes(folder / "a.png"), stored);
}

} // namespace
