/*
 * Checks what replacing a file on disk leaves behind, on success and on failure. Some tests run a
 * whole compress job, others call SafeWriteFile or RenameNoReplace directly, and they then compare
 * content, permission bits and the folder's exact list of entries, so a stray temporary file fails
 * a test as surely as wrong bytes do. The failing write is produced in a forked child, whose exit
 * code carries the verdict back to the parent.
 */
#include "compress_job.h"
#include "file_ops.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SafeReplaceTest : public testing::Test {
protected:
    TScratchFolder fFolder;
};

// Follows a symbolic link to its target. The mask keeps set-user-ID, set-group-ID and sticky along
// with the nine access bits and drops the file type. After a failed stat the zeroed struct gives
// 0.
mode_t PermissionBits(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

// Outcome of compressing a file in a child process whose file size limit
// stops every write beyond the first bytes.
enum TChildResult { crFailedNamingFile = 0, crSucceeded = 1, crWrongError = 2 };

// The size limit and the ignored signal are process-wide, so they are set in a child and end with
// it. The child leaves through _exit, which skips the exit handlers and stdio buffers inherited
// from the test program. Returns a TChildResult, or -1 when a signal ended the child.
int CompressUnderSizeLimit(const std::string& file, bool createBackup, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Past the limit a write then fails with EFBIG instead of killing.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::atomic<bool> stop{false};
        TCompressJob job(stop);
        job.FFileName = file;
        job.FCreateBackup = createBackup;
        try {
            job.CompressFile();
            ::_exit(crSucceeded);
        } catch (const EFileError& e) {
            ::_exit(std::string(e.what()).find(file) != std::string::npos ? crFailedNamingFile
                                                                          : crWrongError);
        } catch (...) {
            ::_exit(crWrongError);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A write that fails part-way leaves the old content under the name (or, with
// a backup made, in the backup) and no temporary file.
TEST_F(SafeReplaceTest, WriteFailurePartWayKeepsOldContent) {
    const Bytes original = MakePng(40, 40, 2, 0, Ramp);
    for (const bool createBackup : {false, true}) {
        SCOPED_TRACE(createBackup ? "with backup" : "without backup");
        const std::string file = fFolder / "w.png";
        WriteFileBytes(file, original);
        // The parent wrote the file without a limit; only the child is held to 100 bytes per file,
        // so its write can begin but not finish.
        ASSERT_EQ(CompressUnderSizeLimit(file, createBackup, 100), crFailedNamingFile);
        if (createBackup) {
            EXPECT_EQ(ReadFileBytes(fFolder / "w.png.bak"), original);
            EXPECT_EQ(fFolder.Entries(), std::vector<std::string>{"w.png.bak"});
            ::unlink((fFolder / "w.png.bak").c_str());
        } else {
            EXPECT_EQ(ReadFileBytes(file), original);
            EXPECT_EQ(fFolder.Entries(), std::vector<std::string>{"w.png"});
        }
    }
}

// A symbolic link keeps pointing at its target, whose content is replaced.
TEST_F(SafeReplaceTest, SymbolicLinkStaysAndTargetIsReplaced) {
    ASSERT_EQ(::mkdir((fFolder / "real").c_str(), 0755), 0);
    const Bytes original = MakePng(20, 20, 2, 0, Ramp);
    WriteFileBytes(fFolder / "real/t.png", original);
    // The target is relative, so it resolves against the link's own folder, not the working
    // directory of the test.
    ASSERT_EQ(::symlink("real/t.png", (fFolder / "link.png").c_str()), 0);
    std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FFileName = fFolder / "link.png";
    job.FCreateBackup = false;
    job.CompressFile();

    ASSERT_EQ(job.FOutcome, coDone);
    struct stat info {};
    // lstat describes the link itself; stat would follow it and report a regular file even with
    // the link intact.
    ASSERT_EQ(::lstat((fFolder / "link.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    const Bytes replaced = ReadFileBytes(fFolder / "real/t.png");
    EXPECT_EQ(int64_t(replaced.size()), job.FNewSize);
    EXPECT_EQ(DecodeWithLibpng(replaced), DecodeWithLibpng(original));
    EXPECT_EQ(fFolder.Entries(), (std::vector<std::string>{"link.png", "real", "real/t.png"}));
}

TEST_F(SafeReplaceTest, PermissionBitsAreKept) {
    // chmod ignores the umask, so the file gets exactly these bits. Under the common umask 022 a
    // file newly created with 0666 would get 0644, which matches none of the three.
    for (const mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0755)}) {
        const std::string file = fFolder / "p.png";
        WriteFileBytes(file, Bytes{1, 2, 3});
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        // Parentheses make 5000 bytes of value 9; braces would mean a list of two elements.
        const Bytes content(5000, 9);
        SafeWriteFile(file, content.data(), content.size());
        EXPECT_EQ(PermissionBits(file), mode);
        EXPECT_EQ(ReadFileBytes(file), content);
    }
}

// With a backup the original is moved aside, yet the new file keeps its
// permission bits: a private picture stays private.
TEST_F(SafeReplaceTest, PermissionBitsAreKeptWhenTheOriginalBecomesTheBackup) {
    for (const bool createBackup : {false, true}) {
        // Each pass has its own name, so the second starts without a file or backup from the
        // first.
        const std::string file = fFolder / (createBackup ? "b.png" : "n.png");
        WriteFileBytes(file, MakePng(40, 40, 2, 0, Ramp));
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        std::atomic<bool> stop{false};
        TCompressJob job(stop);
        job.FFileName = file;
        job.FCreateBackup = createBackup;
        job.CompressFile();
        ASSERT_EQ(job.FOutcome, coDone);
        EXPECT_EQ(PermissionBits(file), mode_t(0600)) << "backup " << createBackup;
    }
}

TEST_F(SafeReplaceTest, WritesNewFileAndRefusesFolder) {
    const Bytes content{'n', 'e', 'w'};
    SafeWriteFile(fFolder / "new.png", content.data(), content.size());
    EXPECT_EQ(ReadFileBytes(fFolder / "new.png"), content);

    ASSERT_EQ(::mkdir((fFolder / "dir.png").c_str(), 0755), 0);
    try {
        SafeWriteFile(fFolder / "dir.png", content.data(), content.size());
        ADD_FAILURE() << "a folder was replaced";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(fFolder / "dir.png"), std::string::npos);
    }
    EXPECT_EQ(fFolder.Entries(), (std::vector<std::string>{"dir.png", "new.png"}));
}

TEST_F(SafeReplaceTest, RenameNeverReplacesAnExistingFile) {
    WriteFileBytes(fFolder / "a", Bytes{'a'});
    WriteFileBytes(fFolder / "b", Bytes{'b'});
    // A plain POSIX rename would silently replace b here.
    EXPECT_FALSE(RenameNoReplace(fFolder / "a", fFolder / "b"));
    EXPECT_EQ(ReadFileBytes(fFolder / "a"), Bytes{'a'});
    EXPECT_EQ(ReadFileBytes(fFolder / "b"), Bytes{'b'});
    // A missing source is reported as false too, and must leave c uncreated, or the next rename
    // would be refused.
    EXPECT_FALSE(RenameNoReplace(fFolder / "missing", fFolder / "c"));
    EXPECT_TRUE(RenameNoReplace(fFolder / "a", fFolder / "c"));
    EXPECT_EQ(fFolder.Entries(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ReadFileBytes(fFolder / "c"), Bytes{'a'});
}

} // namespace
