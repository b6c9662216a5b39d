// File operations: sizes, renames that never overwrite, and safe replacement.
#include "file_ops.h"

#include "exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int MaxLinkDepth = 40;
// Temporary names tried before giving up.
constexpr int MaxTemporaryNameTries = 100;

[[noreturn]] void RaiseFileError(const char* action, const std::string& fileName, int error) {
    throw EFileError("Cannot " + std::string(action) + " file \"" + fileName + "\". " +
                     std::strerror(error));
}

// The folder part of a path including its last "/", or "" for a bare name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReadLink(const std::string& path, const std::string& fileName) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            RaiseFileError("resolve", fileName, errno);
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The path whose content a write through fileName replaces: the final target
// of a chain of symbolic links, which need not exist yet.
std::string ResolveLinks(const std::string& fileName) {
    std::string path = fileName;
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        const std::string target = ReadLink(path, fileName);
        path = target.starts_with('/') ? target : FolderOf(path) + target;
    }
    RaiseFileError("resolve", fileName, ELOOP);
}

// The folder to open for a path's folder entries.
std::string FolderToOpen(const std::string& path) {
    return FolderOf(path).empty() ? "." : FolderOf(path);
}

// Temporary name number slot of a target: hidden, beside it.
std::string TemporaryName(const std::string& target, int slot) {
    const std::string folder = FolderOf(target);
    return folder + "." + target.substr(folder.size()) + ".tindrel-" + std::to_string(slot);
}

// A writer holds an exclusive lock on its temporary file from before the file
// has a name until the name is gone. The kernel drops the lock when the
// process dies, so a temporary file that nobody holds is a leftover.
//
// Takes the lock on a file just created under a temporary name; false when a
// writer clearing leftovers got to it first. Where the file system has no
// locks, nobody can clear leftovers either.
bool HoldNewlyNamed(int handle) {
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    struct stat info {};
    return ::fstat(handle, &info) == 0 && info.st_nlink > 0;
}

// Removes the temporary file at path when it is a leftover. True when the
// name is free now; false when a writer holds it or it is no plain file.
bool RemoveLeftover(const std::string& path) {
    const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT;
    // Only the lock holder removes the name, and only while it names the file held.
    struct stat held {};
    struct stat named {};
    const bool leftover = ::flock(handle, LOCK_EX | LOCK_NB) == 0 && ::fstat(handle, &held) == 0 &&
                          S_ISREG(held.st_mode) && ::lstat(path.c_str(), &named) == 0 &&
                          held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    const bool removed = leftover && ::unlink(path.c_str()) == 0;
    ::close(handle);
    return removed;
}

// The new content of a target, written beside it and renamed over it. It has
// no name while it is written where the file system allows that; a name it
// was given is removed again unless it was renamed over the target.
class TTemporaryFile {
public:
    TTemporaryFile(const std::string& target, const std::string& fileName)
        : fFileName(fileName), fTarget(target) {}
    ~TTemporaryFile() {
        // The name goes while the lock is held, so that it is never taken for
        // a leftover and removed under a new writer.
        if (fOwnsPath)
            ::unlink(fPath.c_str());
        if (fHandle >= 0)
            ::close(fHandle);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    // False when the file system has no files without a name.
    bool OpenUnnamed(const TFileSystemCalls& calls);
    void CreateNamed();
    void WriteAll(const void* data, size_t size);
    void TakeAttributesOf(const struct stat& original);
    void Sync();
    // Gives the file without a name a temporary one; false when the file
    // system refuses the link.
    bool LinkIn(const TFileSystemCalls& calls);
    void RenameOverTarget();

private:
    // Tries temporary names in turn, removing leftovers, until place puts the
    // file under one. place returns 0, or the errno: EEXIST when the name is
    // taken. Returns the last errno, 0 once the file has a name.
    int TakeFreeName(const std::function<int(const std::string&)>& place);
    [[noreturn]] void Fail(const char* action, int error) const {
        RaiseFileError(action, fFileName, error);
    }

    std::string fFileName;
    std::string fTarget;
    std::string fPath;
    int fHandle = -1;
    bool fOwnsPath = false;
};

bool TTemporaryFile::OpenUnnamed(const TFileSystemCalls& calls) {
    fHandle = calls.OpenUnnamedFile(FolderToOpen(fTarget).c_str());
    if (fHandle < 0)
        return false;
    // Nobody else can reach a file without a name, so the lock is free.
    ::flock(fHandle, LOCK_EX);
    return true;
}

void TTemporaryFile::CreateNamed() {
    const int error = TakeFreeName([this](const std::string& path) {
        // 0666 lets the umask decide for a file that did not exist before.
        const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle < 0)
            return errno;
        if (HoldNewlyNamed(handle)) {
            fHandle = handle;
            return 0;
        }
        ::close(handle);
        return EEXIST;
    });
    if (error != 0)
        Fail("create", error);
}

bool TTemporaryFile::LinkIn(const TFileSystemCalls& calls) {
    const std::string self = "/proc/self/fd/" + std::to_string(fHandle);
    return TakeFreeName([&](const std::string& path) {
               return calls.HardLink(self.c_str(), path.c_str()) == 0 ? 0 : errno;
           }) == 0;
}

int TTemporaryFile::TakeFreeName(const std::function<int(const std::string&)>& place) {
    int slot = 0;
    for (int attempt = 0; attempt < MaxTemporaryNameTries; ++attempt) {
        const std::string path = TemporaryName(fTarget, slot);
        const int error = place(path);
        if (error == 0) {
            fPath = path;
            fOwnsPath = true;
            return 0;
        }
        if (error != EEXIST)
            return error;
        // The name of a running writer is passed over; a leftover's is reused.
        if (!RemoveLeftover(path))
            ++slot;
    }
    return EEXIST;
}

