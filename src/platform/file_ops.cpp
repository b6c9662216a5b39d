// File operations: file errors, whole reads and writes, sizes and extensions, renames
// that never overwrite, and safe replacement.
#include "file_ops.h"

#include "exception.h"
#include "file_attributes.h"
#include "stream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int MaxLinkDepth = 40;
// Temporary names tried before giving up.
constexpr int MaxTemporaryNameTries = 100;

// The folder part of a path including its last "/", or "" for a bare name.
std::string FolderOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

std::string ReadLink(const std::string& Path, const std::string& FileName) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(Path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            RaiseFileError("resolve", FileName, errno);
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The path whose content a write through fileName replaces: the final target
// of a chain of symbolic links, which need not exist yet.
std::string ResolveLinks(const std::string& FileName) {
    std::string path = FileName;
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        const std::string target = ReadLink(path, FileName);
        path = target.starts_with('/') ? target : FolderOf(path) + target;
    }
    RaiseFileError("resolve", FileName, ELOOP);
}

// The folder to open for a path's folder entries.
std::string FolderToOpen(const std::string& Path) {
    return FolderOf(Path).empty() ? "." : FolderOf(Path);
}

// A name cut to at most Size bytes, never inside a UTF-8 character, followed
// by a fingerprint of the whole name so that two long names sharing their
// beginning still differ.
std::string ShortenedName(const std::string& Name, size_t Size) {
    uint64_t fingerprint = 14695981039346656037ull;
    for (const char c : Name)
        fingerprint = (fingerprint ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    char suffix[18];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(fingerprint));
    size_t keep = Size - (sizeof suffix - 1);
    while (keep > 0 && (static_cast<uint8_t>(Name[keep]) & 0xC0) == 0x80)
        --keep;
    return Name.substr(0, keep) + suffix;
}

// Temporary name number slot of a target: hidden, beside it. A name too long
// for the file system with the additions is shortened, the same way every
// time, so that the next run still finds a leftover under it.
std::string TemporaryName(const std::string& Target, int Slot) {
    const std::string folder = FolderOf(Target);
    const std::string ending = ".tindrel-" + std::to_string(Slot);
    std::string name = Target.substr(folder.size());
    if (1 + name.size() + ending.size() > NAME_MAX)
        name = ShortenedName(name, NAME_MAX - 1 - ending.size());
    return folder + "." + name + ending;
}

