// Replacing a file safely: a failed write keeps the old content; backups,
// leftovers, links, permission bits, folder syncs and the longest names.
#include "file_ops.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SafeReplaceTest : public testing::Test {
protected:
    TScratchFolder FFolder;
};

mode_t PermissionBits(const std::string& Path) {
    struct stat info {};
    EXPECT_EQ(::stat(Path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

ino_t InodeOf(const std::string& Path) {
    struct stat info {};
    EXPECT_EQ(::stat(Path.c_str(), &info), 0);
    return info.st_ino;
}

// File systems that refuse unnamed files or hard links, played by calls that
// count how often they were asked.
int gRefusedCalls = 0;

int RefuseUnnamedFile(const char*) {
    ++gRefusedCalls;
    errno = EOPNOTSUPP;
    return -1;
}

int RefuseHardLink(const char*, const char*) {
    ++gRefusedCalls;
    errno = EPERM;
    return -1;
}

struct TFileSystemCase {
    const char* Name;
    TFileSystemCalls Calls;
};

std::vector<TFileSystemCase> FileSystemCases() {
    const auto sync = SystemFileCalls.SyncFolder;
    return {{"full", SystemFileCalls},
            {"no unnamed files", {RefuseUnnamedFile, SystemFileCalls.HardLink, sync}},
            {"no hard links", {SystemFileCalls.OpenUnnamedFile, RefuseHardLink, sync}},
            {"neither", {RefuseUnnamedFile, RefuseHardLink, sync}}};
}

// Outcome of writing a file in a child process whose file size limit stops
// every write beyond the first bytes. None is 0, which a child that ended
// some other way could also give.
enum TChildResult { crFailedNamingFile = 10, crSucceeded, crWrongError, crNoLimit };

// The child's outcome; a failed fork or wait, or a child that did not exit
// by itself, fails the test and gives -1.
int WriteUnderSizeLimit(const std::string& File, const std::string& Backup,
                        const TFileSystemCalls& Calls, rlim_t Limit) {
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        // Past the limit a write then fails with EFBIG instead of killing.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{Limit, Limit};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            ::_exit(crNoLimit);
        const TBytes content(5000, 7);
        try {
            SafeWriteFile(File, content.data(), content.size(), Backup, Calls);
            ::_exit(crSucceeded);
        } catch (const EFileError& e) {
            ::_exit(std::string(e.what()).find(File) != std::string::npos ? crFailedNamingFile
                                                                          : crWrongError);
        } catch (...) {
            ::_exit(crWrongError);
        }
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
        return -1;
    }
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child ended by signal " << WTERMSIG(status);
        return -1;
    }
    return WEXITSTATUS(status);
}

// A write that fails part-way leaves the old content under the name, and
// neither a temporary file nor a backup, on every kind of file system.
TEST_F(SafeReplaceTest, WriteFailurePartWayKeepsOldContent) {
    const TBytes original = MakePng(40, 40, 2, 0, Ramp);
    const std::string file = FFolder / "w.png";
    for (const TFileSystemCase& fileSystem : FileSystemCases())
        for (const bool createBackup : {false, true}) {
            SCOPED_TRACE(std::string(fileSystem.Name) + (createBackup ? ", backup" : ""));
            WriteFileBytes(file, original);
            ASSERT_EQ(WriteUnderSizeLimit(file, createBackup ? FFolder / "w.png.bak" : "",
                                          fileSystem.Calls, 100),
                      crFailedNamingFile);
            EXPECT_EQ(ReadFileBytes(file), original);
            EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"w.png"});
        }
}

// The backup is the original file itself under a second name, and a backup
// that exists already is never replaced.
TEST_F(SafeReplaceTest, BackupIsTheOriginalAndIsKeptOnceMade) {
    for (const TFileSystemCase& fileSystem : FileSystemCases()) {
        SCOPED_TRACE(fileSystem.Name);
        TScratchFolder folder;
        const std::string file = folder / "b.png";
        const std::string backup = folder / "b.png.bak";
        const TBytes original{1, 2, 3};
        WriteFileBytes(file, original);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        const ino_t originalInode = InodeOf(file);
        gRefusedCalls = 0;
        const TBytes first(3000, 4);
        SafeWriteFile(file, first.data(), first.size(), backup, fileSystem.Calls);
        const TBytes second(2000, 5);
        SafeWriteFile(file, second.data(), second.size(), backup, fileSystem.Calls);

        EXPECT_EQ(ReadFileBytes(file), second);
        EXPECT_EQ(ReadFileBytes(backup), original);
        EXPECT_EQ(InodeOf(backup), originalInode);
        EXPECT_EQ(PermissionBits(file), mode_t(0640));
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"b.png", "b.png.bak"}));
        EXPECT_EQ(gRefusedCalls > 0,
                  fileSystem.Calls.HardLink != SystemFileCalls.HardLink ||
                      fileSystem.Calls.OpenUnnamedFile != SystemFileCalls.OpenUnnamedFile);
    }
}