void TTemporaryFile::WriteAll(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fHandle, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("write", errno);
        if (n == 0)
            Fail("write", ENOSPC);
        done += static_cast<size_t>(n);
    }
}

void TTemporaryFile::TakeAttributesOf(const struct stat& original) {
    // Only a privileged process may give a file to another owner; for others
    // the file already belongs to them, so a refusal changes nothing.
    if (::fchown(fHandle, original.st_uid, original.st_gid) != 0 && errno != EPERM)
        Fail("write", errno);
    if (::fchmod(fHandle, original.st_mode & 07777) != 0)
        Fail("write", errno);
}

void TTemporaryFile::Sync() {
    if (::fsync(fHandle) != 0)
        Fail("write", errno);
}

void TTemporaryFile::RenameOverTarget() {
    if (::rename(fPath.c_str(), fTarget.c_str()) != 0)
        Fail("replace", errno);
    fOwnsPath = false;
}

// Makes a rename in the folder of path durable; returns the errno of a
// failure, or 0. File systems that cannot sync a folder say EINVAL.
int SyncFolderOf(const std::string& path, const TFileSystemCalls& calls) {
    const int handle = ::open(FolderToOpen(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    const int result = calls.SyncFolder(handle);
    const int error = errno;
    ::close(handle);
    return result != 0 && error != EINVAL ? error : 0;
}

[[noreturn]] void RaiseFolderNotSynced(const std::string& fileName, int error) {
    throw EFolderNotSynced("The file \"" + fileName +
                           "\" was replaced, but its folder could not be synced, so a crash may "
                           "still bring the old content back. " +
                           std::strerror(error));
}

// What becomes the content of the target: the bytes, and the permission bits
// and owner of the file they replace, if there is one.
struct TNewContent {
    const void* Data;
    size_t Size;
    const struct stat* Attributes;
};

void Fill(TTemporaryFile& file, const TNewContent& content) {
    file.WriteAll(content.Data, content.Size);
    if (content.Attributes)
        file.TakeAttributesOf(*content.Attributes);
    file.Sync();
}

void ReplaceTarget(const std::string& target, const std::string& fileName,
                   const TNewContent& content, const TFileSystemCalls& calls) {
    {
        TTemporaryFile unnamed(target, fileName);
        if (unnamed.OpenUnnamed(calls)) {
            Fill(unnamed, content);
            if (unnamed.LinkIn(calls)) {
                unnamed.RenameOverTarget();
                return;
            }
        }
    }
    TTemporaryFile named(target, fileName);
    named.CreateNamed();
    Fill(named, content);
    named.RenameOverTarget();
}

// A file the user made read-only is not replaced behind their back.
void RefuseReadOnly(const std::string& target, const std::string& fileName) {
    if (::access(target.c_str(), F_OK) == 0 &&
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        RaiseFileError("write", fileName, errno);
}

// How the old content was kept for this write.
enum class TBackupKind { None, Linked, MovedAside };

TBackupKind MakeBackup(const std::string& fileName, const std::string& backupName,
                       const TFileSystemCalls& calls) {
    // Only a file's content is kept: a folder is never moved aside.
    struct stat info {};
    if (backupName.empty() || ::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return TBackupKind::None;
    if (calls.HardLink(fileName.c_str(), backupName.c_str()) == 0)
        return TBackupKind::Linked;
    // An existing backup is kept, whatever it holds.
    if (errno == EEXIST)
        return TBackupKind::None;
    return RenameNoReplace(fileName, backupName) ? TBackupKind::MovedAside : TBackupKind::None;
}

void TakeBackBackup(TBackupKind backup, const std::string& fileName,
                    const std::string& backupName) {
    if (backup == TBackupKind::Linked)
        ::unlink(backupName.c_str());
    else if (backup == TBackupKind::MovedAside)
        RenameNoReplace(backupName, fileName);
}

int OpenUnnamedFile(const char* folder) {
    return ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

int HardLinkFollowing(const char* from, const char* to) {
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

} // namespace

const TFileSystemCalls SystemFileCalls{OpenUnnamedFile, HardLinkFollowing, ::fsync};

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system does not know the flag: a new link fails when the target
    // exists, and the old name goes only once the new one is there.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    if (::unlink(from.c_str()) == 0)
        return true;
    ::unlink(to.c_str());
    return false;
}

void SafeWriteFile(const std::string& fileName, const void* data, size_t size,
                   const std::string& backupName, const TFileSystemCalls& calls) {
    const TBackupKind backup = MakeBackup(fileName, backupName, calls);
    std::string target;
    try {
        target = ResolveLinks(fileName);
        // A file moved aside lends its permission bits and owner to the new one.
        struct stat original {};
        const bool hasOriginal =
            ::stat((backup == TBackupKind::MovedAside ? backupName : target).c_str(), &original) ==
            0;
        // With its old content kept as a backup, a read-only file is replaced.
        if (backup == TBackupKind::None)
            RefuseReadOnly(target, fileName);
        ReplaceTarget(target, fileName, {data, size, hasOriginal ? &original : nullptr}, calls);
    } catch (...) {
        TakeBackBackup(backup, fileName, backupName);
        throw;
    }
    int error = SyncFolderOf(target, calls);
    // A link's target may live in another folder than the backup beside it.
    if (error == 0 && backup != TBackupKind::None && FolderOf(backupName) != FolderOf(target))
        error = SyncFolderOf(backupName, calls);
    if (error != 0)
        RaiseFolderNotSynced(fileName, error);
}

// The processors this process may run on: a container, taskset or a cluster's
// job slot can allow fewer than the machine has.
uint32_t ProcessorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}
