// tindrel-cli compress over folders and named files: the summary, backups,
// each file once, failures with their reason, usage errors, help and Ctrl-C.
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class CliTest : public testing::Test {
protected:
    TCliResult Run(const std::vector<std::string>& Args) { return RunCli(Args, FLogs.Path()); }
    void MakeFolder(const std::string& Name) {
        ASSERT_EQ(::mkdir((FFolder / Name).c_str(), 0755), 0);
    }

    TScratchFolder FFolder;
    TScratchFolder FLogs;
};

// The output lines that begin with the path and a colon.
std::vector<std::string> LinesAbout(const std::string& Text, const std::string& Path) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(Text))
        if (line.starts_with(Path + ": "))
            found.push_back(line);
    return found;
}

// Good files in nested folders are compressed with backups, a broken one is
// reported with the codec's message, other names are left out.
TEST_F(CliTest, CompressesFoldersAndReportsAFailingFile) {
    MakeFolder("sub");
    MakeFolder("sub/deep");
    const TBytes a = MakePng(24, 16, 2, 0, Ramp);
    const TBytes b = MakePng(16, 16, 0, 0, Ramp);
    const TBytes junk{'n', 'o', 't', ' ', 'p', 'n', 'g'};
    WriteFileBytes(FFolder / "a.png", a);
    WriteFileBytes(FFolder / "sub/deep/B.PNG", b);
    WriteFileBytes(FFolder / "bad.png", junk);
    WriteFileBytes(FFolder / "notes.txt", junk);

    const TCliResult result = Run({"compress", "--jobs", "2", FFolder.Path()});
    EXPECT_EQ(result.Status, 1) << result.Err;
    EXPECT_EQ(LinesAbout(result.Out, FFolder / "a.png").size(), 1u);
    EXPECT_TRUE(
        Contains(result.Out, FFolder / "sub/deep/B.PNG: " + std::to_string(b.size()) + " -> "));
    EXPECT_EQ(LinesAbout(result.Err, FFolder / "bad.png"),
              std::vector<std::string>{FFolder / "bad.png: " + InvalidHeaderMessage});
    EXPECT_FALSE(Contains(result.Out + result.Err, "notes.txt"));
    EXPECT_TRUE(Contains(result.Out, "Files: 2 done, 0 skipped, 1 failed\n"));
    EXPECT_EQ(ReadFileBytes(FFolder / "a.png.bak"), a);
    EXPECT_EQ(ReadFileBytes(FFolder / "sub/deep/B.png.bak"), b);
    EXPECT_EQ(DecodeWithLibpng(ReadFileBytes(FFolder / "a.png")), DecodeWithLibpng(a));
    EXPECT_EQ(ReadFileBytes(FFolder / "bad.png"), junk);
}

