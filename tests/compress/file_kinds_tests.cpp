// Whatever a folder holds, the walk and the job change nothing that was not
// asked for: special files, links, hard links, owners, extended attributes
// and files another run is working on.
#include "compress_run.h"
#include "file_attributes.h"
#include "png_files.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <iostream>
#include <map>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A stored picture that every level makes smaller; the seed sets its width.
TBytes Picture(uint32_t Seed) {
    return MakePng(40 + Seed, 40, 2, 0, Ramp);
}

TFileResult Compress(const std::string& Path, bool CreateBackup = false) {
    std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FCreateBackup = CreateBackup;
    return CompressOneFile(job, Path);
}

struct stat LinkStatus(const std::string& Path) {
    struct stat info {};
    EXPECT_EQ(::lstat(Path.c_str(), &info), 0) << Path;
    return info;
}

// The bytes of every regular file below the folder, by path.
std::map<std::string, TBytes> RegularFiles(const TScratchFolder& Folder) {
    std::map<std::string, TBytes> files;
    for (const std::string& name : Folder.Entries())
        if (S_ISREG(LinkStatus(Folder / name).st_mode))
            files[Folder / name] = ReadFileBytes(Folder / name);
    return files;
}

void MakeSocket(const std::string& Path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(Path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, Path.c_str(), Path.size() + 1);
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(handle);
}

// Every kind of entry, found by a walk and named on its own: only regular
// files are compressed, a link met in a walk is left alone, a link named on
// its own is written through, and nothing else on disk changes.
TEST(FileKinds, OnlyRegularFilesAreCompressedAndLinksInAWalkAreLeftAlone) {
    TScratchFolder scratch;
    const std::string tree = scratch / "tree";
    ASSERT_EQ(::mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((scratch / "outside").c_str(), 0755), 0);
    WriteFileBytes(tree + "/plain.png", Picture(0));
    WriteFileBytes(tree + "/inside target.png", Picture(1));
    WriteFileBytes(scratch / "outside/target.png", Picture(2));
    WriteFileBytes(scratch / "outside/named target.png", Picture(3));
    WriteFileBytes(tree + "/hard.png", Picture(4));
    ASSERT_EQ(::link((tree + "/hard.png").c_str(), (scratch / "outside/hard twin.png").c_str()), 0);
    // A backup left as a second name of its picture, as by a run killed before its rename.
    WriteFileBytes(tree + "/relinked.png", Picture(5));
    ASSERT_EQ(::link((tree + "/relinked.png").c_str(), (tree + "/relinked.png.bak").c_str()), 0);
    ASSERT_EQ(::mkfifo((tree + "/pipe.png").c_str(), 0644), 0);
    MakeSocket(tree + "/socket.png");
    const std::pair<const char*, const char*> links[] = {
        {"inside target.png", "inside.png"}, {"../outside/target.png", "outside.png"},
        {"loop b.png", "loop a.png"},        {"loop a.png", "loop b.png"},
        {"missing.png", "dangling.png"},     {"/dev/null", "device.png"}};
    for (const auto& [target, name] : links)
        ASSERT_EQ(::symlink(target, (tree + "/" + name).c_str()), 0);
    ASSERT_EQ(::symlink("outside/named target.png", (scratch / "named.png").c_str()), 0);
    const std::vector<std::string> entries = scratch.Entries();
    const std::map<std::string, TBytes> before = RegularFiles(scratch);

    const TFileList list = CollectPngFiles({tree});
    EXPECT_EQ(list.Files, (std::vector<std::string>{tree + "/hard.png", tree + "/inside target.png",
                                                    tree + "/plain.png", tree + "/relinked.png"}));
    std::vector<std::string> leftAlone;
    for (const TListingProblem& link : list.Links) {
        leftAlone.push_back(link.Path);
        EXPECT_EQ(link.Message, LinkLeftAlone);
    }
    EXPECT_EQ(leftAlone, (std::vector<std::string>{tree + "/dangling.png", tree + "/device.png",
                                                   tree + "/inside.png", tree + "/loop a.png",
                                                   tree + "/loop b.png", tree + "/outside.png"}));
    EXPECT_TRUE(list.Problems.empty());

    const struct {
        std::string Path;
        TCompressOutcome Outcome;
        std::string Message; // part of the error, or of the warning of a file done
        std::string Replaced;
        bool CreateBackup = false;
    } cases[] = {
        {tree + "/plain.png", coDone, "", tree + "/plain.png"},
        {tree + "/inside target.png", coDone, "", tree + "/inside target.png"},
        {tree + "/hard.png", coDone, "It has 1 other hard link, which keeps the old content.",
         tree + "/hard.png"},
        {scratch / "named.png", coDone, "", scratch / "outside/named target.png"},
        {tree + "/relinked.png", coDone, "", tree + "/relinked.png", true},
        {tree + "/pipe.png", coFailed, "not a regular file", ""},
        {tree + "/socket.png", coFailed, "not a regular file", ""},
        {tree + "/device.png", coFailed, "not a regular file", ""},
        {tree + "/loop a.png", coFailed, std::strerror(ELOOP), ""},
        {tree + "/dangling.png", coFailed, std::strerror(ENOENT), ""},
    };
    std::map<std::string, bool> replaced;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Path);
        const TFileResult result = Compress(testCase.Path, testCase.CreateBackup);
        EXPECT_EQ(result.Outcome, testCase.Outcome) << result.Error;
        EXPECT_TRUE(
            Contains(result.Outcome == coFailed ? result.Error : result.Warning, testCase.Message))
            << result.Error << result.Warning;
        if (result.Outcome == coDone) {
            EXPECT_EQ(result.Warning.empty(), testCase.Message.empty());
        }
        if (!testCase.Replaced.empty())
            replaced[testCase.Replaced] = true;
    }

    EXPECT_EQ(scratch.Entries(), entries);
    for (const auto& [path, bytes] : before) {
        SCOPED_TRACE(path);
        const TBytes now = ReadFileBytes(path);
        if (!replaced.count(path)) {
            EXPECT_EQ(now, bytes);
            continue;
        }
        EXPECT_LT(now.size(), bytes.size());
        EXPECT_EQ(DecodeWithLibpng(now), DecodeWithLibpng(bytes));
    }
    EXPECT_TRUE(S_ISFIFO(LinkStatus(tree + "/pipe.png").st_mode));
    EXPECT_TRUE(S_ISSOCK(LinkStatus(tree + "/socket.png").st_mode));
    for (const auto& [target, name] : links)
        EXPECT_EQ(fs::read_symlink(tree + "/" + name), target);
    EXPECT_TRUE(S_ISLNK(LinkStatus(scratch / "named.png").st_mode));
}

