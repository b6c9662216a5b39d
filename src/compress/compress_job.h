#pragma once

// The single-file job: decode, encode at every level or effort, replace when smaller.

#include "effort_pipeline.h"
#include "file_ops.h"
#include "job_savings.h"
#include "png_image.h"
#include "stream.h"
#include "thread_pool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Outcomes of one CompressFile call. coFailed is set by a worker, not by the
// job: its file raised an error.
enum TCompressOutcome : uint8_t { coSkipped = 0, coDone = 1, coInterrupted = 2, coFailed = 3 };

// Why a file was skipped: no encoding was smaller, another run holds it, it
// is a symbolic link or no regular file met in a folder's walk, or the user
// may not write it. Only the first measured the file.
enum TSkipReason : uint8_t { srNotSmaller, srBusy, srLink, srNotRegular, srReadOnly };

// What the job does with the result for a file. joReplace writes a smaller
// encoding over the file; joDryRun only reports it; joOutputFile writes it,
// or a copy of the file when nothing is smaller, to another file. In the last
// two the file is only read, and without changing its access time where the
// system allows.
enum TJobOutput : uint8_t { joReplace, joDryRun, joOutputFile };

// The reason of a file skipped because it was made read-only: a file the
// user may not write stays as it is.
// The warning of a file skipped because another run is compressing it.
extern const char* const BusyWarning;
// The warning of a file whose savings were left out: its pixels cannot be
// compared with the result's.
extern const char* const SavingsLeftOutWarning;

// Lowest and highest deflate level tried for every file.
constexpr TCompressionLevel FirstJobLevel = 1;
constexpr TCompressionLevel LastJobLevel = 9;

// The job a worker does for one file: decode it, encode it at every deflate
// level and replace it by the smallest encoding when that is strictly smaller
// than the file. One object serves a worker for a whole run, reusing its
// image object and nine buffers for every file. The levels run as tasks on a
// thread pool while the worker waits, and a level stops deflating once it
// can no longer win; neither changes which encoding is written.
class TCompressJob {
public:
    // The stop flag belongs to the run and outlives the job.
    explicit TCompressJob(const std::atomic<bool>& StopRequested) : FStopRequested(StopRequested) {}
    virtual ~TCompressJob() = default;
    TCompressJob(const TCompressJob&) = delete;
    TCompressJob& operator=(const TCompressJob&) = delete;

    // Whether the run's stop was requested.
    bool StopRequested() const { return FStopRequested.load(); }
    // Compresses FFileName; the results are FOutcome, FNewSize, FWarning,
    // FSkipReason and, for a file replaced, FBackupName and FWrittenTimes.
    // Errors propagate and leave the file as it was: anything but a regular
    // file fails at once. A file replaced in place is locked (TFileLock)
    // while the job works on it; one that another run holds is skipped with
    // BusyWarning. A read-only file is skipped with srReadOnly, also by
    // a dry run that stands for a run in place.
    //
    // With a backup, the file's old content is kept under the first of its
    // backup names that is free or holds the same picture (BackupFor), so
    // that a backup of another picture, which the file held before it was
    // changed, stays as it is and the new original gets a name of its own.
    //
    // With stripping or cleaning, the file with only the chunks stripped and
    // its own image data as it is competes with the encodings, so that what
    // is to go goes even where no encoding is smaller.
    void CompressFile();

    // Set before each call.
    std::string FFileName;
    bool FCreateBackup = true;
    // Whether a replaced file keeps its modification and access times.
    bool FPreserveTimes = false;
    // Where the result goes; with joOutputFile, FOutputFileOf names the file
    // for FFileName. The backup choice counts only for joReplace.
    TJobOutput FOutput = TJobOutput::joReplace;
    std::function<std::string(const std::string& FileName)> FOutputFileOf;
    // Whether a dry run stands for a run that replaces the files in place,
    // so that it skips the files such a run leaves alone.
    bool FDryRunReplaces = true;
    // Whether the user named that output file (see WriteOutputFile), rather
    // than the run placing it in an output folder.
    bool FOutputNamed = false;
    // How hard to work on the file; standard is the nine-level run.
    TEffort FEffort = TEffort::efStandard;
    TEffortSettings FEffortSettings;
    // What is stripped and cleaned before the levels or the effort encode
    // the image; nothing by default.
    TSavings FSavings;
    // The pool the levels and an effort's trials run on; null runs them one
    // after another on the calling thread.
    TThreadPool* FPool = &TThreadPool::Shared();
    // Whether a level stops deflating once it can no longer win.
    bool FEarlyAbort = true;
    // Levels keep their encodings while they run when the bar to beat is at
    // most this many bytes. Above it they only measure theirs, and the winner
    // is encoded again: one more deflate, for the memory of one encoding
    // instead of one for every level running and the best so far.
    int64_t FKeepEncodingsUpTo = int64_t{32} << 20;
    // The calls the replacement of the file makes; tests hand in failing ones.
    const TFileSystemCalls* FFileSystemCalls = &SystemFileCalls;
    // Results of the last call.
    int64_t FNewSize = 0;
    TCompressOutcome FOutcome = coSkipped;
    TSkipReason FSkipReason = srNotSmaller;
    // What the user should know about the file, empty when nothing: why a
    // file that is done may not keep its new content through a crash yet
    // (its folder could not be synced), what of its extended attributes was
    // not kept, that other hard links keep its old content, or that it was
    // skipped because another run holds it.
    std::string FWarning;
    // The backup that holds the content the call replaced, made now or kept
    // from before; empty when none was kept or nothing was replaced.
    std::string FBackupName;
    // The replaced file's times right after the call wrote it, so that a
    // later change can be told.
    std::optional<TFileTimes> FWrittenTimes;

protected:
    static constexpr size_t LevelCount = LastJobLevel - FirstJobLevel + 1;

