// tindrel-cli as pipelines use it: outputs that are pipes, devices and links,
// a picture standard output refuses, what walks leave alone and why, a stop
// by SIGTERM, a dumb terminal, names read as they arrive, short options and
// info over several files.
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

class CliPipeline : public testing::Test {
protected:
    void SetUp() override { WriteFileBytes(FFolder / "a.png", Picture()); }
    static TBytes Picture() { return MakePng(32, 32, 2, 0, Ramp); }
    TCliResult Run(const std::vector<std::string>& Args, const std::string& Redirections = "") {
        return RunCliIn(FFolder.Path(), Args, FLogs.Path(), Redirections);
    }
    bool IsKind(const std::string& Name, mode_t Kind) const {
        struct stat info {};
        return ::lstat((FFolder / Name).c_str(), &info) == 0 && (info.st_mode & S_IFMT) == Kind;
    }

    TScratchFolder FFolder;
    TScratchFolder FLogs;
};

// All a FIFO receives, read on a thread of its own while the tool writes.
std::future<std::string> ReadFifo(const std::string& Path) {
    return std::async(std::launch::async, [Path] {
        std::ifstream fifo(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(fifo), {});
    });
}

bool IsPng(const std::string& Bytes) {
    return Bytes.size() > 8 && Bytes.starts_with("\x89PNG\r\n\x1a\n");
}

// A FIFO named as the output receives the picture and stays a FIFO, with
// --out and with recode.
TEST_F(CliPipeline, FifoOutputIsWrittenIntoAndStays) {
    ASSERT_EQ(::mkfifo((FFolder / "ff").c_str(), 0644), 0);
    const std::vector<std::vector<std::string>> runs = {{"compress", "--out", "ff", "a.png"},
                                                        {"recode", "a.png", "ff"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0]);
        std::future<std::string> received = ReadFifo(FFolder / "ff");
        const TCliResult result = Run(args);
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_TRUE(IsPng(received.get()));
        EXPECT_TRUE(IsKind("ff", S_IFIFO));
    }
    EXPECT_EQ(ReadFileBytes(FFolder / "a.png"), Picture());
}

// Character devices are written into: /dev/null stays a device, and a
// pseudo-terminal receives the picture's bytes.
TEST_F(CliPipeline, CharacterDeviceOutputIsWrittenInto) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compress", "--out", "/dev/null", "a.png"},
          std::vector<std::string>{"recode", "a.png", "/dev/null"}}) {
        const TCliResult result = Run(args);
        EXPECT_EQ(result.Status, 0) << result.Err;
        struct stat info {};
        ASSERT_EQ(::stat("/dev/null", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    // The terminal passes bytes as they are.
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios raw {};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    std::future<std::string> received = std::async(std::launch::async, [master] {
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, size_t(n));
        return bytes;
    });
    const TCliResult result = Run({"recode", "a.png", terminal});
    EXPECT_EQ(result.Status, 0) << result.Err;
    ::close(slave);
    EXPECT_TRUE(IsPng(received.get()));
    ::close(master);
}

// A link at the output is followed by --out as by recode: its target holds
// the picture and the link stays. A folder is refused with one line.
TEST_F(CliPipeline, LinkOutputIsFollowedAndFolderRefused) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compress", "--out", "link.png", "a.png"},
          std::vector<std::string>{"recode", "a.png", "link.png"}}) {
        SCOPED_TRACE(args[0]);
        ::unlink((FFolder / "target.png").c_str());
        ::unlink((FFolder / "link.png").c_str());
        ASSERT_EQ(::symlink("target.png", (FFolder / "link.png").c_str()), 0);
        const TCliResult result = Run(args);
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_TRUE(IsKind("link.png", S_IFLNK));
        EXPECT_TRUE(IsPng(AsString(ReadFileBytes(FFolder / "target.png"))));
    }
    ASSERT_EQ(::mkdir((FFolder / "dir").c_str(), 0755), 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compress", "--out", "dir", "a.png"},
          std::vector<std::string>{"recode", "a.png", "dir"}}) {
        const TCliResult result = Run(args);
        EXPECT_EQ(result.Status, 2);
        EXPECT_TRUE(Contains(Lines(result.Err).at(0), "dir is a folder")) << result.Err;
    }
}

