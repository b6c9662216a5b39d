// Restoring a picture from its backup.
#include "restore_original.h"

#include "exception.h"
#include "file_ops.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void RaiseRestoreError(const std::string& BackupName, const char* Reason) {
    throw EFileError("Cannot restore from file \"" + BackupName + "\". " + Reason);
}

// Closes the descriptor on every way out.
class TDescriptor {
public:
    explicit TDescriptor(int Handle) : FHandle(Handle) {}
    ~TDescriptor() {
        if (FHandle >= 0) {
            ::close(FHandle);
        }
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Handle() const { return FHandle; }

private:
    int FHandle;
};

// Reads exactly Size bytes; a file that grew or shrank meanwhile fails.
std::vector<uint8_t> ReadExactly(int Handle, size_t Size, const std::string& BackupName) {
    std::vector<uint8_t> bytes(Size);
    size_t done = 0;
    while (done < Size) {
        const ssize_t count = ::read(Handle, bytes.data() + done, Size - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            RaiseRestoreError(BackupName, std::strerror(errno));
        }
        if (count == 0) {
            RaiseRestoreError(BackupName, "It changed while it was read.");
        }
        done += static_cast<size_t>(count);
    }
    uint8_t extra = 0;
    if (::read(Handle, &extra, 1) != 0) {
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
