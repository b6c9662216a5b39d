#pragma once

// File operations of the platform layer.

#include "exception.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file was replaced, but its folder could not be synced, so the rename
// may not survive a crash yet. The message names the file and the reason.
class EFolderNotSynced : public EFileError {
public:
    using EFileError::EFileError;
};

// "Cannot ACTION file "NAME"": how every message about a file that could not
// be used begins.
std::string CannotUseFileText(const std::string& Action, const std::string& FileName);
// Raises EFileError with that beginning and the system's reason for the error number.
[[noreturn]] void RaiseFileError(const std::string& Action, const std::string& FileName, int Error);

// An open file descriptor, closed when the object goes; -1 holds none.
class TDescriptor {
public:
    explicit TDescriptor(int Handle) : FHandle(Handle) {}
    ~TDescriptor();
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Handle() const { return FHandle; }

private:
    int FHandle;
};

// Reads until the buffer is full or the file ends, going on after a signal.
// Returns the count read, short only at the end, or -1 with errno set.
int64_t ReadFully(int Handle, void* Buffer, size_t Size);
// Writes every byte, going on after a signal. Returns 0, or the error number
// of the failure: ENOSPC when the file takes no more.
int WriteFully(int Handle, const void* Data, size_t Size);

// The extension of the path's last name: the text from its last "." on, the
// dot included; empty when that name has no dot.
std::string_view FileExtension(std::string_view Path);

// Size in bytes of a file; 0 when there is no file of that name (a folder is
// not a file). A file that exists but cannot be opened raises EFileError.
int64_t FileSizeOf(const std::string& FileName);

// Whether the file was made read-only for this process: it may not write it
// (its mode, its access control list, a read-only file system) or, where it
// may write any file (root), no one has a write bit. A name that cannot be
// looked up is not read-only; using it fails with the reason.
bool IsReadOnlyFile(const std::string& FileName);

// Renames a file within the file system without ever replacing an existing
// target. Returns false, having changed nothing, when the rename fails (the
// target exists, the source is missing, no permission).
bool RenameNoReplace(const std::string& From, const std::string& To);

// The calls whose support differs between file systems; tests hand in
// refusing ones to reach the fallbacks and the failures. Each returns -1 and
// sets errno when it fails.
struct TFileSystemCalls {
    // Opens a new file without a name in the folder, for writing (O_TMPFILE).
    int (*OpenUnnamedFile)(const char* Folder);
    // Makes a hard link to the file that from names, following symbolic links.
    int (*HardLink)(const char* From, const char* To);
    // Writes the entries of an open folder to the disk (fsync).
    int (*SyncFolder)(int Handle);
};
extern const TFileSystemCalls SystemFileCalls;

// The access and modification times of a file.
struct TFileTimes {
    struct timespec Access;
    struct timespec Modification;
};
// The file's times; nothing when it cannot be read.
std::optional<TFileTimes> FileTimesOf(const std::string& FileName);

// Writes the bytes as the whole new content of the file, so that the name
// holds either the old content or the complete new one, whatever fails and
// even when the process is killed: the bytes go to a file beside it, without
// a name while it is written where the file system allows, which is given
// the original's owner and group, extended attributes, access control list
// and permission bits, synced, and only then renamed over the name. A
// symbolic link keeps pointing at its target, which is replaced. Raises
// EFileError naming the file and the system's reason; a failed write leaves
// the file as it was, with no temporary file and no backup made by the call.
// An owner or group that this process may not give the new file fails the
// write. Once the name holds the new content, the folder is synced so that
// the rename lasts; when that fails, EFolderNotSynced says so: the file was
// replaced, but a crash may still bring the old content back.
//
// Returns what the user should know about a replacement that was made, one
// sentence each, or nothing: an extended attribute that could not be copied,
// and other hard links of the file, which keep the old content.
//
// With a backup name, the old content is kept under that name as a hard link
// of the file, made once the new content is ready, so that the name is never
// missing. An existing backup is never replaced: the file is then replaced
// without a new one. Where the file system has no hard links, the file is
// moved to the backup name just before the new content takes its place.
//
// A backup name taken by anything but a regular file, or a backup that cannot
// be made, fails the write before anything changes.
//
// Given Times, the new content gets them; a backup keeps the original's times
// either way.
//
// Temporary names are ".NAME.tindrel-N" beside the file, shortened with a
// fingerprint of the name where that would be too long. One left by a killed
// process is removed by the next write of the same file.
std::string SafeWriteFile(const std::string& FileName, const void* Data, size_t Size,
                          const std::string& BackupName = {},
                          const TFileSystemCalls& Calls = SystemFileCalls,
                          const TFileTimes* Times = nullptr);

