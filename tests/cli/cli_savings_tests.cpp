// tindrel-cli compress --strip and --clean-alpha: what each removes or
// changes, and that the picture a viewer shows stays.
#include "cli_process.h"
#include "savings_fixtures.h"
#include "test_images.h"

#include <gtest/gtest.h>

namespace {

// Each fixture as a file of its own number in one folder.
std::string FixtureFile(const TScratchFolder& Folder, size_t Index) {
    return Folder / ("group" + std::to_string(Index) + ".png");
}

// Each run compresses all the fixtures in one folder with one call of the tool, then compares
// every output with its fixture by index.
TEST(CliSavings, EachChunkGroupIsKeptOrRemovedAtEachLevelAndEffort) {
    const std::vector<TStripFixture> fixtures = StripFixtures();
    struct TCase {
        const char* Strip;
        const char* Effort;
    };
    // A null Strip leaves the option out altogether, so the first case shows what a run keeps when
    // nothing is asked for.
    const TCase cases[] = {{nullptr, "standard"},
                           {"safe", "standard"},
                           {"all", "standard"},
                           {"safe", "strong"},
                           {"all", "strong"}};
    for (const TCase& run : cases) {
        SCOPED_TRACE(std::string(run.Strip ? run.Strip : "no strip") + " at " + run.Effort);
        TScratchFolder folder;
        TScratchFolder logs;
        for (size_t i = 0; i < fixtures.size(); ++i)
            WriteFileBytes(FixtureFile(folder, i), fixtures[i].File);
        std::vector<std::string> args = {"compress", "--no-backup", "--effort", run.Effort};
        if (run.Strip)
            args.insert(args.end(), {"--strip", run.Strip});
        args.push_back(folder.Path());
        const TCliResult result = RunCli(args, logs.Path());
        ASSERT_EQ(result.Status, 0) << result.Err;
        for (size_t i = 0; i < fixtures.size(); ++i) {
            const TStripFixture& fixture = fixtures[i];
            SCOPED_TRACE(fixture.Name);
            // As a std::string the level is compared by its text, not by pointer; a run without
            // --strip matches neither name and takes KeptAtNone.
            const std::string level = run.Strip ? run.Strip : "";
            const std::vector<std::string>& kept = level == "safe"  ? fixture.KeptAtSafe
                                                   : level == "all" ? fixture.KeptAtAll
                                                                    : fixture.KeptAtNone;
            const TBytes output = ReadFileBytes(FixtureFile(folder, i));
            EXPECT_EQ(NotableChunks(output), kept);
            // Both files pass through the same decoder, so their bytes may differ as long as the
            // pictures come out equal.
            EXPECT_EQ(DecodeWithLibpngAsRgba(output), DecodeWithLibpngAsRgba(fixture.File));
        }
    }
}

// The camera's maker and the position go at either level; an orientation
// other than the normal one stays, alone, since browsers turn the picture
// by it.
TEST(CliSavings, ExifWithAPositionIsGoneAtSafe) {
    for (const char* level : {"safe", "all"})
        for (uint16_t orientation : {0, 1, 6}) {
            SCOPED_TRACE(std::string(level) + " orientation " + std::to_string(orientation));
            TScratchFolder folder;
            TScratchFolder logs;
            const TBytes input = PictureWithExif(ExifWithPosition(orientation));
            WriteFileBytes(folder / "photo.png", input);
            // Run without --no-backup, so that the last check can find the untouched input,
            // metadata included, in photo.png.bak.
            const TCliResult result =
                RunCli({"compress", "--strip", level, folder / "photo.png"}, logs.Path());
            ASSERT_EQ(result.Status, 0) << result.Err;
            const TBytes output = ReadFileBytes(folder / "photo.png");
            // The whole file is searched, not just eXIf, so the maker's name left readable in
            // another chunk fails too.
            EXPECT_FALSE(Contains(AsString(output), "Canon"));
            // Orientation 6 must leave exactly what OrientationOnly(6) builds; 0 and 1 must leave
            // no eXIf data.
            EXPECT_EQ(ChunkData(output, "eXIf"), orientation == 6 ? OrientationOnly(6) : TBytes());
            EXPECT_EQ(ReadFileBytes(folder / "photo.png.bak"), input);
        }
}

// Runs compress on a copy of the file, with the options; returns the result.
TBytes CompressedCopy(const TBytes& Input, std::vector<std::string> Options) {
    TScratchFolder folder;
    TScratchFolder logs;
    WriteFileBytes(folder / "a.png", Input);
    std::vector<std::string> args = {"compress", "--no-backup"};
    args.insert(args.end(), Options.begin(), Options.end());
    args.push_back(folder / "a.png");
    const TCliResult result = RunCli(args, logs.Path());
    // Not ASSERT_EQ, which returns without a value and so compiles only in functions returning
    // void; after a failure the file is still read and returned.
    EXPECT_EQ(result.Status, 0) << result.Err;
    return ReadFileBytes(folder / "a.png");
}

TEST(CliSavings, CleanAlphaShrinksTransparentPicturesAndKeepsWhatIsVisible) {
    const std::pair<const char*, TBytes> pictures[] = {
        {"icon", NoisyTransparentIcon()}, {"palette", PaletteWithTransparentEntries()}};
    for (const auto& [name, input] : pictures)
        for (const char* effort : {"standard", "strong"}) {
            SCOPED_TRACE(std::string(name) + " at " + effort);
            // The baseline has the same effort, so a difference in size comes from --clean-alpha
            // alone.
            const TBytes plain = CompressedCopy(input, {"--effort", effort});
            const TBytes cleaned = CompressedCopy(input, {"--effort", effort, "--clean-alpha"});
            const TBytes both =
                CompressedCopy(input, {"--effort", effort, "--clean-alpha", "--strip=all"});
            EXPECT_LT(cleaned.size(), plain.size());
            // Only the cleaning must gain strictly; the pictures may hold nothing for --strip=all
            // to remove, so equal sizes pass.
            EXPECT_LE(both.size(), cleaned.size());
            EXPECT_EQ(VisiblePixelProblems(input, cleaned), "");
            EXPECT_EQ(VisiblePixelProblems(input, both), "");
        }
}

// Its transparent pixels are transparent by their colour, which must stay.
TEST(CliSavings, CleanAlphaLeavesAColourKeyAsItIs) {
    const TBytes input = ColourKeyPicture();
    // Equal bytes ask more than equal pixels: on such a picture the option must not change the
    // output at all.
    EXPECT_EQ(CompressedCopy(input, {"--clean-alpha"}), CompressedCopy(input, {}));
}

TEST(CliSavings, OtherStripLevelsAreUsageErrors) {
    TScratchFolder folder;
    TScratchFolder logs;
    const TBytes input = NoisyTransparentIcon();
    WriteFileBytes(folder / "a.png", input);
    // Levels are matched exactly: "Safe" fails by its capital letter alone, and an empty argument
    // is not taken as no option.
    for (const char* level : {"none", "Safe", "everything", ""}) {
        const TCliResult result =
            RunCli({"compress", "--strip", level, folder / "a.png"}, logs.Path());
        EXPECT_EQ(result.Status, 2) << level;
        EXPECT_TRUE(Contains(result.Err, "--strip takes safe or all")) << result.Err;
    }
    // Here --strip is the last argument, so no level follows it; the next line gives a value to a
    // switch that takes none.
    EXPECT_EQ(RunCli({"compress", folder / "a.png", "--strip"}, logs.Path()).Status, 2);
    EXPECT_EQ(RunCli({"compress", "--clean-alpha=yes", folder / "a.png"}, logs.Path()).Status, 2);
    // One check after all six refused runs: a run that had compressed the file before failing
    // would show here.
    EXPECT_EQ(ReadFileBytes(folder / "a.png"), input);
}

} // namespace
