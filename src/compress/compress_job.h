#pragma once

#include "effort_pipeline.h"
#include "png_image.h"
#include "stream.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

// Outcomes of one CompressFile call. coFailed is set by a worker, not by the
// job: its file raised an error.
enum TCompressOutcome : uint8_t { coSkipped = 0, coDone = 1, coInterrupted = 2, coFailed = 3 };

// Lowest and highest deflate level tried for every file.
constexpr TCompressionLevel FirstJobLevel = 1;
constexpr TCompressionLevel LastJobLevel = 9;

// The job a worker does for one file: decode it, encode it at every deflate
// level and replace it by the smallest encoding when that is strictly smaller
// than the file. One object serves a worker for a whole run, reusing its
// image object and nine buffers for every file.
class TCompressJob {
public:
    // The stop flag belongs to the run and outlives the job.
    explicit TCompressJob(const std::atomic<bool>& stopRequested) : FStopRequested(stopRequested) {}
    virtual ~TCompressJob() = default;
    TCompressJob(const TCompressJob&) = delete;
    TCompressJob& operator=(const TCompressJob&) = delete;

    // Compresses FFileName; the results are FOutcome and FNewSize. Errors
    // propagate; they leave the file untouched unless the replacement itself
    // failed after the backup was made.
    void CompressFile();

    // Set before each call.
    std::string FFileName;
    bool FCreateBackup = true;
    // How hard to work on the file; standard is the nine-level run.
    TEffort FEffort = TEffort::Standard;
    TEffortSettings FEffortSettings;
    // Results of the last call.
    int64_t FNewSize = 0;
    uint8_t FOutcome = coSkipped;

protected:
    // Encodes FImage at the level into that level's buffer.
    virtual void SaveLevel(TCompressionLevel level);
    TMemoryStream& Stream(TCompressionLevel level) { return FStreams[level - FirstJobLevel]; }

    TPngImage FImage;
    // Buffer n - 1 holds the encoding at level n.
    std::array<TMemoryStream, LastJobLevel - FirstJobLevel + 1> FStreams;
    const std::atomic<bool>& FStopRequested;

private:
    // Fills the nine buffers, testing the stop flag before each level; false
    // when a stop request came first.
    bool EncodeAllLevels();
    // The level whose encoding is the shortest below the size, the lowest of
    // equals; 0 when none is shorter.
    TCompressionLevel BestLevel(int64_t fileSize);
    // The strong and max efforts; false when the pipeline cannot take the
    // image, which then gets the standard run.
    bool CompressWithEffort(int64_t fileSize);
    void ReplaceFile(const std::vector<uint8_t>& bytes);
};

// Size in bytes of a file; 0 when there is no file of that name (a folder is
// not a file). A file that exists but cannot be opened raises EFileError.
int64_t FileSizeOf(const std::string& fileName);

// The path with the extension after its last "/" replaced by ".png.bak", or
// ".png.bak" appended when the name has no extension.
std::string BackupFileName(const std::string& fileName);