// Writes every byte as WriteFully does, but a reader that has gone away
// fails the write with EPIPE instead of ending the process by SIGPIPE.
int WriteFullyWithoutBrokenPipeSignal(int Handle, const void* Data, size_t Size);

// Why the path, its symbolic links followed, can take no output: "a folder"
// or "a block device"; empty when it can.
std::string OutputRefusal(const std::string& FileName);

// Whether the path, its symbolic links followed, names a pipe, a character
// device or a socket. An output there is written into as it stands, as cp
// and shells do: it has no content to keep safe and no name to replace.
bool IsStreamOutput(const std::string& FileName);

// Writes the bytes into the pipe, character device or socket that the name
// holds: no temporary file, no rename, no backup. A pipe waits for its
// reader. Raises EFileError naming the file and the reason, also when the
// reader has gone away.
void WriteIntoStream(const std::string& FileName, const void* Data, size_t Size);

// Writes the bytes as the whole content of an output file, safely as
// SafeWriteFile does, with the read, write and execute bits of Mode (never
// its set-ID or sticky bits) and, given Times, those times. Missing folders of the path are made.
// A read-only file is replaced, and no backup is kept; a folder or a block
// device is refused. A name the user gave (Named) is treated as cp treats
// it: a pipe, character device or socket is written into (WriteIntoStream),
// and a symbolic link keeps pointing at its target, which is replaced. A name
// the program placed inside an output folder is itself replaced, even a
// link, so that nothing outside that folder is ever written.
// Raises EFileError naming the file and the reason, or EFolderNotSynced.
void WriteOutputFile(const std::string& FileName, const void* Data, size_t Size, uint32_t Mode,
                     const TFileSystemCalls& Calls = SystemFileCalls,
                     const TFileTimes* Times = nullptr, bool Named = false);

// Opens a regular file for reading, following symbolic links, without ever
// waiting on a pipe or device of that name. With KeepAccessTime, reading it
// leaves its access time as it was where the system allows (the process owns
// the file or is privileged). Raises EFileError naming the file and the
// system's reason, or "not a regular file" for a folder, pipe, socket or
// device. The caller closes the handle.
int OpenRegularFile(const std::string& FileName, bool KeepAccessTime = false);

// A regular file's bytes and permission bits.
struct TFileContent {
    std::vector<uint8_t> Bytes;
    uint32_t Mode = 0;
};
// Reads the whole regular file, to its end, as OpenRegularFile opens it,
// keeping its access time where the system allows.
TFileContent ReadWholeFile(const std::string& FileName);

// An advisory lock (flock) on a file while this process works on it, so that
// two runs never compress one file at the same time. The lock is held on the
// file that the name holds, from before it is read until its replacement
// has taken the name; it goes with the object, or with the process.
class TFileLock {
public:
    // Locks the file that FileName names, unless another process holds it:
    // then Busy. Where the file system has no locks, the file counts as
    // locked. Raises EFileError as OpenRegularFile does.
    explicit TFileLock(const std::string& FileName);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Busy() const { return FBusy; }

private:
    int FHandle = -1;
    bool FBusy = false;
};