// A temporary file whose writer is gone is removed by the next write of the
// same file; one that a running writer holds is left to it.
TEST_F(SafeReplaceTest, LeftoverTemporaryIsRemovedAndAHeldOneKept) {
    for (const TFileSystemCase& fileSystem : FileSystemCases()) {
        SCOPED_TRACE(fileSystem.Name);
        TScratchFolder folder;
        const std::string file = folder / "f.png";
        WriteFileBytes(file, TBytes{1});
        WriteFileBytes(folder / ".f.png.tindrel-0", TBytes{2});
        WriteFileBytes(folder / ".f.png.tindrel-1", TBytes{3});
        const int held = ::open((folder / ".f.png.tindrel-1").c_str(), O_RDONLY);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const TBytes content(100, 6);
        SafeWriteFile(file, content.data(), content.size(), "", fileSystem.Calls);
        ::close(held);

        EXPECT_EQ(ReadFileBytes(file), content);
        EXPECT_EQ(ReadFileBytes(folder / ".f.png.tindrel-1"), TBytes{3});
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{".f.png.tindrel-1", "f.png"}));
    }
}

TEST_F(SafeReplaceTest, PermissionBitsAreKept) {
    for (const mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0755)}) {
        const std::string file = FFolder / "p.png";
        WriteFileBytes(file, TBytes{1, 2, 3});
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const TBytes content(5000, 9);
        SafeWriteFile(file, content.data(), content.size());
        EXPECT_EQ(PermissionBits(file), mode);
        EXPECT_EQ(ReadFileBytes(file), content);
    }
}

// A name that cannot hold a file raises an error naming it and leaves the
// folder as it was, on every kind of file system.
TEST_F(SafeReplaceTest, WritesNewFileAndRefusesPlacesThatHoldNoFile) {
    const TBytes content{'n', 'e', 'w'};
    ASSERT_EQ(::mkdir((FFolder / "dir.png").c_str(), 0755), 0);
    WriteFileBytes(FFolder / "plain", TBytes{1});
    for (const TFileSystemCase& fileSystem : FileSystemCases()) {
        SCOPED_TRACE(fileSystem.Name);
        SafeWriteFile(FFolder / "new.png", content.data(), content.size(), "", fileSystem.Calls);
        EXPECT_EQ(ReadFileBytes(FFolder / "new.png"), content);
        ::unlink((FFolder / "new.png").c_str());

        for (const std::string name : {"dir.png", "plain/below.png", "missing/x.png"}) {
            try {
                SafeWriteFile(FFolder / name, content.data(), content.size(),
                              FFolder / (name + ".bak"), fileSystem.Calls);
                ADD_FAILURE() << name << " was written";
            } catch (const EFileError& e) {
                EXPECT_NE(std::string(e.what()).find(FFolder / name), std::string::npos);
            }
        }
        EXPECT_EQ(FFolder.Entries(), (std::vector<std::string>{"dir.png", "plain"}));
    }
}

