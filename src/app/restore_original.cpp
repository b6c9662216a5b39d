// Restoring a picture from its backup, and the backup and written state a row keeps.
#include "restore_original.h"

#include "exception.h"
#include "file_ops.h"
#include "png_files.h"
#include "work_list.h"

#include <QByteArray>
#include <QTreeWidgetItem>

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

// A time as one number of nanoseconds, which a row keeps.
qlonglong Nanoseconds(const struct timespec& Time) {
    constexpr qlonglong PerSecond = 1000000000;
    return static_cast<qlonglong>(Time.tv_sec) * PerSecond + Time.tv_nsec;
}

void SetWritten(QTreeWidgetItem& Row, int64_t Size, const struct timespec& Modification) {
    Row.setData(0, WrittenSizeRole, static_cast<qlonglong>(Size));
    Row.setData(0, WrittenTimeRole, Nanoseconds(Modification));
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

void RememberReplacement(QTreeWidgetItem& Row, const TFileResult& Result) {
    // A run without backups leaves the original where an earlier one kept it.
    if (!Result.BackupName.empty()) {
        Row.setData(0, BackupRole, QByteArray::fromStdString(Result.BackupName));
    }
    if (Result.WrittenTimes) {
        SetWritten(Row, Result.NewSize, Result.WrittenTimes->Modification);
    }
}

void RememberWritten(QTreeWidgetItem& Row, const std::string& FileName) {
    struct stat status {};
    if (::stat(FileName.c_str(), &status) == 0) {
        SetWritten(Row, status.st_size, status.st_mtim);
    }
}

std::string RestoreSource(const QTreeWidgetItem& Row, const std::string& FileName) {
    const QVariant backup = Row.data(0, BackupRole);
    return backup.isValid() ? backup.toByteArray().toStdString() : BackupFileName(FileName);
}

bool ChangedSinceWritten(const QTreeWidgetItem& Row, const std::string& FileName) {
    const QVariant size = Row.data(0, WrittenSizeRole);
    if (!size.isValid()) {
        return false;
    }
    struct stat status {};
    // A file gone is changed too: its backup would bring back a picture the user removed.
    return ::stat(FileName.c_str(), &status) != 0 || status.st_size != size.toLongLong() ||
           Nanoseconds(status.st_mtim) != Row.data(0, WrittenTimeRole).toLongLong();
}