// A writer holds an exclusive lock on its temporary file from before the file
// has a name until the name is gone. The kernel drops the lock when the
// process dies, so a temporary file that nobody holds is a leftover.
//
// Takes the lock on a file just created under a temporary name; false when a
// writer clearing leftovers got to it first. Where the file system has no
// locks, nobody can clear leftovers either.
bool HoldNewlyNamed(int Handle) {
    if (::flock(Handle, LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    struct stat info {};
    return ::fstat(Handle, &info) == 0 && info.st_nlink > 0;
}

// Removes the temporary file at path when it is a leftover. True when the
// name is free now; false when a writer holds it or it is no plain file.
bool RemoveLeftover(const std::string& Path) {
    const int handle = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return errno == ENOENT;
    // Only the lock holder removes the name, and only while it names the file held.
    struct stat held {};
    struct stat named {};
    const bool leftover = ::flock(handle, LOCK_EX | LOCK_NB) == 0 && ::fstat(handle, &held) == 0 &&
                          S_ISREG(held.st_mode) && ::lstat(Path.c_str(), &named) == 0 &&
                          held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    const bool removed = leftover && ::unlink(Path.c_str()) == 0;
    ::close(handle);
    return removed;
}

// The new content of a target, written beside it and renamed over it. It has
// no name while it is written where the file system allows that; a name it
// was given is removed again unless it was renamed over the target.
class TTemporaryFile {
public:
    TTemporaryFile(const std::string& Target, const std::string& FileName)
        : FFileName(FileName), FTarget(Target) {}
    ~TTemporaryFile() {
        // The name goes while the lock is held, so that it is never taken for
        // a leftover and removed under a new writer.
        if (FOwnsPath)
            ::unlink(FPath.c_str());
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    // False when the file system has no files without a name.
    bool OpenUnnamed(const TFileSystemCalls& Calls);
    void CreateNamed();
    void WriteAll(const void* Data, size_t Size);
    void TakeOwnerOf(const struct stat& Original);
    // Returns the warnings about attributes that could not be copied.
    std::string TakeAttributesOf(const std::string& Original);
    void TakeMode(mode_t Mode);
    void TakeTimes(const TFileTimes& Times);
    void Sync();
    // Gives the file without a name a temporary one; false when the file
    // system refuses the link.
    bool LinkIn(const TFileSystemCalls& Calls);
    void RenameOverTarget();

private:
    // Tries temporary names in turn, removing leftovers, until place puts the
    // file under one. place returns 0, or the errno: EEXIST when the name is
    // taken. Returns the last errno, 0 once the file has a name.
    int TakeFreeName(const std::function<int(const std::string&)>& Place);
    [[noreturn]] void Fail(const char* Action, int Error) const {
        RaiseFileError(Action, FFileName, Error);
    }

    std::string FFileName;
    std::string FTarget;
    std::string FPath;
    int FHandle = -1;
    bool FOwnsPath = false;
};

bool TTemporaryFile::OpenUnnamed(const TFileSystemCalls& Calls) {
    FHandle = Calls.OpenUnnamedFile(FolderToOpen(FTarget).c_str());
    if (FHandle < 0)
        return false;
    // Nobody else can reach a file without a name, so the lock is free.
    ::flock(FHandle, LOCK_EX);
    return true;
}

void TTemporaryFile::CreateNamed() {
    const int error = TakeFreeName([this](const std::string& Path) {
        // 0666 lets the umask decide for a file that did not exist before.
        const int handle = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle < 0)
            return errno;
        if (HoldNewlyNamed(handle)) {
            FHandle = handle;
            return 0;
        }
        ::close(handle);
        return EEXIST;
    });
    if (error != 0)
        Fail("create", error);
}

bool TTemporaryFile::LinkIn(const TFileSystemCalls& Calls) {
    const std::string self = "/proc/self/fd/" + std::to_string(FHandle);
    return TakeFreeName([&](const std::string& Path) {
               return Calls.HardLink(self.c_str(), Path.c_str()) == 0 ? 0 : errno;
           }) == 0;
}

int TTemporaryFile::TakeFreeName(const std::function<int(const std::string&)>& Place) {
    int slot = 0;
    for (int attempt = 0; attempt < MaxTemporaryNameTries; ++attempt) {
        const std::string path = TemporaryName(FTarget, slot);
        const int error = Place(path);
        if (error == 0) {
            FPath = path;
            FOwnsPath = true;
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

void TTemporaryFile::WriteAll(const void* Data, size_t Size) {
    if (const int error = WriteFully(FHandle, Data, Size); error != 0)
        Fail("write", error);
}

void TTemporaryFile::TakeOwnerOf(const struct stat& Original) {
    if (::fchown(FHandle, Original.st_uid, Original.st_gid) == 0)
        return;
    const int error = errno;
    // Only a privileged process may give a file away, or to a group it is not
    // in; a refusal is harmless where the new file has that owner and group
    // already (the process's own file, a file system with one owner for all).
    struct stat own {};
    if (::fstat(FHandle, &own) != 0 || own.st_uid != Original.st_uid ||
        own.st_gid != Original.st_gid)
        Fail("keep the owner and group of", error);
}

std::string TTemporaryFile::TakeAttributesOf(const std::string& Original) {
    return CopyExtendedAttributes(Original, FHandle);
}

void TTemporaryFile::TakeMode(mode_t Mode) {
    if (::fchmod(FHandle, Mode & 07777) != 0)
        Fail("write", errno);
}

void TTemporaryFile::TakeTimes(const TFileTimes& Times) {
    const struct timespec times[2] = {Times.Access, Times.Modification};
    if (::futimens(FHandle, times) != 0)
        Fail("write", errno);
}

void TTemporaryFile::Sync() {
    if (::fsync(FHandle) != 0)
        Fail("write", errno);
}

void TTemporaryFile::RenameOverTarget() {
    if (::rename(FPath.c_str(), FTarget.c_str()) != 0)
        Fail("replace", errno);
    FOwnsPath = false;
}

// Makes a rename in the folder of path durable; returns the errno of a
// failure, or 0. File systems that cannot sync a folder say EINVAL.
int SyncFolderOf(const std::string& Path, const TFileSystemCalls& Calls) {
    const int handle = ::open(FolderToOpen(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno;
    const int result = Calls.SyncFolder(handle);
    const int error = errno;
    ::close(handle);
    return result != 0 && error != EINVAL ? error : 0;
}

// Warnings about the replacement come after the reason.
[[noreturn]] void RaiseFolderNotSynced(const std::string& FileName, int Error,
                                       const std::string& Warnings) {
    throw EFolderNotSynced("The file \"" + FileName +
                           "\" was replaced, but its folder could not be synced, so a crash may "
                           "still bring the old content back. " +
                           std::strerror(Error) + (Warnings.empty() ? "" : ". " + Warnings));
}

// What becomes the content of the target: the bytes, the owner, group and
// extended attributes of the original, the permission bits asked for (a new
// file's otherwise), and the times asked for.
struct TNewContent {
    const void* Data;
    size_t Size;
    const struct stat* Owner;
    const std::string* AttributesOf;
    std::optional<mode_t> Mode;
    const TFileTimes* Times;
};

// Returns the warnings about attributes that could not be copied.
std::string Fill(TTemporaryFile& File, const TNewContent& Content) {
    File.WriteAll(Content.Data, Content.Size);
    // The owner first: changing it may clear set-user-ID bits and file
    // capabilities. The access control list before the permission bits,
    // which then set its mask as the original's group bits do.
    if (Content.Owner)
        File.TakeOwnerOf(*Content.Owner);
    std::string warnings;
    if (Content.AttributesOf)
        warnings = File.TakeAttributesOf(*Content.AttributesOf);
    if (Content.Mode)
        File.TakeMode(*Content.Mode);
    if (Content.Times)
        File.TakeTimes(*Content.Times);
    File.Sync();
    return warnings;
}

// The new content of the target, complete, synced and under a temporary
// name beside it, ready to be renamed over the target.
std::unique_ptr<TTemporaryFile> PrepareReplacement(const std::string& Target,
                                                   const std::string& FileName,
                                                   const TNewContent& Content,
                                                   const TFileSystemCalls& Calls,
                                                   std::string& Warnings) {
    auto unnamed = std::make_unique<TTemporaryFile>(Target, FileName);
    if (unnamed->OpenUnnamed(Calls)) {
        Warnings = Fill(*unnamed, Content);
        if (unnamed->LinkIn(Calls))
            return unnamed;
    }
    unnamed.reset();
    auto named = std::make_unique<TTemporaryFile>(Target, FileName);
    named->CreateNamed();
    Warnings = Fill(*named, Content);
    return named;
}

// A file the user made read-only is not replaced behind their back.
void RefuseReadOnly(const std::string& Target, const std::string& FileName) {
    if (::access(Target.c_str(), F_OK) == 0 &&
        ::faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0)
        RaiseFileError("write", FileName, errno);
}

// How the old content was kept for this write.
enum class TBackupKind { bkNone, bkLinked, bkMovedAside };

TBackupKind MakeBackup(const std::string& FileName, const std::string& BackupName,
                       const TFileSystemCalls& Calls) {
    // Only a file's content is kept: a folder is never moved aside.
    struct stat info {};
    if (BackupName.empty() || ::stat(FileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return TBackupKind::bkNone;
    if (Calls.HardLink(FileName.c_str(), BackupName.c_str()) == 0)
        return TBackupKind::bkLinked;
    if (errno != EEXIST && RenameNoReplace(FileName, BackupName))
        return TBackupKind::bkMovedAside;
    const int error = errno;
    if (error != EEXIST)
        RaiseFileError("back up", FileName, error);
    // An existing backup is kept, whatever it holds; a name taken by anything
    // but a file would leave the picture with no backup at all.
    struct stat taken {};
    if (::lstat(BackupName.c_str(), &taken) != 0 || !S_ISREG(taken.st_mode))
        throw EFileError(CannotUseFileText("back up", FileName) + ". \"" + BackupName +
                         "\" exists and is not a file.");
    return TBackupKind::bkNone;
}

void TakeBackBackup(TBackupKind Backup, const std::string& FileName,
                    const std::string& BackupName) {
    if (Backup == TBackupKind::bkLinked)
        ::unlink(BackupName.c_str());
    else if (Backup == TBackupKind::bkMovedAside)
        RenameNoReplace(BackupName, FileName);
}

int OpenUnnamedFile(const char* Folder) {
    return ::open(Folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

int HardLinkFollowing(const char* From, const char* To) {
    return ::linkat(AT_FDCWD, From, AT_FDCWD, To, AT_SYMLINK_FOLLOW);
}

} // namespace

const TFileSystemCalls SystemFileCalls{OpenUnnamedFile, HardLinkFollowing, ::fsync};

std::string CannotUseFileText(const std::string& Action, const std::string& FileName) {
    return "Cannot " + Action + " file \"" + FileName + "\"";
}

void RaiseFileError(const std::string& Action, const std::string& FileName, int Error) {
    throw EFileError(CannotUseFileText(Action, FileName) + ". " + std::strerror(Error));
}

TDescriptor::~TDescriptor() {
    if (FHandle >= 0)
        ::close(FHandle);
}

namespace {

// Calls read or write for the bytes left until all are done, going on after
// a signal. Returns the count done, short once a call moved nothing, or -1
// with errno set.
template <class TByte, class TCall>
int64_t TransferFully(TCall Call, int Handle, TByte* Bytes, size_t Size) {
    size_t done = 0;
    while (done < Size) {
        const ssize_t n = Call(Handle, Bytes + done, Size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

} // namespace

int64_t ReadFully(int Handle, void* Buffer, size_t Size) {
    return TransferFully(::read, Handle, static_cast<uint8_t*>(Buffer), Size);
}

int WriteFully(int Handle, const void* Data, size_t Size) {
    const int64_t done = TransferFully(::write, Handle, static_cast<const uint8_t*>(Data), Size);
    if (done < 0)
        return errno;
    return static_cast<size_t>(done) < Size ? ENOSPC : 0;
}

std::string_view FileExtension(std::string_view Path) {
    const size_t dot = Path.rfind('.');
    const size_t slash = Path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return Path.substr(dot);
}

bool RenameNoReplace(const std::string& From, const std::string& To) {
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system does not know the flag: a new link fails when the target
    // exists, and the old name goes only once the new one is there.
    if (::link(From.c_str(), To.c_str()) != 0)
        return false;
    if (::unlink(From.c_str()) == 0)
        return true;
    ::unlink(To.c_str());
    return false;
}

int64_t FileSizeOf(const std::string& FileName) {
    struct stat info {};
    if (::stat(FileName.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return 0;
    // Only a regular file has a size here.
    if (info.st_mode != 0 && !S_ISREG(info.st_mode))
        return 0;
    TFileStream file(FileName, TFileMode::fmOpenRead);
    return file.Size();
}

bool IsReadOnlyFile(const std::string& FileName) {
    struct stat info {};
    if (::stat(FileName.c_str(), &info) != 0)
        return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    if (::faccessat(AT_FDCWD, FileName.c_str(), W_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

std::optional<TFileTimes> FileTimesOf(const std::string& FileName) {
    struct stat info {};
    if (::stat(FileName.c_str(), &info) != 0)
        return std::nullopt;
    return TFileTimes{info.st_atim, info.st_mtim};
}

namespace {

// Other names of the file, which go on naming the old content. A backup
// that is already a second name of the file (a run killed before its
// rename) is meant to keep it.
std::string OtherHardLinksWarning(const struct stat& Original, const std::string& BackupName) {
    struct stat backup {};
    const bool backupIsOriginal =
        !BackupName.empty() && ::lstat(BackupName.c_str(), &backup) == 0 &&
        backup.st_dev == Original.st_dev && backup.st_ino == Original.st_ino;
    const int64_t others = int64_t(Original.st_nlink) - 1 - (backupIsOriginal ? 1 : 0);
    if (!S_ISREG(Original.st_mode) || others < 1)
        return {};
    return "It has " + std::to_string(others) +
           (others == 1 ? " other hard link, which keeps" : " other hard links, which keep") +
           " the old content.";
}

std::string JoinedSentences(const std::string& First, const std::string& Second) {
    return First.empty() || Second.empty() ? First + Second : First + " " + Second;
}

} // namespace

std::string SafeWriteFile(const std::string& FileName, const void* Data, size_t Size,
                          const std::string& BackupName, const TFileSystemCalls& Calls,
                          const TFileTimes* Times) {
    const std::string target = ResolveLinks(FileName);
    struct stat original {};
    const bool hasOriginal = ::stat(target.c_str(), &original) == 0;
    const std::string linksWarning =
        hasOriginal ? OtherHardLinksWarning(original, BackupName) : std::string();
    std::string warnings;
    // Everything that can fail on the new content fails before a backup exists.
    const std::unique_ptr<TTemporaryFile> replacement = PrepareReplacement(
        target, FileName,
        {Data, Size, hasOriginal ? &original : nullptr, hasOriginal ? &target : nullptr,
         hasOriginal ? std::optional(original.st_mode) : std::nullopt, Times},
        Calls, warnings);
    const TBackupKind backup = MakeBackup(FileName, BackupName, Calls);
    try {
        // With its old content kept as a backup, a read-only file is replaced.
        if (backup == TBackupKind::bkNone)
            RefuseReadOnly(target, FileName);
        replacement->RenameOverTarget();
    } catch (...) {
        TakeBackBackup(backup, FileName, BackupName);
        throw;
    }
    warnings = JoinedSentences(warnings, linksWarning);
    int error = SyncFolderOf(target, Calls);
    // A link's target may live in another folder than the backup beside it.
    if (error == 0 && backup != TBackupKind::bkNone && FolderOf(BackupName) != FolderOf(target))
        error = SyncFolderOf(BackupName, Calls);
    if (error != 0)
        RaiseFolderNotSynced(FileName, error, warnings);
    return warnings;
}

int WriteFullyWithoutBrokenPipeSignal(int Handle, const void* Data, size_t Size) {
    // SIGPIPE blocked goes to this thread only, and is taken back if the write raised it.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    const int error = WriteFully(Handle, Data, Size);
    if (error == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        const struct timespec none {};
        while (::sigtimedwait(&brokenPipe, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

std::string OutputRefusal(const std::string& FileName) {
    struct stat info {};
    if (::stat(FileName.c_str(), &info) != 0)
        return "";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    return S_ISBLK(info.st_mode) ? "a block device" : "";
}

namespace {

bool IsStreamKind(mode_t Mode) {
    return S_ISFIFO(Mode) || S_ISCHR(Mode) || S_ISSOCK(Mode);
}

} // namespace

bool IsStreamOutput(const std::string& FileName) {
    struct stat info {};
    return ::stat(FileName.c_str(), &info) == 0 && IsStreamKind(info.st_mode);
}

void WriteIntoStream(const std::string& FileName, const void* Data, size_t Size) {
    // No terminal named here becomes the process's controlling terminal.
    const TDescriptor stream(::open(FileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (stream.Handle() < 0)
        RaiseFileError("write", FileName, errno);
    struct stat info {};
    if (::fstat(stream.Handle(), &info) != 0)
        RaiseFileError("write", FileName, errno);
    // A regular file put in its place meanwhile would be written over without safety.
    if (!IsStreamKind(info.st_mode))
        throw EFileError(CannotUseFileText("write", FileName) +
                         ": it is no longer a pipe or device.");
    if (const int error = WriteFullyWithoutBrokenPipeSignal(stream.Handle(), Data, Size);
        error != 0)
        RaiseFileError("write", FileName, error);
}

void WriteOutputFile(const std::string& FileName, const void* Data, size_t Size, uint32_t Mode,
                     const TFileSystemCalls& Calls, const TFileTimes* Times, bool Named) {
    if (const std::string refusal = OutputRefusal(FileName); !refusal.empty())
        throw EFileError(CannotUseFileText("write", FileName) + ": it is " + refusal + ".");
    if (Named && IsStreamOutput(FileName)) {
        WriteIntoStream(FileName, Data, Size);
        return;
    }
    const std::string target = Named ? ResolveLinks(FileName) : FileName;
    const std::string folder = FolderToOpen(target);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        RaiseFileError("create", FileName, error.value());
    // Set-ID bits on a file written by this process would lend it this process's rights.
    std::string unused;
    PrepareReplacement(target, FileName, {Data, Size, nullptr, nullptr, mode_t(Mode & 0777), Times},
                       Calls, unused)
        ->RenameOverTarget();
    if (const int syncError = SyncFolderOf(target, Calls); syncError != 0)
        RaiseFolderNotSynced(FileName, syncError, {});
}

namespace {

[[noreturn]] void RaiseNotRegular(const std::string& FileName) {
    throw EFileError(CannotUseFileText("open", FileName) + ": not a regular file.");
}

} // namespace

int OpenRegularFile(const std::string& FileName, bool KeepAccessTime) {
    // Opening a device may act on it, and a socket cannot be opened at all:
    // what is no regular file is refused before it is opened.
    struct stat info {};
    if (::stat(FileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        RaiseNotRegular(FileName);
    // Not blocking on a pipe or device put in the file's place meanwhile.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    int handle = ::open(FileName.c_str(), flags | (KeepAccessTime ? O_NOATIME : 0));
    // Only the file's owner or a privileged process may leave the time as it is.
    if (handle < 0 && KeepAccessTime && errno == EPERM)
        handle = ::open(FileName.c_str(), flags);
    if (handle < 0)
        RaiseFileError("open", FileName, errno);
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        RaiseNotRegular(FileName);
    }
    // A regular file never blocks; reads then behave as they always do.
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

TFileContent ReadWholeFile(const std::string& FileName) {
    const TDescriptor file(OpenRegularFile(FileName, true));
    struct stat info {};
    if (::fstat(file.Handle(), &info) != 0)
        RaiseFileError("read", FileName, errno);
    TFileContent content;
    content.Mode = info.st_mode & 07777;
    // The size is a hint: the file is read to its end, however long it is then.
    constexpr size_t Slice = size_t{1} << 16;
    size_t length = 0;
    content.Bytes.resize(size_t(std::max<off_t>(info.st_size, 0)) + Slice);
    for (;;) {
        const size_t room = content.Bytes.size() - length;
        const int64_t n = ReadFully(file.Handle(), content.Bytes.data() + length, room);
        if (n < 0)
            RaiseFileError("read", FileName, errno);
        length += size_t(n);
        // Short only at the end of the file.
        if (size_t(n) < room)
            break;
        content.Bytes.resize(length + Slice);
    }
    content.Bytes.resize(length);
    content.Bytes.shrink_to_fit();
    return content;
}

namespace {

// Attempts at locking a file whose name was taken over by another file
// between the open and the lock, before the last one is taken as it is.
constexpr int MaxLockTries = 10;

// Whether the name still holds the open file.
bool NamesOpenFile(const std::string& FileName, int Handle) {
    struct stat named {};
    struct stat held {};
    return ::stat(FileName.c_str(), &named) == 0 && ::fstat(Handle, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

} // namespace

TFileLock::TFileLock(const std::string& FileName) {
    for (int attempt = 1;; ++attempt) {
        FHandle = OpenRegularFile(FileName);
        if (::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
            // Without locks on this file system, runs cannot keep out of each other's way.
            FBusy = errno == EWOULDBLOCK;
            return;
        }
        // Another run may have replaced the file between the open and the
        // lock: its lock was on the file that the name held before.
        if (NamesOpenFile(FileName, FHandle) || attempt == MaxLockTries)
            return;
        ::close(FHandle);
    }
}

TFileLock::~TFileLock() {
    ::close(FHandle);
}