// A file that another run holds is skipped as busy and stays as it was; once
// the lock is gone it is compressed.
TEST(FileKinds, AFileAnotherRunHoldsIsSkippedAsBusy) {
    TScratchFolder scratch;
    const std::string file = scratch / "held.png";
    const TBytes original = Picture(0);
    WriteFileBytes(file, original);
    {
        const TFileLock otherRun(file);
        ASSERT_FALSE(otherRun.Busy());
        const TFileResult result = Compress(file, true);
        EXPECT_EQ(result.Outcome, coSkipped);
        EXPECT_EQ(result.Warning, BusyWarning);
        EXPECT_EQ(result.NewSize, result.OldSize);
        EXPECT_EQ(ReadFileBytes(file), original);
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"held.png"});
    }
    EXPECT_EQ(Compress(file).Outcome, coDone);
}

// Runs the step in a child process that has given up root's rights for
// those of nobody, and returns what the step wrote, or why the child failed.
std::string AsNobody(const std::function<std::string()>& Step) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return "no user nobody";
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0)
            ::_exit(2);
        const std::string text = Step();
        const bool written = ::write(channel[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "the child failed: " + std::to_string(status);
    return text;
}

class FileOwnerTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to own files of other users and to drop its rights";
    }
    TScratchFolder FScratch;
};

