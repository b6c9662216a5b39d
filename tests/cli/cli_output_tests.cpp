// tindrel-cli --version, and where compress puts its results and its words:
// --dry-run, --out-dir, --quiet and the status line on a terminal.
#include "cli_process.h"
#include "cli_progress.h"
#include "png_deflate.h"
#include "test_images.h"
#include "tindrel_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

TEST(CliVersion, PrintsTheVersionAndEnds) {
    TScratchFolder logs;
    const TCliResult result = RunCli({"--version"}, logs.Path());
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Out,
              "tindrel-cli " TINDREL_VERSION_STRING "\n" + DeflateLibraryVersions() + "\n");
    EXPECT_EQ(result.Err, "");
}

// What a file's entry and times say; a dry run must leave all of it.
struct TStamp {
    ino_t Inode;
    mode_t Mode;
    off_t Size;
    struct timespec Access;
    struct timespec Modification;
    struct timespec Change;
    bool operator==(const TStamp& Other) const {
        const auto same = [](const timespec& A, const timespec& B) {
            return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
        };
        return Inode == Other.Inode && Mode == Other.Mode && Size == Other.Size &&
               same(Access, Other.Access) && same(Modification, Other.Modification) &&
               same(Change, Other.Change);
    }
};

// The folder and everything below it. Listing a folder may move its access
// time on, so the paths are taken before the times are set.
std::vector<std::string> PathsFrom(const std::string& Folder) {
    std::vector<std::string> paths{Folder};
    for (const auto& entry : fs::recursive_directory_iterator(Folder))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::map<std::string, TStamp> Stamps(const std::vector<std::string>& Paths) {
    std::map<std::string, TStamp> stamps;
    for (const std::string& path : Paths) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        stamps[path] = {info.st_ino,  info.st_mode, info.st_size,
                        info.st_atim, info.st_mtim, info.st_ctim};
    }
    return stamps;
}

// Access and modification times far back and equal: reading a file or
// listing a folder would then move its access time on, as on a relatime mount.
void SetPastTimes(const std::vector<std::string>& Paths) {
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const std::string& path : Paths)
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> Sorted(std::vector<std::string> Lines) {
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

// The lines of a run's output that are about files, without the summary.
std::vector<std::string> FileLines(const std::string& Text) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(Text))
        if (!line.starts_with("Files: ") && !line.starts_with("Bytes: ") &&
            !line.starts_with("Dry run: "))
            lines.push_back(line);
    return Sorted(lines);
}

// The two lines of a summary that count files and bytes.
std::vector<std::string> SummaryLines(const std::string& Text) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(Text))
        if (line.starts_with("Files: ") || line.starts_with("Bytes: "))
            lines.push_back(line);
    return lines;
}

// Pictures that shrink, one that cannot, and one that is no picture.
void WriteMixedPictures(const TScratchFolder& Folder) {
    ASSERT_EQ(::mkdir((Folder / "sub").c_str(), 0755), 0);
    WriteFileBytes(Folder / "a.png", MakePng(24, 16, 2, 0, Ramp));
    WriteFileBytes(Folder / "sub/b.png", MakePng(16, 16, 0, 0, Ramp));
    WriteFileBytes(Folder / "tight.png", MakePng(32, 32, 0, 9, BinaryNoise(1)));
    WriteFileBytes(Folder / "bad.png", AsBytes("not a picture"));
}

