// How tindrel-cli reads its command line and writes its streams: options
// wherever they stand, "-" as standard input and output, --out, failed
// writes, and the status line beside a pipe.
#include "cli_options.h"
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

struct TParseCase {
    std::vector<std::string> Args;
    // Each option given as NAME=VALUE, in order.
    std::vector<std::string> Options;
    std::vector<std::string> Operands;
    const char* Problem;
};

const TKnownOption TestOptions[] = {{"--flag", 'f', false}, {"--value", 'v', true}};

std::vector<std::string> OptionsAsText(const TParsedArguments& Parsed) {
    std::vector<std::string> options;
    for (const auto& [name, value] : Parsed.Options)
        options.push_back(name + "=" + value);
    return options;
}

TEST(CliArguments, ReadsOptionsAnywhereAndOperandsInOrder) {
    using TList = std::vector<std::string>;
    const std::vector<TParseCase> cases = {
        {{"a", "--flag", "b"}, {"--flag="}, {"a", "b"}, ""},
        {{"a", "b", "--value", "x"}, {"--value=x"}, {"a", "b"}, ""},
        {{"--value=x=y", "a"}, {"--value=x=y"}, {"a"}, ""},
        {{"a", "--value="}, {"--value="}, {"a"}, ""},
        {{"-v", "x", "a", "-vy"}, {"--value=x", "--value=y"}, {"a"}, ""},
        {{"a", "-fvx", "-ff"}, {"--flag=", "--value=x", "--flag=", "--flag="}, {"a"}, ""},
        // A value may look like an option; it is still the value.
        {{"--value", "--flag", "-"}, {"--value=--flag"}, {"-"}, ""},
        {{"-", "a", "--", "--flag", "-v", "-"}, {}, {"-", "a", "--flag", "-v", "-"}, ""},
        {{"--flag", "--", "--"}, {"--flag="}, {"--"}, ""},
        {{}, {}, {}, ""},
        {{"a", "--bogus"}, {}, {}, "unknown option '--bogus'"},
        {{"a", "--bogus=1"}, {}, {}, "unknown option '--bogus'"},
        {{"--fla"}, {}, {}, "unknown option '--fla'"},
        {{"a", "-x.png"}, {}, {}, "unknown option '-x'"},
        {{"-fx"}, {}, {}, "unknown option '-x'"},
        {{"--flag=1"}, {}, {}, "option '--flag' takes no value"},
        {{"a", "--value"}, {}, {}, "option '--value' needs a value"},
        {{"a", "-fv"}, {}, {}, "option '-v' needs a value"},
    };
    for (const TParseCase& test : cases) {
        std::string shown;
        for (const std::string& arg : test.Args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        TParsedArguments parsed;
        const std::string problem = ParseArguments(test.Args, TestOptions, parsed);
        EXPECT_EQ(problem, test.Problem);
        if (!problem.empty())
            continue;
        EXPECT_EQ(OptionsAsText(parsed), TList(test.Options));
        EXPECT_EQ(parsed.Operands, TList(test.Operands));
    }
}

// A folder of pictures that shrink, one of whose names begins with "-".
class CliCommandLine : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.png", "b.png", "-c.png"}) {
            FOriginals[name] = MakePng(24, 16, 2, 0, Ramp);
            WriteFileBytes(FFolder / name, FOriginals[name]);
        }
    }

    TCliResult Run(const std::vector<std::string>& Args, const std::string& Redirections = "") {
        return RunCliIn(FFolder.Path(), Args, FLogs.Path(), Redirections);
    }

    // Every picture not named shrunk is as it was; those named hold their
    // picture in fewer bytes.
    void ExpectShrunk(const std::set<std::string>& Shrunk) {
        for (const auto& [name, original] : FOriginals) {
            SCOPED_TRACE(name);
            const TBytes now = ReadFileBytes(FFolder / name);
            if (!Shrunk.contains(name)) {
                EXPECT_EQ(now, original);
                continue;
            }
            EXPECT_LT(now.size(), original.size());
            EXPECT_EQ(DecodeWithLibpng(now), DecodeWithLibpng(original));
        }
    }

    TScratchFolder FFolder;
    TScratchFolder FLogs;
    std::map<std::string, TBytes> FOriginals;
};

struct TPlacementCase {
    const char* Name;
    std::vector<std::string> Args;
    int Status;
    // The files below the folder afterwards, and the pictures that shrank.
    std::vector<std::string> Files;
    std::set<std::string> Shrunk;
    // Whether the run must print nothing.
    bool Silent = false;
};