// The folder is synced once the new content is under the name. When that
// fails the file is replaced all the same, with its backup, and the error
// says so with the system's reason; a file system that cannot sync a folder
// at all (EINVAL) is no failure.
TEST_F(SafeReplaceTest, FolderSyncFailureComesWithTheFileReplaced) {
    const std::string file = FFolder / "s.png";
    const TBytes original{1, 2, 3};
    const TBytes content(100, 8);
    for (const int error : {EIO, EINVAL}) {
        SCOPED_TRACE(std::strerror(error));
        WriteFileBytes(file, original);
        ::unlink((FFolder / "s.png.bak").c_str());
        const TFileSystemCalls calls = FolderSyncFailingWith(error);
        try {
            SafeWriteFile(file, content.data(), content.size(), FFolder / "s.png.bak", calls);
            EXPECT_EQ(error, EINVAL) << "no error raised";
        } catch (const EFolderNotSynced& e) {
            EXPECT_EQ(error, EIO);
            EXPECT_TRUE(Contains(e.what(), "\"" + file + "\"")) << e.what();
            EXPECT_TRUE(Contains(e.what(), std::strerror(EIO))) << e.what();
        }
        EXPECT_EQ(ReadFileBytes(file), content);
        EXPECT_EQ(ReadFileBytes(FFolder / "s.png.bak"), original);
        EXPECT_EQ(FFolder.Entries(), (std::vector<std::string>{"s.png", "s.png.bak"}));
    }
}

TEST_F(SafeReplaceTest, RenameNeverReplacesAnExistingFile) {
    WriteFileBytes(FFolder / "a", TBytes{'a'});
    WriteFileBytes(FFolder / "b", TBytes{'b'});
    EXPECT_FALSE(RenameNoReplace(FFolder / "a", FFolder / "b"));
    EXPECT_EQ(ReadFileBytes(FFolder / "a"), TBytes{'a'});
    EXPECT_EQ(ReadFileBytes(FFolder / "b"), TBytes{'b'});
    EXPECT_FALSE(RenameNoReplace(FFolder / "missing", FFolder / "c"));
    EXPECT_TRUE(RenameNoReplace(FFolder / "a", FFolder / "c"));
    EXPECT_EQ(FFolder.Entries(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ReadFileBytes(FFolder / "c"), TBytes{'a'});
}

} // namespace

namespace {

// A backup name taken by a folder, a link or a pipe fails the write, and the
// picture and the thing under that name stay as they were.
TEST_F(SafeReplaceTest, BackupNameTakenByWhatIsNotAFileFails) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> takers = {
        {"folder", [](const std::string& Path) { ASSERT_EQ(::mkdir(Path.c_str(), 0755), 0); }},
        {"link",
         [](const std::string& Path) { ASSERT_EQ(::symlink("elsewhere", Path.c_str()), 0); }},
        {"pipe", [](const std::string& Path) { ASSERT_EQ(::mkfifo(Path.c_str(), 0644), 0); }}};
    for (const TFileSystemCase& fileSystem : FileSystemCases())
        for (const auto& [name, take] : takers) {
            SCOPED_TRACE(std::string(fileSystem.Name) + ", " + name);
            TScratchFolder folder;
            const std::string file = folder / "c.png";
            const std::string backup = folder / "c.png.bak";
            const TBytes original{1, 2, 3};
            WriteFileBytes(file, original);
            take(backup);
            struct stat before {};
            ASSERT_EQ(::lstat(backup.c_str(), &before), 0);
            const TBytes smaller{9};
            try {
                SafeWriteFile(file, smaller.data(), smaller.size(), backup, fileSystem.Calls);
                ADD_FAILURE() << "replaced with no backup";
            } catch (const EFileError& e) {
                EXPECT_TRUE(Contains(e.what(), "exists and is not a file")) << e.what();
            }
            EXPECT_EQ(ReadFileBytes(file), original);
            struct stat after {};
            ASSERT_EQ(::lstat(backup.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"c.png", "c.png.bak"}));
        }
}

} // namespace

namespace {

// A name as long as the file system allows, of characters of two bytes so
// that a cut could fall inside one, is replaced on every kind of file system
// and leaves nothing beside it.
TEST_F(SafeReplaceTest, LongestNamesAreReplaced) {
    std::string longest;
    while (longest.size() + 2 + 4 <= NAME_MAX)
        longest += "\xC3\xA9";
    longest += std::string(NAME_MAX - longest.size() - 4, 'x') + ".png";
    ASSERT_EQ(longest.size(), size_t(NAME_MAX));
    for (const TFileSystemCase& fileSystem : FileSystemCases()) {
        SCOPED_TRACE(fileSystem.Name);
        TScratchFolder folder;
        const std::string file = folder / longest;
        WriteFileBytes(file, TBytes{1, 2, 3});
        const TBytes smaller{7};
        SafeWriteFile(file, smaller.data(), smaller.size(), "", fileSystem.Calls);
        EXPECT_EQ(ReadFileBytes(file), smaller);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{longest});
    }
}

} // namespace