// A dry run touches nothing, not even an access time, makes no backup or
// temporary file, and reports what a real run then does.
TEST(CliDryRun, ChangesNothingAndReportsWhatARunDoes) {
    TScratchFolder folder;
    TScratchFolder logs;
    WriteMixedPictures(folder);
    std::map<std::string, TBytes> bytes;
    for (const char* name : {"a.png", "sub/b.png", "tight.png", "bad.png"})
        bytes[name] = ReadFileBytes(folder / name);
    const std::vector<std::string> paths = PathsFrom(folder.Path());
    SetPastTimes(paths);
    const std::map<std::string, TStamp> before = Stamps(paths);

    const TCliResult dry =
        RunCli({"compress", "--effort", "standard", "--dry-run", folder.Path()}, logs.Path());
    const TCliResult json = RunCli(
        {"compress", "--effort", "standard", "--dry-run", "--json", folder.Path()}, logs.Path());
    EXPECT_TRUE(Stamps(paths) == before);
    EXPECT_EQ(PathsFrom(folder.Path()), paths);
    for (const auto& [name, content] : bytes)
        EXPECT_EQ(ReadFileBytes(folder / name), content) << name;

    EXPECT_EQ(dry.Status, 1) << dry.Err;
    EXPECT_TRUE(Contains(dry.Out, "Files: 2 done, 1 skipped, 1 failed\n")) << dry.Out;
    EXPECT_TRUE(Contains(dry.Out, "\nDry run: no file was written or changed.\n")) << dry.Out;
    EXPECT_EQ(Lines(json.Out).size(), 5u) << json.Out;
    for (const std::string& line : Lines(json.Out))
        EXPECT_TRUE(line.ends_with(",\"dry_run\":true}") || line.ends_with(",\"dry_run\":true}}"))
            << line;

    const TCliResult real =
        RunCli({"compress", "--effort", "standard", "--no-backup", folder.Path()}, logs.Path());
    EXPECT_EQ(FileLines(real.Out), FileLines(dry.Out));
    EXPECT_EQ(real.Err, dry.Err);
    EXPECT_EQ(SummaryLines(real.Out), SummaryLines(dry.Out));
    EXPECT_LT(ReadFileBytes(folder / "a.png").size(), bytes["a.png"].size());
}

// A run of compress inside the folder, as a build script runs it there, at
// the nine levels, which the file made tight at level 9 cannot beat.
TCliResult RunIn(const std::string& Folder, std::vector<std::string> Args,
                 const std::string& Logs) {
    Args.insert(Args.begin(), {"compress", "--effort", "standard"});
    return RunCliIn(Folder, Args, Logs);
}

mode_t ModeOf(const std::string& Path) {
    struct stat info {};
    EXPECT_EQ(::lstat(Path.c_str(), &info), 0) << Path;
    return info.st_mode;
}

class CliOutDir : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir((FFolder / "src").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((FFolder / "src/sub").c_str(), 0755), 0);
        WriteFileBytes(FFolder / "src/a.png", MakePng(24, 16, 2, 0, Ramp));
        WriteFileBytes(FFolder / "src/sub/a.png", MakePng(20, 12, 2, 0, Ramp));
        WriteFileBytes(FFolder / "src/sub/b.png", MakePng(16, 16, 0, 0, Ramp));
        WriteFileBytes(FFolder / "src/tight.png", MakePng(32, 32, 0, 9, BinaryNoise(1)));
        ASSERT_EQ(::chmod((FFolder / "src/a.png").c_str(), 0640), 0);
        ASSERT_EQ(::chmod((FFolder / "src/tight.png").c_str(), 0444), 0);
        ASSERT_EQ(::chmod((FFolder / "src/sub/b.png").c_str(), 06755), 0);
        for (const std::string& name : FilesBelow(FFolder / "src"))
            FSources[name] = ReadFileBytes(FFolder / ("src/" + name));
    }

    TCliResult Run(const std::vector<std::string>& Args) {
        return RunIn(FFolder.Path(), Args, FLogs.Path());
    }

    // Every source is as it was, and nothing was added beside them.
    void ExpectSourcesUntouched() {
        EXPECT_EQ(FilesBelow(FFolder / "src").size(), FSources.size());
        for (const auto& [name, content] : FSources)
            EXPECT_EQ(ReadFileBytes(FFolder / ("src/" + name)), content) << name;
    }

    // The output holds the source's picture, smaller, or the source itself
    // when that cannot shrink, with the source's mode but no set-ID bits.
    void ExpectOutputOf(const std::string& Output, const std::string& Source) {
        SCOPED_TRACE(Output);
        const TBytes written = ReadFileBytes(FFolder / Output);
        const TBytes& original = FSources.at(Source);
        if (Source == "tight.png") {
            EXPECT_EQ(written, original);
        } else {
            EXPECT_LT(written.size(), original.size());
            EXPECT_EQ(DecodeWithLibpng(written), DecodeWithLibpng(original));
        }
        EXPECT_EQ(ModeOf(FFolder / Output) & 07777, ModeOf(FFolder / ("src/" + Source)) & 0777);
    }

    TScratchFolder FFolder;
    TScratchFolder FLogs;
    std::map<std::string, TBytes> FSources;
};