    // Completes the level's encoding in its buffer, which holds the chunks
    // before the image data. Levels run at the same time on the pool.
    virtual void SaveLevel(TCompressionLevel Level);
    // Asked before a level starts and between slices of its deflate, with its
    // compressed bytes so far: false, after a stop request or once the level
    // can no longer win, ends the level.
    virtual bool GoOnWithLevel(TCompressionLevel Level, uint64_t CompressedBytes);
    TMemoryStream& Stream(TCompressionLevel Level) { return FStreams[Level - FirstJobLevel]; }
    // Raises EEffortMismatch unless the strong or max encoding shows the
    // pixels of the file and the frames of its animation, if any; called
    // before the file is touched.
    virtual void VerifyEffortEncoding(const std::vector<uint8_t>& Bytes,
                                      const TAnimation* Animation) const;

    TPngImage FImage;
    // Buffer n - 1 holds the encoding at level n, once that level finished;
    // after a measuring race only the winner's.
    std::array<TMemoryStream, LevelCount> FStreams;
    const std::atomic<bool>& FStopRequested;

private:
    // How a level ended; each is written only by its level's task.
    enum TLevelEnd : uint8_t { leRunning, leFinished, leCannotWin, leStopped };

    // Fills the buffers of the levels that can win; false when a stop request
    // cut a level short.
    bool EncodeAllLevels(int64_t BarSize);
    void SaveChunksAroundImageData();
    // Runs the step on the pool, or on this thread without one.
    void RunOnPool(const std::function<void()>& Step);
    void RunLevels();
    void RunLevel(TCompressionLevel Level);
    TLevelEnd ReasonToEnd(TCompressionLevel Level, uint64_t CompressedBytes);
    int64_t LeastFinalSize(TCompressionLevel Level, uint64_t CompressedBytes);
    void LowerBar(uint64_t Rank);
    void ReserveForLevel(TMemoryStream& Stream) const;
    bool KeepWinningLevel(TCompressionLevel Level);
    // The strong and max efforts; false after a stop request. Encoded tells
    // whether the effort could encode the image; Bytes holds its encoding
    // when that is smaller than the file.
    bool EncodeWithEffort(int64_t FileSize, std::vector<uint8_t>& Bytes, bool& Encoded);
    // Whether the nine levels run after the effort's encoding.
    bool LevelsFollowEffort() const;
    // Loads FFileName into the image; returns its size.
    int64_t LoadFile();
    // Keeps the file's image as loaded, then strips and cleans FImage.
    void PrepareSavings();
    // True, the file skipped, when it is read-only and would be replaced.
    bool SkipReadOnly();
    // With savings, the file's own image data under the stripped chunks
    // takes Bytes' place when it is smaller than Bytes, or than the file
    // when Bytes is empty.
    void OfferOwnImageData(int64_t FileSize, std::vector<uint8_t>& Bytes);
    // The file's picture as loaded: what the result and a backup must show.
    const TPngImage& FilePicture() const { return FOriginal ? *FOriginal : FImage; }
    void AddWarning(const std::string& Warning);
    // Outcome done: the encoding goes where FOutput says.
    void Deliver(const std::vector<uint8_t>& Bytes);
    // Outcome skipped: the file stays, and with joOutputFile is copied.
    void Skip();
    // Deliver the bytes, or Skip when there are none.
    void DeliverOrSkip(const std::vector<uint8_t>& Bytes);
    // Writes over the file or to its output file, safely.
    void WriteResult(const std::vector<uint8_t>& Bytes);

    TLevelEnd& LevelEnd(TCompressionLevel Level) { return FLevelEnds[Level - FirstJobLevel]; }
    TMemoryStream& Tail(TCompressionLevel Level) { return FTails[Level - FirstJobLevel]; }

    // Per level: the chunks after the image data, the size of those before it.
    std::array<TMemoryStream, LevelCount> FTails;
    std::array<int64_t, LevelCount> FHeadSizes{};
    std::array<TLevelEnd, LevelCount> FLevelEnds{};
    // Whether the running levels only measure their encodings.
    bool FMeasureOnly = false;
    // The file's times as the call found them, when they are to be kept.
    std::optional<TFileTimes> FOriginalTimes;
    // The file as read, when it is not replaced in place or savings are made.
    TFileContent FSource;
    // The file's image before the savings, which the result must show.
    std::unique_ptr<TPngImage> FOriginal;
    // The rank of the best finished encoding, or of the file itself before
    // one beats it; see RankOf.
    std::atomic<uint64_t> FBar{0};
};