// Each option works before, between and after the paths, with "=" and in
// its short form; "--" lets a path begin with "-". An unknown option, or a
// path taken for one, refuses the run before any file is touched.
TEST_F(CliCommandLine, OptionsWorkWhereverTheyStand) {
    const std::vector<std::string> pictures = {"-c.png", "a.png", "b.png"};
    const std::vector<TPlacementCase> cases = {
        {"--dry-run after the paths", {"a.png", "b.png", "--dry-run"}, 0, pictures, {}},
        {"--no-backup between the paths",
         {"a.png", "--no-backup", "b.png"},
         0,
         pictures,
         {"a.png", "b.png"}},
        {"--out-dir after the path",
         {"a.png", "--out-dir", "out"},
         0,
         {"-c.png", "a.png", "b.png", "out/a.png"},
         {}},
        {"--out-dir= before the path",
         {"--out-dir=out", "b.png"},
         0,
         {"-c.png", "a.png", "b.png", "out/b.png"},
         {}},
        {"short forms together after the path",
         {"a.png", "-qj1", "--no-backup"},
         0,
         pictures,
         {"a.png"},
         true},
        {"--effort= and -j N",
         {"-j", "2", "b.png", "--effort=strong"},
         0,
         {"-c.png", "a.png", "b.png", "b.png.bak"},
         {"b.png"}},
        {"a path after --", {"--no-backup", "--", "-c.png"}, 0, pictures, {"-c.png"}},
        {"an unknown option after the paths", {"a.png", "b.png", "--dryrun"}, 2, pictures, {}},
        {"a path taken for an option", {"--no-backup", "-c.png", "a.png"}, 2, pictures, {}},
        {"a value missing at the end", {"a.png", "--out-dir"}, 2, pictures, {}},
    };
    for (const TPlacementCase& test : cases) {
        SCOPED_TRACE(test.Name);
        std::vector<std::string> args = {"compress"};
        args.insert(args.end(), test.Args.begin(), test.Args.end());
        const TCliResult result = Run(args);
        EXPECT_EQ(result.Status, test.Status) << result.Err;
        EXPECT_EQ(FilesBelow(FFolder.Path()), test.Files);
        ExpectShrunk(test.Shrunk);
        if (FileExists(FFolder / "out/a.png")) {
            EXPECT_EQ(DecodeWithLibpng(ReadFileBytes(FFolder / "out/a.png")),
                      DecodeWithLibpng(FOriginals["a.png"]));
        }
        if (test.Silent) {
            EXPECT_EQ(result.Out + result.Err, "");
        }
        SetUp();
        std::filesystem::remove_all(FFolder / "out");
        std::filesystem::remove(FFolder / "b.png.bak");
    }
}

// Whatever standard output refuses, a full disk or a closed descriptor,
// fails the run with a message on standard error; the files are still
// handled as asked.
TEST_F(CliCommandLine, FailedWritesToStandardOutputFailTheRun) {
    const std::vector<std::vector<std::string>> cases = {
        {"--version"},
        {"-V"},
        {"--help"},
        {"compress", "--help"},
        {"info", "a.png"},
        {"compress", "--dry-run", "a.png"},
        {"compress", "--dry-run", "--json", "."},
        {"recode", "a.png", "-"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.back());
        const TCliResult result = Run(args, "> /dev/full");
        EXPECT_EQ(result.Status, 1);
        EXPECT_TRUE(Contains(result.Err, "annot write to standard output")) << result.Err;
        ExpectShrunk({});
    }
    const TCliResult compressed = Run({"compress", "--no-backup", "a.png"}, "> /dev/full");
    EXPECT_EQ(compressed.Status, 1);
    ExpectShrunk({"a.png"});
    // Closed, standard output lends its number to no file of the run, which
    // would then receive the lines.
    const TCliResult closed = Run({"compress", "--no-backup", "b.png"}, ">&-");
    EXPECT_EQ(closed.Status, 1);
    EXPECT_TRUE(Contains(closed.Err, "cannot write to standard output")) << closed.Err;
    ExpectShrunk({"a.png", "b.png"});
}

// --quiet prints nothing at all when every file is done or skipped.
TEST_F(CliCommandLine, QuietIsSilentWhenAllWentWell) {
    const TCliResult result = Run({"compress", "-q", "--no-backup", "."});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "");
    ExpectShrunk({"a.png", "b.png", "-c.png"});
}