struct TOutDirCase {
    const char* Name;
    std::vector<std::string> Args;
    // The content of the file "list", when there is one.
    std::string List;
    // Each output below the folder "out" with its source below "src"; none
    // when the run must write nothing.
    std::map<std::string, std::string> Outputs;
    // Standard error holds this when the run is refused.
    const char* Refusal;
};

TEST_F(CliOutDir, PlacesEveryFileOrRefusesBeforeWriting) {
    const std::string absolute = FFolder / "src/a.png";
    // A folder whose name is a picture's, beside the sources.
    ASSERT_EQ(::mkdir((FFolder / "a.png").c_str(), 0755), 0);
    WriteFileBytes(FFolder / "a.png/c.png", MakePng(8, 8, 0, 0, Ramp));
    const std::vector<TOutDirCase> cases = {
        {"files by name",
         {"--out-dir", "out", "src/a.png", "src/tight.png"},
         "",
         {{"a.png", "a.png"}, {"tight.png", "tight.png"}},
         nullptr},
        {"a folder",
         {"--out-dir", "out", "src"},
         "",
         {{"src/a.png", "a.png"},
          {"src/sub/a.png", "sub/a.png"},
          {"src/sub/b.png", "sub/b.png"},
          {"src/tight.png", "tight.png"}},
         nullptr},
        {"a folder's content, spelt with ./ and /",
         {"--out-dir", "out/", "./src/sub/"},
         "",
         {{"a.png", "sub/a.png"}, {"b.png", "sub/b.png"}},
         nullptr},
        {"a folder's content, spelt with /.",
         {"--out-dir", "out", "src/."},
         "",
         {{"a.png", "a.png"},
          {"sub/a.png", "sub/a.png"},
          {"sub/b.png", "sub/b.png"},
          {"tight.png", "tight.png"}},
         nullptr},
        {"a list",
         {"--out-dir", "out", "--files-from", "list"},
         "./src/a.png\nsrc/sub\n",
         {{"src/a.png", "a.png"}, {"src/sub/a.png", "sub/a.png"}, {"src/sub/b.png", "sub/b.png"}},
         nullptr},
        {"a dry run", {"--dry-run", "--out-dir", "out", "src"}, "", {}, nullptr},
        {"an absolute path in the list",
         {"--out-dir", "out", "--files-from", "list"},
         absolute + "\n",
         {},
         "an absolute path in --files-from has no place under --out-dir"},
        {"a listed path leaving the folder",
         {"--out-dir", "out", "--files-from", "list"},
         "src/../../" + fs::path(FFolder.Path()).filename().string() + "/src/a.png\n",
         {},
         "the path leaves the current folder"},
        {"two files on one output",
         {"--out-dir", "out", "src/a.png", "src/sub/a.png"},
         "",
         {},
         "src/a.png and src/sub/a.png would both be written to out/a.png"},
        {"a file below another's output",
         {"--out-dir", "out", "src/a.png", "a.png"},
         "",
         {},
         "a.png/c.png would be written below out/a.png, the output of src/a.png"},
        {"the output over its source",
         {"--out-dir", "src", "src/a.png"},
         "",
         {},
         "src/a.png would be written to src/a.png, which is the file itself"},
        {"a folder inside the output folder",
         {"--out-dir", ".", "src"},
         "",
         {},
         "src is --out-dir . or lies inside it"},
        {"a folder that is the output folder",
         {"--out-dir", "src/", "./src"},
         "",
         {},
         "./src is --out-dir src/ or lies inside it"},
        {"sources inside the output folder",
         {"--out-dir", "src/sub", "src"},
         "",
         {},
         "src/sub/a.png lies inside --out-dir src/sub but is no output of the other files"},
    };
    for (const TOutDirCase& test : cases) {
        SCOPED_TRACE(test.Name);
        fs::remove_all(FFolder / "out");
        if (!test.List.empty())
            WriteFileBytes(FFolder / "list", AsBytes(test.List));
        const TCliResult result = Run(test.Args);
        ExpectSourcesUntouched();
        if (test.Refusal) {
            EXPECT_EQ(result.Status, 2);
            EXPECT_TRUE(Contains(result.Err, test.Refusal)) << result.Err;
            EXPECT_TRUE(Contains(result.Err, "nothing was written")) << result.Err;
            EXPECT_EQ(result.Out, "");
        } else {
            EXPECT_EQ(result.Status, 0) << result.Err;
        }
        if (test.Outputs.empty()) {
            EXPECT_FALSE(FileExists(FFolder / "out"));
            continue;
        }
        std::vector<std::string> expected;
        for (const auto& [output, source] : test.Outputs) {
            expected.push_back(output);
            ExpectOutputOf("out/" + output, source);
        }
        EXPECT_EQ(FilesBelow(FFolder / "out"), expected);
    }
}