// A picture standard output does not take fails its file in the summary,
// for - and for --out -.
TEST_F(CliPipeline, PictureStandardOutputRefusesFailsItsFile) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"compress", "-"},
          std::vector<std::string>{"compress", "--out", "-", "a.png"}}) {
        SCOPED_TRACE(args.back());
        const TCliResult result = Run(args, "< a.png > /dev/full");
        EXPECT_EQ(result.Status, 1);
        EXPECT_TRUE(Contains(result.Err, "Files: 0 done, 0 skipped, 1 failed")) << result.Err;
        EXPECT_TRUE(Contains(result.Err, ": Cannot write to standard output. No space left"))
            << result.Err;
    }
    const TCliResult piped = Run({"compress", "-"}, "< a.png | true");
    EXPECT_TRUE(Contains(piped.Err, "1 failed")) << piped.Err;
}

// Pipes, sockets and links to folders met in a walk are skipped, each with
// its own reason and no sizes; a file another run holds is busy.
TEST_F(CliPipeline, WalksReportWhatTheyLeaveAloneWithItsReason) {
    ASSERT_EQ(::mkdir((FFolder / "d").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((FFolder / "elsewhere").c_str(), 0755), 0);
    WriteFileBytes(FFolder / "d/held.png", Picture());
    ASSERT_EQ(::mkfifo((FFolder / "d/pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("../elsewhere", (FFolder / "d/folder").c_str()), 0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = FFolder / "d/socket.png";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const int held = ::open((FFolder / "d/held.png").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const TCliResult result = Run({"compress", "--json", "d"});
    ::close(held);
    ::close(socket);
    EXPECT_EQ(result.Status, 0) << result.Err;
    const std::string unmeasured = R"(,"old_size":null,"new_size":null,)";
    for (const auto& [name, reason] :
         {std::pair<std::string, std::string>{"d/pipe.png", "not a regular file"},
          {"d/socket.png", "not a regular file"},
          {"d/folder", "link"},
          {"d/held.png", "busy"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Contains(result.Out, R"({"path":")" + name + R"(","outcome":"skipped",)"))
            << result.Out;
        EXPECT_TRUE(Contains(result.Out, R"("reason":")" + reason + "\"" + unmeasured))
            << result.Out;
    }
    EXPECT_TRUE(Contains(result.Out, R"({"summary":{"done":0,"skipped":4,"failed":0,)"
                                     R"("untouched":0,"old_size":0,"new_size":0,)"))
        << result.Out;
}

// SIGTERM stops a run as Ctrl-C does: the JSON summary is written, and the
// status is 143. The run waits on a list whose writer never ends it.
TEST_F(CliPipeline, TerminationWritesTheSummary) {
    ASSERT_EQ(::mkfifo((FFolder / "names").c_str(), 0644), 0);
    TCliProcess run({"compress", "--json", "--files-from", FFolder / "names"}, FLogs.Path());
    const int writer = ::open((FFolder / "names").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Signal(SIGTERM);
    const TCliResult result = run.Wait();
    ::close(writer);
    EXPECT_EQ(result.Status, 143) << result.Err;
    EXPECT_TRUE(Contains(result.Out, R"("stopped":true)")) << result.Out;
}

// With --files-from -, the first file is done while the list is still
// being written.
TEST_F(CliPipeline, NamesAreTakenAsTheyArrive) {
    WriteFileBytes(FFolder / "b.png", Picture());
    ASSERT_EQ(::mkfifo((FFolder / "names").c_str(), 0644), 0);
    TCliProcess run({"compress", "--json", "--effort", "standard", "--files-from", "-", "-0"},
                    FLogs.Path(), FFolder / "names");
    const int writer = ::open((FFolder / "names").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string first = FFolder / "a.png" + std::string(1, '\0');
    ASSERT_EQ(::write(writer, first.data(), first.size()), ssize_t(first.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Contains(run.OutSoFar(), "a.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool firstBeforeListEnded = Contains(run.OutSoFar(), "a.png");
    const std::string second = FFolder / "b.png" + std::string(1, '\0') + FFolder / "a.png";
    ASSERT_EQ(::write(writer, second.data(), second.size()), ssize_t(second.size()));
    ::close(writer);
    const TCliResult result = run.Wait();
    EXPECT_TRUE(firstBeforeListEnded);
    EXPECT_EQ(result.Status, 0) << result.Err;
    // a.png, named twice, is compressed once.
    EXPECT_TRUE(Contains(result.Out, R"({"summary":{"done":2,"skipped":0,"failed":0,)"))
        << result.Out;
}

// A dumb terminal gets no control sequences, though it is a terminal.
TEST_F(CliPipeline, DumbTerminalGetsNoStatusLine) {
    const char* previous = std::getenv("TERM");
    const std::string kept = previous ? previous : "";
    ::setenv("TERM", "dumb", 1);
    const TCliResult result = RunCliOnTerminal({"compress", "--dry-run", FFolder.Path()}, 80);
    previous ? ::setenv("TERM", kept.c_str(), 1) : ::unsetenv("TERM");
    EXPECT_EQ(result.Status, 0) << result.Out;
    EXPECT_FALSE(Contains(result.Out, "\033[K")) << result.Out;
    EXPECT_TRUE(Contains(result.Out, "Files: 1 done")) << result.Out;
}

// -n and -p are --dry-run and --preserve; -o stays unknown.
TEST_F(CliPipeline, ShortFormsOfOtherToolsWhereTheyMeanTheSame) {
    const TCliResult dry = Run({"compress", "-n", "a.png"});
    EXPECT_EQ(dry.Status, 0) << dry.Err;
    EXPECT_TRUE(Contains(dry.Out, "Dry run: no file was written or changed."));
    EXPECT_EQ(ReadFileBytes(FFolder / "a.png"), Picture());
    struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (FFolder / "a.png").c_str(), past, 0), 0);
    EXPECT_EQ(Run({"compress", "-p", "--no-backup", "a.png"}).Status, 0);
    struct stat info {};
    ASSERT_EQ(::stat((FFolder / "a.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_NE(ReadFileBytes(FFolder / "a.png"), Picture());
    const TCliResult other = Run({"compress", "-o", "x.png", "a.png"});
    EXPECT_EQ(other.Status, 2);
    EXPECT_TRUE(Contains(other.Err, "unknown option '-o'")) << other.Err;
}

// info takes several files and standard input; --json gives one object per
// file, a file it cannot read with its error.
TEST_F(CliPipeline, InfoShowsSeveralFilesAndJson) {
    const TCliResult text = Run({"info", "a.png", "-"}, "< a.png");
    EXPECT_EQ(text.Status, 0) << text.Err;
    const std::vector<std::string> lines = Lines(text.Out);
    EXPECT_EQ(lines.at(0), "file: a.png");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "width: 32"), 2);
    EXPECT_TRUE(Contains(text.Out, "\n\nfile: -\n")) << text.Out;

    const TCliResult json = Run({"info", "--json", "-", "missing.png"}, "< a.png");
    EXPECT_EQ(json.Status, 1);
    const std::vector<std::string> objects = Lines(json.Out);
    ASSERT_EQ(objects.size(), 2u) << json.Out;
    EXPECT_TRUE(objects[0].starts_with(R"({"path":"-","size":)" + std::to_string(Picture().size()) +
                                       R"(,"width":32,"height":32,"bit_depth":8,"colour_type":2,)"
                                       R"("colour_type_name":"truecolour","interlace":"none",)"
                                       R"("chunks":[{"name":"IHDR","meaning":"image header",)"
                                       R"("length":13,"details":null},)"))
        << objects[0];
    EXPECT_TRUE(Contains(objects[0], R"("meaning":"image data","length":)")) << objects[0];
    EXPECT_TRUE(objects[0].ends_with(R"(,"error":null})")) << objects[0];
    EXPECT_TRUE(objects[1].starts_with(R"({"path":"missing.png","error":"Cannot open file)"))
        << objects[1];
}

} // namespace