// As root, a replaced file keeps an owner and group other than root's.
TEST_F(FileOwnerTest, OwnerAndGroupAreKeptWhenTheProcessMaySetThem) {
    const std::pair<uid_t, gid_t> owners[] = {{65534, 65534}, {0, 65534}, {65534, 0}};
    for (const bool createBackup : {false, true})
        for (const auto& [uid, gid] : owners) {
            SCOPED_TRACE(std::to_string(uid) + ":" + std::to_string(gid));
            const std::string file = FScratch / "owned.png";
            WriteFileBytes(file, Picture(uid % 7));
            ::unlink((FScratch / "owned.png.bak").c_str());
            ASSERT_EQ(::chown(file.c_str(), uid, gid), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
            ASSERT_EQ(Compress(file, createBackup).Outcome, coDone);
            const struct stat info = LinkStatus(file);
            EXPECT_EQ(info.st_uid, uid);
            EXPECT_EQ(info.st_gid, gid);
            EXPECT_EQ(info.st_mode & 07777, 0640u);
        }
}

// An ordinary user who may write a root's picture in a folder anyone may
// write, sticky or not, cannot give the replacement to root: the picture
// fails with the reason and stays byte for byte, with nothing left beside it.
TEST_F(FileOwnerTest, AnOwnerThatCannotBeKeptFailsThePictureUnchanged) {
    ASSERT_EQ(::chmod(FScratch.Path().c_str(), 0755), 0);
    for (const mode_t folderMode : {mode_t(0777), mode_t(01777)})
        for (const bool createBackup : {false, true}) {
            SCOPED_TRACE(std::to_string(folderMode) + (createBackup ? ", backup" : ""));
            const std::string folder = FScratch / ("shared" + std::to_string(folderMode));
            ::mkdir(folder.c_str(), 0755);
            ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);
            const std::string file = folder + "/root.png";
            const TBytes original = Picture(5);
            WriteFileBytes(file, original);
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);

            const std::string error = AsNobody([&] {
                std::atomic<bool> stop{false};
                TCompressJob job(stop);
                // The parent's pool threads do not exist in the child.
                job.FPool = nullptr;
                job.FCreateBackup = createBackup;
                const TFileResult result = CompressOneFile(job, file);
                return result.Outcome == coFailed ? result.Error : "not failed";
            });

            EXPECT_TRUE(
                Contains(error, "Cannot keep the owner and group of file \"" + file + "\"") &&
                Contains(error, std::strerror(EPERM)))
                << error;
            EXPECT_EQ(ReadFileBytes(file), original);
            const struct stat info = LinkStatus(file);
            EXPECT_EQ(info.st_uid, 0u);
            EXPECT_EQ(info.st_nlink, 1u);
            std::string names;
            for (const std::string& name : FScratch.Entries())
                if (name.starts_with("shared" + std::to_string(folderMode) + "/"))
                    names += name + " ";
            EXPECT_EQ(names, "shared" + std::to_string(folderMode) + "/root.png ");
        }
}

// An ordinary user leaves a picture it may not write, in a folder it may
// write: its own made read-only, or another user's that only that user may
// write. It compresses its own writable one.
TEST_F(FileOwnerTest, AnOrdinaryUserLeavesAFileItMayNotWrite) {
    ASSERT_EQ(::chmod(FScratch.Path().c_str(), 0777), 0);
    struct TCase {
        const char* Name;
        uid_t Owner;
        mode_t Mode;
        const char* Expected;
    };
    const TCase cases[] = {{"own.png", 65534, 0444, "skipped read-only"},
                           {"root.png", 0, 0644, "skipped read-only"},
                           {"writable.png", 65534, 0644, "done "}};
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string file = FScratch / test.Name;
        const TBytes original = Picture(3);
        WriteFileBytes(file, original);
        ASSERT_EQ(::chown(file.c_str(), test.Owner, test.Owner), 0);
        ASSERT_EQ(::chmod(file.c_str(), test.Mode), 0);
        for (const TJobOutput output : {TJobOutput::joDryRun, TJobOutput::joReplace}) {
            const std::string outcome = AsNobody([&] {
                std::atomic<bool> stop{false};
                TCompressJob job(stop);
                job.FPool = nullptr;
                job.FOutput = output;
                job.FCreateBackup = false;
                const TFileResult result = CompressOneFile(job, file);
                return std::string(result.Outcome == coDone      ? "done"
                                   : result.Outcome == coSkipped ? "skipped"
                                                                 : "failed: " + result.Error) +
                       (result.Outcome == coSkipped && result.Reason == srReadOnly ? " read-only"
                                                                                   : " ");
            });
            EXPECT_EQ(outcome, test.Expected);
        }
        if (std::string(test.Expected) != "done ") {
            EXPECT_EQ(ReadFileBytes(file), original);
        }
        EXPECT_FALSE(FileExists(BackupFileName(file)));
    }
}