// Outputs inside a folder that is walked are not taken for pictures by the
// next run, which would otherwise nest them one level deeper each time.
TEST_F(CliOutDir, OutputsInsideAWalkedFolderAreNotTakenAgain) {
    for (int run = 0; run < 2; ++run) {
        const TCliResult result = Run({"--out-dir", "src/min", "src"});
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_TRUE(Contains(result.Out, "Files: 3 done, 1 skipped, 0 failed\n")) << result.Out;
    }
    EXPECT_EQ(
        FilesBelow(FFolder / "src/min"),
        (std::vector<std::string>{"src/a.png", "src/sub/a.png", "src/sub/b.png", "src/tight.png"}));
}

// The current folder puts its content at the output folder's root, and a
// second run leaves the outputs there out. A file there that is no output
// refuses the run: it cannot be told from one.
TEST_F(CliOutDir, CurrentFolderGoesToTheRootAndStrangersInsideAreRefused) {
    const std::vector<std::string> outputs = {"a.png", "sub/a.png", "sub/b.png", "tight.png"};
    for (int run = 0; run < 2; ++run) {
        const TCliResult result = RunIn(FFolder / "src", {"--out-dir", "build", "."}, FLogs.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_TRUE(Contains(result.Out, "Files: 3 done, 1 skipped, 0 failed\n")) << result.Out;
    }
    EXPECT_EQ(FilesBelow(FFolder / "src/build"), outputs);
    for (const std::string& output : outputs)
        ExpectOutputOf("src/build/" + output, output);

    WriteFileBytes(FFolder / "src/build/extra.png", MakePng(8, 8, 0, 0, Ramp));
    const TCliResult refused = RunIn(FFolder / "src", {"--out-dir", "build", "."}, FLogs.Path());
    EXPECT_EQ(refused.Status, 2);
    EXPECT_TRUE(Contains(refused.Err, "./build/extra.png lies inside --out-dir build but is no "
                                      "output of the other files"))
        << refused.Err;
    EXPECT_TRUE(Contains(refused.Err, "nothing was written")) << refused.Err;
}

// With --preserve each output gets its file's times, made smaller or copied.
// A second run replaces the outputs, read-only ones too, and a link found at
// an output's name is replaced, never written through.
TEST_F(CliOutDir, SecondRunReplacesOutputsAndNeverFollowsLinks) {
    const std::vector<std::string> sources = {FFolder / "src/a.png", FFolder / "src/tight.png"};
    SetPastTimes(sources);
    ASSERT_EQ(Run({"--preserve", "--out-dir", "out", "src"}).Status, 0);
    for (const char* output : {"out/src/a.png", "out/src/tight.png"}) {
        struct stat info {};
        ASSERT_EQ(::stat((FFolder / output).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, 1000000000) << output;
    }
    const TBytes first = ReadFileBytes(FFolder / "out/src/a.png");
    const TBytes junk = AsBytes("someone else's file");
    WriteFileBytes(FFolder / "out/src/a.png", junk);
    ASSERT_EQ(::chmod((FFolder / "out/src/a.png").c_str(), 0444), 0);
    WriteFileBytes(FFolder / "victim.png", junk);
    ASSERT_EQ(::unlink((FFolder / "out/src/sub/b.png").c_str()), 0);
    ASSERT_EQ(::symlink((FFolder / "victim.png").c_str(), (FFolder / "out/src/sub/b.png").c_str()),
              0);

    const TCliResult result = Run({"--out-dir", "out", "src"});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(ReadFileBytes(FFolder / "out/src/a.png"), first);
    ExpectOutputOf("out/src/a.png", "a.png");
    EXPECT_TRUE(S_ISREG(ModeOf(FFolder / "out/src/sub/b.png")));
    ExpectOutputOf("out/src/sub/b.png", "sub/b.png");
    EXPECT_EQ(ReadFileBytes(FFolder / "victim.png"), junk);
    EXPECT_EQ(
        FilesBelow(FFolder / "out"),
        (std::vector<std::string>{"src/a.png", "src/sub/a.png", "src/sub/b.png", "src/tight.png"}));
    ExpectSourcesUntouched();
}

// What a terminal shows of what it received: each line as it stands once
// carriage returns and erasures have done their work.
std::vector<std::string> ScreenLines(const std::string& Received) {
    std::vector<std::string> screen;
    for (std::string line : Lines(Received)) {
        if (line.ends_with('\r'))
            line.pop_back();
        line = line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
        for (size_t erase; (erase = line.find("\033[K")) != std::string::npos;)
            line.erase(erase, 3);
        if (!line.empty())
            screen.push_back(line);
    }
    return screen;
}

// The status lines drawn, in order.
std::vector<std::string> StatusLines(const std::string& Received) {
    std::vector<std::string> drawn;
    for (size_t at = Received.find("\r\033[K"); at != std::string::npos;
         at = Received.find("\r\033[K", at + 1)) {
        const size_t begin = at + 4;
        const size_t end = Received.find_first_of("\r\n", begin);
        const std::string text = Received.substr(begin, end - begin);
        if (Contains(text, " files, "))
            drawn.push_back(text);
    }
    return drawn;
}

class CliTerminal : public testing::Test {
protected:
    void SetUp() override { WriteMixedPictures(FFolder); }

    // A dry run leaves the pictures as they are for the next run.
    std::vector<std::string> DryRun(const std::string& Option = "") {
        std::vector<std::string> args = {"compress",  "--effort", "standard",
                                         "--dry-run", "--jobs",   "2"};
        if (!Option.empty())
            args.push_back(Option);
        args.push_back(FFolder.Path());
        return args;
    }

    TScratchFolder FFolder;
    TScratchFolder FLogs;
};

// On a terminal the status line is drawn before the first file and after
// each, over itself, and erased before each file's line and the summary, so
// that the screen holds exactly the lines a piped run prints.
TEST_F(CliTerminal, StatusLineIsRedrawnAndClearedBeforeEachLine) {
    const TCliResult terminal = RunCliOnTerminal(DryRun(), 200);
    const TCliResult piped = RunCli(DryRun(), FLogs.Path());
    EXPECT_EQ(terminal.Status, 1);
    EXPECT_EQ(Sorted(ScreenLines(terminal.Out)), Sorted(Lines(piped.Out + piped.Err)));

    const std::vector<std::string> drawn = StatusLines(terminal.Out);
    for (size_t finished = 0; finished <= 4; ++finished)
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const std::string& Line) {
            return Line.starts_with(std::to_string(finished) + " of 4 files, ");
        })) << finished;
    EXPECT_TRUE(Contains(terminal.Out, "\r\033[K0 of 4 files, 0 B to save (0.0%)")) << terminal.Out;
    EXPECT_FALSE(Contains(piped.Err, "\033")) << piped.Err;
    EXPECT_FALSE(Contains(piped.Err, " files, ")) << piped.Err;
}

