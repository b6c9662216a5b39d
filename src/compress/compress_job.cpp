#include "compress_job.h"

#include "file_ops.h"

#include <cerrno>
#include <sys/stat.h>

void TCompressJob::CompressFile() {
    FImage.LoadFromFile(FFileName);
    // The size on disk now, not when the file was listed.
    const int64_t fileSize = FileSizeOf(FFileName);
    if (FEffort != TEffort::Standard && CompressWithEffort(fileSize))
        return;
    if (!EncodeAllLevels()) {
        FOutcome = coInterrupted;
        return;
    }
    const TCompressionLevel bestLevel = BestLevel(fileSize);
    if (bestLevel == 0) {
        FNewSize = 0;
        FOutcome = coSkipped;
        return;
    }
    ReplaceFile(Stream(bestLevel).Bytes());
    FNewSize = Stream(bestLevel).Size();
    FOutcome = coDone;
}

void TCompressJob::SaveLevel(TCompressionLevel level) {
    TMemoryStream& stream = Stream(level);
    FImage.SetCompressionLevel(level);
    stream.Clear();
    FImage.SaveToStream(stream);
}

bool TCompressJob::EncodeAllLevels() {
    for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level) {
        if (FStopRequested.load())
            return false;
        SaveLevel(level);
    }
    return true;
}

TCompressionLevel TCompressJob::BestLevel(int64_t fileSize) {
    int64_t best = fileSize;
    TCompressionLevel bestLevel = 0;
    for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level)
        if (Stream(level).Size() < best) {
            best = Stream(level).Size();
            bestLevel = level;
        }
    return bestLevel;
}

void TCompressJob::ReplaceFile(const std::vector<uint8_t>& bytes) {
    // A backup of that name made earlier is kept: the rename then fails and
    // the file is replaced all the same.
    const std::string backup = BackupFileName(FFileName);
    const bool movedAside = FCreateBackup && RenameNoReplace(FFileName, backup);
    // The new file keeps the permission bits of the one moved aside.
    SafeWriteFile(FFileName, bytes.data(), bytes.size(), movedAside ? backup : std::string());
}

int64_t FileSizeOf(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return 0;
    // Only a regular file has a size here; opening a pipe or device could block.
    if (info.st_mode != 0 && !S_ISREG(info.st_mode))
        return 0;
    TFileStream file(fileName, TFileMode::fmOpenRead);
    return file.Size();
}

std::string BackupFileName(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? fileName.substr(0, dot) : fileName) + ".png.bak";
}