// An access control list as the kernel stores it: a version, then entries
// of tag, permissions and id, sorted by tag and id.
std::string AccessListValue() {
    const auto entry = [](uint16_t Tag, uint16_t Permissions, uint32_t Id) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &Tag, 2);
        std::memcpy(bytes.data() + 2, &Permissions, 2);
        std::memcpy(bytes.data() + 4, &Id, 4);
        return bytes;
    };
    constexpr uint32_t Version = 2;
    constexpr uint32_t NoId = 0xFFFFFFFF;
    std::string value(reinterpret_cast<const char*>(&Version), 4);
    value += entry(0x01, 6, NoId);  // owner
    value += entry(0x02, 4, 65534); // a named user
    value += entry(0x04, 4, NoId);  // owning group
    value += entry(0x10, 4, NoId);  // mask
    value += entry(0x20, 4, NoId);  // others
    return value;
}

std::optional<std::string> AttributeOf(const std::string& Path, const std::string& Name) {
    char value[4096];
    const ssize_t n = ::getxattr(Path.c_str(), Name.c_str(), value, sizeof value);
    return n < 0 ? std::nullopt : std::optional(std::string(value, size_t(n)));
}

// Tags, ratings, comments, the origin of a download and the access control
// list are on the replacement before it takes the file's place.
TEST(FileAttributes, ExtendedAttributesAndTheAccessListSurviveARun) {
    TScratchFolder scratch;
    const std::string file = scratch / "tagged.png";
    WriteFileBytes(file, Picture(0));
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const std::pair<std::string, std::string> attributes[] = {
        {"user.test", "kept"},
        {"user.xdg.tags", "holiday,beach"},
        {"user.baloo.rating", "8"},
        {"user.xdg.comment", "the bay at dawn"},
        {"user.xdg.origin.url", "https://example.org/bay.png"},
        {"system.posix_acl_access", AccessListValue()}};
    std::map<std::string, std::string> set;
    for (const auto& [name, value] : attributes) {
        if (::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) == 0)
            set[name] = *AttributeOf(file, name);
        else
            std::cout << "Not checked, the file system refuses " << name << ": "
                      << std::strerror(errno) << "\n";
    }
    if (set.empty())
        GTEST_SKIP() << "the file system holds no extended attributes";

    for (const bool createBackup : {false, true}) {
        SCOPED_TRACE(createBackup ? "with backup" : "without backup");
        // Written in place, the file keeps its attributes for the second run.
        if (createBackup)
            WriteFileBytes(file, Picture(1));
        const size_t before = ReadFileBytes(file).size();
        const TFileResult result = Compress(file, createBackup);
        ASSERT_EQ(result.Outcome, coDone) << result.Error;
        EXPECT_EQ(result.Warning, "");
        for (const auto& [name, value] : set)
            EXPECT_EQ(AttributeOf(file, name), value) << name;
        EXPECT_EQ(LinkStatus(file).st_mode & 07777, 0644u);
        EXPECT_LT(ReadFileBytes(file).size(), before);
    }
}

// An attribute the new file cannot take is named in a warning with the reason.
TEST(FileAttributes, AnAttributeThatCannotBeCopiedIsAWarning) {
    TScratchFolder scratch;
    const std::string file = scratch / "a.png";
    WriteFileBytes(file, TBytes{1});
    if (::setxattr(file.c_str(), "user.test", "x", 1, 0) != 0)
        GTEST_SKIP() << "the file system refuses user.test: " << std::strerror(errno);
    // Only regular files and folders hold user attributes.
    ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0644), 0);
    const int pipe = ::open((scratch / "pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    const std::string warning = CopyExtendedAttributes(file, pipe);
    ::close(pipe);
    EXPECT_TRUE(Contains(warning, "\"user.test\"") && Contains(warning, std::strerror(EPERM)))
        << warning;
}

} // namespace
