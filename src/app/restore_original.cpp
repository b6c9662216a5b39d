// Restoring a picture from its backup.
#include "restore_original.h"

#include "exception.h"
#include "file_ops.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

[[noreturn]] void RaiseRestoreError(const std::string& BackupName, const char* Reason) {
    throw EFileError(CannotUseFileText("restore from", BackupName) + ". " + Reason);
}

// Reads exactly Size bytes; a file that grew or shrank meanwhile fails.
std::vector<uint8_t> ReadExactly(int Handle, size_t Size, const std::string& BackupName) {
    std::vector<uint8_t> bytes(Size);
    const int64_t count = ReadFully(Handle, bytes.data(), Size);
    if (count < 0) {
        RaiseRestoreError(BackupName, std::strerror(errno));
    }
    uint8_t extra = 0;
    if (static_cast<size_t>(count) != Size || ReadFully(Handle, &extra, 1) != 0) {
        RaiseRestoreError(BackupName, "It changed while it was read.");
    }
    return bytes;
}

} // namespace

bool IsRegularBackup(const std::string& BackupName) {
    struct stat status {};
    return ::lstat(BackupName.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int64_t RestoreBackup(const std::string& FileName, const std::string& BackupName) {
    // Opened without following a link or waiting on a pipe, and checked on the
    // open file, so that the name cannot be swapped between check and read.
    const TDescriptor backup(
        ::open(BackupName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (backup.Handle() < 0) {
        RaiseRestoreError(BackupName, std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(backup.Handle(), &status) != 0) {
        RaiseRestoreError(BackupName, std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode) || status.st_size < 0) {
        RaiseRestoreError(BackupName, "It is not a regular file.");
    }
    const std::vector<uint8_t> bytes =
        ReadExactly(backup.Handle(), static_cast<size_t>(status.st_size), BackupName);
    const TFileTimes times{status.st_atim, status.st_mtim};
    SafeWriteFile(FileName, bytes.data(), bytes.size(), {}, SystemFileCalls, &times);
    return static_cast<int64_t>(bytes.size());
}