// "-" reads a picture from standard input and writes the result to standard
// output, for compress and recode, and --out names the one output file;
// each time the pixels stay, the source stays, and no file is left behind.
TEST_F(CliCommandLine, StreamsAndOutCarryThePicture) {
    const TScratchFolder temporary;
    const std::string tmp = "TMPDIR='" + temporary.Path() + "' ";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"compress", "-"}, "< a.png > out.png"},
        {{"compress", "-", "--no-backup"}, "< a.png > out.png"},
        {{"recode", "-", "-"}, "< a.png > out.png"},
        {{"recode", "-", "out.png"}, "< a.png"},
        {{"recode", "a.png", "-", "--level=9"}, "> out.png"},
        {{"compress", "--out", "out.png", "-"}, "< a.png"},
        {{"compress", "--out=-", "a.png"}, "> out.png"},
        {{"compress", "a.png", "--out", "out.png"}, ""},
        {{"compress", "--out", "sub/out.png", "a.png"}, ""},
    };
    for (const auto& [args, redirections] : cases) {
        SCOPED_TRACE(args.front() + " " + args[1] + " " + redirections);
        const TCliResult result = RunCliIn(FFolder.Path(), args, FLogs.Path(), redirections);
        EXPECT_EQ(result.Status, 0) << result.Err;
        const std::string output = FileExists(FFolder / "out.png") ? "out.png" : "sub/out.png";
        const TBytes written = ReadFileBytes(FFolder / output);
        EXPECT_EQ(DecodeWithLibpng(written), DecodeWithLibpng(FOriginals["a.png"]));
        if (args.front() == "compress") {
            EXPECT_LT(written.size(), FOriginals["a.png"].size());
        }
        ExpectShrunk({});
        std::vector<std::string> files = {"-c.png", "a.png", "b.png", output};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FilesBelow(FFolder.Path()), files);
        std::filesystem::remove_all(FFolder / "sub");
        std::filesystem::remove(FFolder / "out.png");
    }
    const TCliResult standardError =
        RunCliIn(FFolder.Path(), {"compress", "-"}, FLogs.Path(), "< a.png > out.png");
    EXPECT_TRUE(standardError.Err.starts_with("-: ")) << standardError.Err;
    EXPECT_TRUE(Contains(standardError.Err, "Files: 1 done")) << standardError.Err;
    const TCliResult json = RunCliIn(
        FFolder.Path(), {"compress", "--json", "--out", "out.png", "-"}, FLogs.Path(), "< a.png");
    EXPECT_TRUE(json.Out.starts_with(R"({"path":"-","outcome":"done","output":"out.png",)"))
        << json.Out;
    const TCliResult script = TCliProcess::Script("cd '" + FFolder.Path() + "' && " + tmp +
                                                      "exec '" TINDREL_CLI "' compress - < a.png",
                                                  FLogs.Path())
                                  .Wait();
    EXPECT_EQ(script.Status, 0);
    EXPECT_TRUE(FilesBelow(temporary.Path()).empty());
}

// A picture that cannot be read from standard input fails the run, and
// nothing reaches standard output; a terminal there is refused.
TEST_F(CliCommandLine, FailedStreamsWriteNothing) {
    WriteFileBytes(FFolder / "junk", AsBytes("no picture"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compress", "-"}, std::vector<std::string>{"recode", "-", "-"},
          std::vector<std::string>{"compress", "--out", "-", "junk"}}) {
        SCOPED_TRACE(args.front());
        const TCliResult result = Run(args, "< junk");
        EXPECT_EQ(result.Status, 1);
        EXPECT_EQ(result.Out, "");
        EXPECT_TRUE(Contains(result.Err, InvalidHeaderMessage)) << result.Err;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compress", "-"}, std::vector<std::string>{"recode", "a", "-"},
          std::vector<std::string>{"compress", "--out", "-", "a.png"}}) {
        const TCliResult terminal = RunCliOnTerminal(args, 200);
        EXPECT_EQ(terminal.Status, 2) << terminal.Out;
        EXPECT_TRUE(Contains(terminal.Out, "standard output is a terminal")) << terminal.Out;
    }
}

// --out over its own file is refused before anything is written; a file
// that cannot shrink is copied, so that the output is always there.
TEST_F(CliCommandLine, OutNeverOverwritesItsSource) {
    const TCliResult itself = Run({"compress", "--out", "./a.png", "a.png"});
    EXPECT_EQ(itself.Status, 2);
    EXPECT_TRUE(Contains(itself.Err, "which is the file itself")) << itself.Err;
    ExpectShrunk({});
    const TBytes tight = MakePng(32, 32, 0, 9, BinaryNoise(1));
    WriteFileBytes(FFolder / "tight.png", tight);
    const TCliResult copied =
        Run({"compress", "--effort", "standard", "--out", "copy.png", "tight.png"});
    EXPECT_EQ(copied.Status, 0) << copied.Err;
    EXPECT_EQ(ReadFileBytes(FFolder / "copy.png"), tight);
}

// Piped into another program that shows it on the same terminal (tee), the
// output would be garbled by the status line: none is drawn. Into a file,
// nothing else writes to the terminal, and the line is drawn.
TEST_F(CliCommandLine, StatusLineOnlyWhereItCannotCollide) {
    const std::vector<std::string> args = {"compress", "--dry-run", FFolder.Path()};
    const TCliResult piped = RunCliWithErrorOnTerminal(args, TOutputKind::okPipe, FLogs.Path());
    EXPECT_EQ(piped.Status, 0) << piped.Err;
    EXPECT_TRUE(Contains(piped.Out, "Files: 3 done")) << piped.Out;
    EXPECT_FALSE(Contains(piped.Err, "\033")) << piped.Err;
    EXPECT_FALSE(Contains(piped.Err, " files, ")) << piped.Err;
    const TCliResult file = RunCliWithErrorOnTerminal(args, TOutputKind::okFile, FLogs.Path());
    EXPECT_EQ(file.Status, 0) << file.Err;
    EXPECT_TRUE(Contains(file.Out, "Files: 3 done")) << file.Out;
    EXPECT_TRUE(Contains(file.Err, "\r\033[K0 of 3 files, ")) << file.Err;
}

} // namespace