// A file named on the command line is compressed when its bytes are a PNG
// file, whatever its name, with a backup of its own name; one that holds no
// picture fails with the codec's reason. A walk still takes .png names only.
TEST_F(CliTest, NamedFileIsCompressedWhateverItsName) {
    const TBytes a = MakePng(24, 16, 2, 0, Ramp);
    const TBytes junk = AsBytes("no picture");
    MakeFolder("sub");
    WriteFileBytes(FFolder / "a.dat", a);
    WriteFileBytes(FFolder / "a.png", a);
    WriteFileBytes(FFolder / "junk.txt", junk);
    WriteFileBytes(FFolder / "sub/b.dat", a);
    const TCliResult result =
        Run({"compress", FFolder / "a.dat", FFolder / "junk.txt", FFolder / "sub"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(LinesAbout(result.Err, FFolder / "junk.txt"),
              std::vector<std::string>{FFolder / "junk.txt: " + InvalidHeaderMessage});
    EXPECT_TRUE(Contains(result.Out, "Files: 1 done, 0 skipped, 1 failed\n")) << result.Out;
    EXPECT_EQ(DecodeWithLibpng(ReadFileBytes(FFolder / "a.dat")), DecodeWithLibpng(a));
    EXPECT_LT(ReadFileBytes(FFolder / "a.dat").size(), a.size());
    // Not a.png.bak, which belongs to a.png.
    EXPECT_EQ(ReadFileBytes(FFolder / "a.dat.bak"), a);
    EXPECT_EQ(ReadFileBytes(FFolder / "junk.txt"), junk);
    EXPECT_EQ(ReadFileBytes(FFolder / "sub/b.dat"), a);
    EXPECT_EQ(FFolder.Entries(), (std::vector<std::string>{"a.dat", "a.dat.bak", "a.png",
                                                           "junk.txt", "sub", "sub/b.dat"}));
}

// A path that is not there fails with the system's reason, not as a name of
// the wrong kind; a folder that cannot be read below a given one is named
// itself, and the files before it are still compressed.
TEST_F(CliTest, MissingAndUnreadableFoldersAreNamed) {
    const TBytes a = MakePng(24, 16, 2, 0, Ramp);
    MakeFolder("top");
    MakeFolder("top/a");
    MakeFolder("top/locked");
    WriteFileBytes(FFolder / "top/a/a.png", a);
    WriteFileBytes(FFolder / "top/locked/b.png", a);
    const std::vector<std::string> lockedFolders = {std::string("LD_PRELOAD=") +
                                                        TINDREL_FAIL_LOCKED_FOLDER,
                                                    "ASAN_OPTIONS=verify_asan_link_order=0"};
    const TCliResult result = RunCli({"compress", "--no-backup", FFolder / "gone", FFolder / "top"},
                                     FLogs.Path(), "", lockedFolders);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(Lines(result.Err),
              (std::vector<std::string>{FFolder / "gone: " + std::strerror(ENOENT),
                                        FFolder / "top/locked: " + std::strerror(EACCES)}));
    EXPECT_TRUE(Contains(result.Out, "Files: 1 done, 0 skipped, 2 failed\n")) << result.Out;
    EXPECT_LT(ReadFileBytes(FFolder / "top/a/a.png").size(), a.size());
    EXPECT_EQ(ReadFileBytes(FFolder / "top/locked/b.png"), a);
}

// Sizes before and after add up over the files; without backups only the
// replaced files remain, and a file already at its best is skipped.
TEST_F(CliTest, SummaryAddsUpAndNoBackupLeavesNoBackup) {
    const TBytes a = MakePng(24, 16, 2, 0, Ramp);
    WriteFileBytes(FFolder / "a.png", a);
    ASSERT_EQ(Run({"compress", "--no-backup", FFolder / "a.png"}).Status, 0);
    const TBytes tight = ReadFileBytes(FFolder / "a.png");
    WriteFileBytes(FFolder / "b.png", a);

    const TCliResult result = Run({"compress", "--no-backup", FFolder.Path()});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(LinesAbout(result.Out, FFolder / "a.png"),
              std::vector<std::string>{FFolder / "a.png: Skipped"});
    EXPECT_EQ(ReadFileBytes(FFolder / "b.png"), tight);
    EXPECT_TRUE(Contains(result.Out, "Files: 1 done, 1 skipped, 0 failed\n"));
    const int64_t before = int64_t(a.size() + tight.size());
    const int64_t after = int64_t(2 * tight.size());
    EXPECT_TRUE(Contains(result.Out, "Bytes: " + std::to_string(before) + " before, " +
                                         std::to_string(after) + " after, " +
                                         std::to_string(before - after) + " saved\n"))
        << result.Out;
    EXPECT_EQ(FFolder.Entries(), (std::vector<std::string>{"a.png", "b.png"}));
}

// A file reached several ways (listed twice, through its folder, through a
// longer spelling, through a link) is compressed once, under its first path.
TEST_F(CliTest, EachFileOnce) {
    WriteFileBytes(FFolder / "a.png", MakePng(24, 16, 2, 0, Ramp));
    ASSERT_EQ(::symlink("a.png", (FFolder / "link.png").c_str()), 0);
    const TCliResult result = Run({"compress", FFolder / "a.png", FFolder.Path(),
                                   FFolder / "./a.png", FFolder / "link.png", FFolder / "a.png"});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(Lines(result.Out).size(), 3u) << result.Out; // one file line, two summary lines
    EXPECT_EQ(LinesAbout(result.Out, FFolder / "a.png").size(), 1u);
    EXPECT_TRUE(Contains(result.Out, "Files: 1 done, 0 skipped, 0 failed\n"));
}

// A folder that cannot be synced after the rename (the tool runs with every
// folder sync failing) leaves the file replaced: it is done, in its line, the
// summary and the exit status, with a warning on standard error that names
// the file and the reason; in JSON it is done with that warning.
TEST_F(CliTest, FolderSyncFailureIsAWarningOnADoneFile) {
    const TBytes a = MakePng(24, 16, 2, 0, Ramp);
    const std::string file = FFolder / "a.png";
    const std::vector<std::string> failingSync = {
        std::string("LD_PRELOAD=") + TINDREL_FAIL_FOLDER_SYNC,
        // The sanitizer build's runtime would otherwise refuse a library loaded before it.
        "ASAN_OPTIONS=verify_asan_link_order=0"};
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "lines");
        WriteFileBytes(file, a);
        std::vector<std::string> args = {"compress", "--no-backup", file};
        if (json)
            args.insert(args.begin() + 1, "--json");
        const TCliResult result = RunCli(args, FLogs.Path(), "", failingSync);

        EXPECT_EQ(result.Status, 0) << result.Err;
        const TBytes replaced = ReadFileBytes(file);
        EXPECT_LT(replaced.size(), a.size());
        EXPECT_EQ(DecodeWithLibpng(replaced), DecodeWithLibpng(a));
        const std::string sizes =
            std::to_string(a.size()) + " -> " + std::to_string(replaced.size()) + " bytes";
        const std::vector<std::string> warnings = LinesAbout(result.Err, file);
        if (json) {
            EXPECT_TRUE(Contains(result.Out, R"("outcome":"done","output":")" + file +
                                                 R"(","reason":null,"old_size":)" +
                                                 std::to_string(a.size()) + R"(,"new_size":)" +
                                                 std::to_string(replaced.size())))
                << result.Out;
            EXPECT_TRUE(Contains(result.Out, R"("error":null,"warning":"The file \")" + file))
                << result.Out;
            EXPECT_TRUE(Contains(result.Out, std::strerror(EIO)));
            EXPECT_EQ(result.Err, "");
        } else {
            EXPECT_TRUE(Contains(result.Out, file + ": " + sizes)) << result.Out;
            EXPECT_TRUE(Contains(result.Out, "Files: 1 done, 0 skipped, 0 failed\n"));
            ASSERT_EQ(warnings.size(), 1u) << result.Err;
            EXPECT_TRUE(Contains(warnings[0], "\"" + file + "\""));
            EXPECT_TRUE(Contains(warnings[0], std::strerror(EIO)));
        }
    }
}