// A status line never grows wider than the terminal, so that it never wraps
// onto a line it cannot erase.
TEST_F(CliTerminal, StatusLineFitsTheTerminal) {
    const TCliResult terminal = RunCliOnTerminal(DryRun(), 24);
    const std::vector<std::string> drawn = StatusLines(terminal.Out);
    ASSERT_FALSE(drawn.empty()) << terminal.Out;
    for (const std::string& line : drawn)
        EXPECT_LT(line.size(), 24u) << line;
}

// --json and --quiet draw nothing on a terminal; --quiet shows the failure
// and the summary only.
TEST_F(CliTerminal, JsonAndQuietDrawNoStatusLine) {
    const TCliResult json = RunCliOnTerminal(DryRun("--json"), 200);
    EXPECT_FALSE(Contains(json.Out, "\033")) << json.Out;
    const std::vector<std::string> objects = ScreenLines(json.Out);
    ASSERT_EQ(objects.size(), 5u) << json.Out;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(objects[i].starts_with("{\"path\":")) << objects[i];
    EXPECT_TRUE(objects[4].starts_with("{\"summary\":")) << objects[4];

    const TCliResult quiet = RunCliOnTerminal(DryRun("--quiet"), 200);
    EXPECT_EQ(quiet.Status, 1);
    EXPECT_FALSE(Contains(quiet.Out, "\033")) << quiet.Out;
    const std::vector<std::string> screen = ScreenLines(quiet.Out);
    ASSERT_EQ(screen.size(), 4u) << quiet.Out;
    EXPECT_TRUE(screen[0].starts_with(FFolder / "bad.png: ")) << screen[0];
    EXPECT_EQ(screen[1], "Files: 2 done, 1 skipped, 1 failed");
}

struct TProgressCase {
    TProgress Progress;
    const char* Text;
};

// The time left is shown once two seconds have passed and as many files
// have finished as run at once, and while files remain.
TEST(CliProgressText, FilesBytesAndTimeLeft) {
    const std::vector<TProgressCase> cases = {
        {{0, 5, 0, 0, 0, 1, false}, "0 of 5 files, 0 B saved (0.0%)"},
        {{2, 10, 200000, 150000, 1.5, 1, false}, "2 of 10 files, 50.0 kB saved (25.0%)"},
        {{2, 10, 200000, 150000, 4, 1, false},
         "2 of 10 files, 50.0 kB saved (25.0%), about 16 s left"},
        {{2, 10, 200000, 150000, 4, 4, false}, "2 of 10 files, 50.0 kB saved (25.0%)"},
        {{100, 400, 3000000000, 1500000000, 120, 8, false},
         "100 of 400 files, 1.5 GB saved (50.0%), about 6 min left"},
        {{1, 100, 999, 0, 100, 1, true},
         "1 of 100 files, 999 B to save (100.0%), about 2 h 45 min left"},
        {{10, 10, 1000, 900, 60, 2, false}, "10 of 10 files, 100 B saved (10.0%)"},
    };
    for (const TProgressCase& test : cases)
        EXPECT_EQ(ProgressText(test.Progress), test.Text);
}

} // namespace