// A pipe named like a picture fails every command that reads a picture at
// once, with the reason, instead of waiting for a writer that never comes.
TEST_F(CliTest, PipeNamedLikeAPictureFailsAtOnce) {
    const std::string pipe = FFolder / "p.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::vector<std::vector<std::string>> commands = {{"compress", pipe},
                                                            {"compress", "--no-backup", pipe},
                                                            {"info", pipe},
                                                            {"recode", pipe, FFolder / "o.png"}};
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        const TCliResult result = Run(command);
        EXPECT_EQ(result.Status, 1) << result.Err;
        EXPECT_TRUE(Contains(result.Err, "not a regular file")) << result.Err;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"p.png"});
}

// A usage error is one line naming the problem and one with the hint to
// the help, and touches nothing.
TEST_F(CliTest, UsageErrorsExitWithTwoAndChangeNothing) {
    WriteFileBytes(FFolder / "a.png", MakePng(8, 8, 0, 0, Ramp));
    const std::string a = FFolder / "a.png";
    const std::string o = FFolder / "o.png";
    struct TUsageCase {
        std::vector<std::string> Args;
        std::string Problem;
    };
    const std::vector<TUsageCase> cases = {
        {{}, "tindrel-cli: no COMMAND given"},
        {{"--bogus"}, "tindrel-cli: unknown option '--bogus'"},
        {{"frobnicate"}, "tindrel-cli: unknown command 'frobnicate'"},
        {{"compress"}, "tindrel-cli compress: no PATH given"},
        {{"compress", "--bogus", a}, "tindrel-cli compress: unknown option '--bogus'"},
        {{"compress", "--jobs"}, "tindrel-cli compress: option '--jobs' needs a value"},
        {{"compress", "-j"}, "tindrel-cli compress: option '-j' needs a value"},
        {{"compress", "--jobs", "0", a}, "--jobs takes a number from 1 to 256"},
        {{"compress", "--jobs=257", a}, "--jobs takes a number from 1 to 256"},
        {{"compress", "-j2x", a}, "--jobs takes a number from 1 to 256"},
        {{"compress", "--json"}, "no PATH given"},
        {{"compress", "--json=yes", a}, "option '--json' takes no value"},
        {{"compress", "-0", a}, "-0 needs --files-from"},
        {{"compress", "--files-from"}, "option '--files-from' needs a value"},
        {{"compress", "--files-from="}, "--files-from takes a file name"},
        {{"compress", "-q", "--json", a}, "--quiet and --json do not go together"},
        {{"compress", "--out", o, a, a}, "--out takes exactly one FILE"},
        {{"compress", "--out", o, FFolder.Path()}, "is a folder"},
        {{"compress", "--out", FFolder.Path(), a}, "is a folder; name the output file"},
        {{"compress", "--out", o, "--out-dir", o, a}, "--out and --out-dir do not go together"},
        {{"compress", "-", a}, "- must be the only PATH"},
        {{"compress", "--out-dir", o, "-"}, "- and --out-dir do not go together"},
        {{"compress", "--json", "-"}, "--json and a picture on standard output"},
        {{"compress", "--out-dir", a, a}, "--out-dir " + a + " is not a folder"},
        {{"compress", "--out-dir", a + "/sub", a}, " is not a folder"},
        {{"info"}, "tindrel-cli info: no FILE given"},
        {{"info", "--level", "1", a}, "tindrel-cli info: unknown option '--level'"},
        {{"recode", a}, "tindrel-cli recode: recode takes exactly IN and OUT"},
        {{"recode", a, a, a}, "recode takes exactly IN and OUT"},
        {{"recode", "--level", "10", a, o}, "--level takes a number from 0 to 9"},
        {{"recode", a, o, "--interlace=line"}, "--interlace takes none or adam7"},
        {{"recode", "--filters", "sub,,up", a, o}, "--filters takes a comma-separated list"},
        {{"recode", "--filters", "sub,", a, o}, "--filters takes a comma-separated list"},
        {{"recode", "--filters", "", a, o}, "--filters takes a comma-separated list"},
        {{"recode", "--filters", "sideways", a, o}, "--filters takes a comma-separated list"},
    };
    for (const TUsageCase& test : cases) {
        std::string shown;
        for (const std::string& arg : test.Args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        const TCliResult result = Run(test.Args);
        EXPECT_EQ(result.Status, 2);
        const std::vector<std::string> lines = Lines(result.Err);
        ASSERT_EQ(lines.size(), 2u) << result.Err;
        EXPECT_TRUE(lines[0].starts_with("tindrel-cli")) << lines[0];
        EXPECT_TRUE(Contains(lines[0], test.Problem)) << lines[0];
        EXPECT_TRUE(lines[1].starts_with("Try 'tindrel-cli ")) << lines[1];
        EXPECT_TRUE(lines[1].ends_with(" --help' for more information.")) << lines[1];
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"a.png"});
    }
}

// Help, short or long, wherever it stands among the arguments, but not
// after "--", where it is a path.
TEST_F(CliTest, HelpDescribesEachCommand) {
    for (const std::string command : {"compress", "recode", "info"})
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{command, "--help"},
              std::vector<std::string>{command, "x.png", "-h"}}) {
            const TCliResult result = Run(args);
            EXPECT_EQ(result.Status, 0);
            EXPECT_TRUE(result.Out.starts_with("Usage: tindrel-cli " + command)) << result.Out;
        }
    for (const char* help : {"--help", "-h"}) {
        const TCliResult overview = Run({help});
        EXPECT_EQ(overview.Status, 0);
        for (const char* command : {"compress", "recode", "info"})
            EXPECT_TRUE(Contains(overview.Out, std::string("  ") + command));
    }
    const TCliResult path = Run({"info", "--", "--help"});
    EXPECT_EQ(path.Status, 1);
    EXPECT_TRUE(path.Err.starts_with("tindrel-cli info: --help: ")) << path.Err;
}

// Ctrl-C ends the run at the next level: the summary is printed, the status is
// 130 and every file not reported finished is byte for byte as it was.
TEST_F(CliTest, InterruptLeavesUnfinishedFilesUntouched) {
    std::map<std::string, TBytes> originals;
    for (int i = 0; i < 8; ++i) {
        const std::string file = FFolder / ("big" + std::to_string(i) + ".png");
        originals[file] = MakePng(256, 256, 2, 0, NoisyRamp(uint32_t(i)));
        WriteFileBytes(file, originals[file]);
    }
    TCliProcess process({"compress", "--jobs", "1", "--no-backup", FFolder.Path()}, FLogs.Path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (process.OutSoFar().find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    process.Signal(SIGINT);
    const TCliResult result = process.Wait();

    EXPECT_EQ(result.Status, 130) << result.Err;
    EXPECT_TRUE(Contains(result.Out, "left untouched (stopped)\n")) << result.Out;
    size_t untouched = 0;
    for (const auto& [file, original] : originals) {
        if (LinesAbout(result.Out, file).empty()) {
            EXPECT_EQ(ReadFileBytes(file), original) << file;
            ++untouched;
        } else {
            EXPECT_EQ(DecodeWithLibpng(ReadFileBytes(file)), DecodeWithLibpng(original));
        }
    }
    EXPECT_GT(untouched, 0u);
    EXPECT_EQ(FFolder.Entries().size(), originals.size());
}

} // namespace

namespace {

// The file with gAMA and cHRM after its header, as colour-managed viewers read them.
TBytes WithColourChunks(const TBytes& File, const TBytes& Chromaticities) {
    TBytes out = Signature();
    for (const TRawChunk& chunk : ParseChunks(File)) {
        out = Concat({out, Chunk(chunk.Name, chunk.Data)});
        if (chunk.Name == "IHDR")
            out = Concat(
                {out, Chunk("gAMA", BigEndianWords({45455})), Chunk("cHRM", Chromaticities)});
    }
    return out;
}

// The colour chunks stay, byte for byte and in their place, at every effort.
TEST_F(CliTest, KeepsColourChunksAtEveryEffort) {
    const TBytes chromaticities =
        BigEndianWords({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    for (const char* effort : {"standard", "strong", "max"}) {
        SCOPED_TRACE(effort);
        const std::string path = FFolder / (std::string(effort) + ".png");
        WriteFileBytes(path, WithColourChunks(MakePng(48, 32, 2, 0, Ramp), chromaticities));
        const TCliResult result = Run({"compress", "--no-backup", "--effort", effort, path});
        ASSERT_EQ(result.Status, 0) << result.Err;
        ASSERT_TRUE(Contains(result.Out, "Files: 1 done")) << result.Out;
        const std::vector<TRawChunk> chunks = ParseChunks(ReadFileBytes(path));
        ASSERT_GE(chunks.size(), 4u);
        EXPECT_EQ(chunks[1].Name, "gAMA");
        EXPECT_EQ(chunks[2].Name, "cHRM");
        EXPECT_EQ(chunks[2].Data, chromaticities);
    }
}

} // namespace

namespace {

// A picture put in a compressed file, as an editor does, gets a backup of
// its own, which the line names; the first picture's backup stays. The same
// picture compressed again keeps its backup. A folder at the backup name is
// passed over as well.
TEST_F(CliTest, EachPictureKeepsItsOwnBackup) {
    const std::string path = FFolder / "a.png";
    const TBytes first = MakePng(24, 16, 2, 0, Ramp);
    const TBytes second = MakePng(20, 16, 0, 0, Ramp);
    WriteFileBytes(path, first);
    ASSERT_EQ(Run({"compress", path}).Status, 0);
    WriteFileBytes(path, MakePng(24, 16, 2, 1, Ramp));
    const TCliResult same = Run({"compress", path});
    EXPECT_EQ(LinesAbout(same.Out, path).size(), 1u);
    EXPECT_FALSE(Contains(same.Out, "backup in")) << same.Out;
    WriteFileBytes(path, second);

    const TCliResult result = Run({"compress", path});

    EXPECT_EQ(result.Status, 0) << result.Err;
    const std::vector<std::string> lines = LinesAbout(result.Out, path);
    ASSERT_EQ(lines.size(), 1u) << result.Out;
    EXPECT_TRUE(lines[0].ends_with(" saved, backup in " + path + ".1.bak: " + path +
                                   ".bak holds another picture"))
        << lines[0];
    EXPECT_EQ(ReadFileBytes(path + ".bak"), first);
    EXPECT_EQ(ReadFileBytes(path + ".1.bak"), second);
    EXPECT_EQ(DecodeWithLibpng(ReadFileBytes(path)), DecodeWithLibpng(second));

    const std::string other = FFolder / "b.png";
    WriteFileBytes(other, first);
    MakeFolder("b.png.bak");
    const TCliResult folder = Run({"compress", other});
    EXPECT_EQ(folder.Status, 0) << folder.Err;
    EXPECT_TRUE(Contains(folder.Out, "backup in " + other + ".1.bak")) << folder.Out;
    EXPECT_EQ(ReadFileBytes(other + ".1.bak"), first);
    EXPECT_TRUE(std::filesystem::is_directory(other + ".bak"));
}

// A read-only file is skipped with the reason, in the line and in JSON, also
// in a dry run; a dry run for --out-dir only reads it and reports it as usual.
TEST_F(CliTest, AReadOnlyFileIsSkippedWithTheReason) {
    const std::string path = FFolder / "r.png";
    const TBytes original = MakePng(24, 16, 2, 0, Ramp);
    WriteFileBytes(path, original);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        std::vector<std::string> args = {"compress", path};
        if (dryRun) {
            args.push_back("--dry-run");
        }
        const TCliResult line = Run(args);
        EXPECT_EQ(line.Status, 0) << line.Err;
        EXPECT_EQ(LinesAbout(line.Out, path),
                  std::vector<std::string>{path + ": Skipped (read-only)"});
        args.push_back("--json");
        const TCliResult json = Run(args);
        EXPECT_TRUE(Contains(json.Out, "\"outcome\":\"skipped\",\"output\":") &&
                    Contains(json.Out, ",\"reason\":\"read-only\","))
            << json.Out;
    }
    const TCliResult outDir = Run({"compress", "--dry-run", "--out-dir", FFolder / "out", path});
    EXPECT_TRUE(Contains(outDir.Out, path + ": " + std::to_string(original.size()) + " -> "))
        << outDir.Out;
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_FALSE(FileExists(path + ".bak"));
}

// With --strip, a file whose image data no encoding beats still loses its text.
TEST_F(CliTest, StrippingNeedsNoSmallerEncoding) {
    const std::string path = FFolder / "tight.png";
    const TBytes tight = MakePng(32, 32, 0, 9, BinaryNoise(1));
    const std::vector<TRawChunk> chunks = ParseChunks(tight);
    TBytes withText = Signature();
    for (const TRawChunk& chunk : chunks) {
        withText = Concat({withText, Chunk(chunk.Name, chunk.Data)});
        if (chunk.Name == "IHDR") {
            withText = Concat({withText, Chunk("tEXt", AsBytes(std::string("Title\0Noise", 11)))});
        }
    }
    WriteFileBytes(path, withText);
    ASSERT_TRUE(Contains(Run({"compress", "--effort", "standard", "--dry-run", path}).Out,
                         path + ": Skipped"));

    const TCliResult result = Run({"compress", "--effort", "standard", "--strip", "safe", path});

    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(Contains(result.Out, path + ": " + std::to_string(withText.size()) + " -> " +
                                         std::to_string(tight.size()) + " bytes"))
        << result.Out;
    EXPECT_EQ(ReadFileBytes(path), tight);
}

} // namespace

namespace {

struct timespec ModificationTime(const std::string& Path) {
    struct stat info {};
    EXPECT_EQ(::stat(Path.c_str(), &info), 0);
    return info.st_mtim;
}

bool SameTime(const struct timespec& A, const struct timespec& B) {
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

// --preserve keeps a replaced file's times; without it the file is new. The
// backup keeps the original's times either way.
TEST_F(CliTest, PreserveKeepsTheTimesOfReplacedFiles) {
    const struct timespec past[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    for (const bool preserve : {true, false}) {
        SCOPED_TRACE(preserve ? "--preserve" : "without --preserve");
        const std::string name = preserve ? "kept" : "new";
        const std::string path = FFolder / (name + ".png");
        WriteFileBytes(path, MakePng(24, 16, 2, 0, Ramp));
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        std::vector<std::string> args = {"compress", path};
        if (preserve)
            args.insert(args.begin() + 1, "--preserve");
        const TCliResult result = Run(args);
        ASSERT_EQ(result.Status, 0) << result.Err;
        ASSERT_TRUE(Contains(result.Out, "Files: 1 done")) << result.Out;
        EXPECT_EQ(SameTime(ModificationTime(path), past[1]), preserve);
        EXPECT_TRUE(SameTime(ModificationTime(FFolder / (name + ".png.bak")), past[1]));
        if (preserve) {
            struct stat info {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            EXPECT_TRUE(SameTime(info.st_atim, past[0]));
        }
    }
}

} // namespace

namespace {

// A name as long as the file system allows is compressed; with a backup, whose
// name would be longer still, the picture fails with the reason and stays.
TEST_F(CliTest, LongestNamesAreCompressedAndTooLongBackupNamesFail) {
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".png";
    const std::string path = FFolder / name;
    const TBytes original = MakePng(24, 16, 2, 0, Ramp);
    WriteFileBytes(path, original);
    const TCliResult backedUp = Run({"compress", path});
    EXPECT_EQ(backedUp.Status, 1) << backedUp.Out;
    EXPECT_TRUE(Contains(backedUp.Out + backedUp.Err, std::strerror(ENAMETOOLONG))) << backedUp.Out;
    EXPECT_EQ(ReadFileBytes(path), original);

    const TCliResult result = Run({"compress", "--no-backup", path});
    EXPECT_EQ(result.Status, 0) << result.Out << result.Err;
    EXPECT_TRUE(Contains(result.Out, "Files: 1 done")) << result.Out;
    EXPECT_LT(ReadFileBytes(path).size(), original.size());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
