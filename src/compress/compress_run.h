#pragma once

// The run both front ends share: how many workers it has and how each is set
// up, one result per file, a worker's loop over the files a source hands out,
// and what the finished files add up to.

#include "compress_job.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

// A run sized by the processor count never has more workers than this.
constexpr uint32_t MaxDefaultWorkers = 64;

// The workers of a run of FileCount files: Jobs when above 0, otherwise one
// per processor up to MaxDefaultWorkers; never more than the files.
uint32_t RunWorkerCount(size_t FileCount, uint32_t Processors, uint32_t Jobs = 0);

// How every file of a run is compressed, the same for all its workers.
struct TRunChoices {
    bool CreateBackup = true;
    bool PreserveTimes = false;
    TEffort Effort = TEffort::efStandard;
    TJobOutput Output = TJobOutput::joReplace;
    TSavings Savings{};
};

// Sets a worker's job up for a run of these choices.
void ApplyRunChoices(TCompressJob& Job, const TRunChoices& Choices);

// Why a file failed, for a front end that says it in a few words: it is no
// PNG file, its content is damaged or of a kind the codec does not take, the
// file could not be read or written, a strong result did not decode to the
// same pixels, or anything else.
enum class TFailureKind : uint8_t { fkNone, fkNotPng, fkDamaged, fkFile, fkMismatch, fkOther };

// The kind of the error a file failed with.
TFailureKind FailureKindOf(const std::exception_ptr& Error);

// What became of one file.
struct TFileResult {
    std::string Path;
    TCompressOutcome Outcome = coFailed;
    // Why a skipped file was skipped.
    TSkipReason Reason = srNotSmaller;
    // Bytes before (0 when unknown) and after: OldSize unless done.
    int64_t OldSize = 0;
    int64_t NewSize = 0;
    double Seconds = 0;
    // Why the file failed; why a file done may not keep its new content
    // through a crash yet.
    std::string Error;
    std::string Warning;
    // The job's FBackupName and FWrittenTimes.
    std::string BackupName;
    std::optional<TFileTimes> WrittenTimes;

    // Whether the job measured the file's sizes: a file done, or skipped
    // because nothing was smaller. Others carry no sizes worth counting.
    bool SizesMeasured() const {
        return Outcome == coDone || (Outcome == coSkipped && Reason == srNotSmaller);
    }
    TFailureKind Failure = TFailureKind::fkNone;
};

// Whether the file's old content was kept under a backup name of its own,
// the usual one holding another picture.
bool BackupUnderFreeName(const TFileResult& Result);

// Where a worker takes its files from and hands its results to.
class TWorkSource {
public:
    // Takes the result of the worker's last file, or null before its first,
    // and gives the next file; nothing when none is left or a stop was
    // requested. One call does both, so that a front end that must do them
    // on another thread pays for one trip per file.
    virtual std::optional<std::string> Exchange(const TFileResult* Finished) = 0;

protected:
    ~TWorkSource() = default;
};

// Compresses the file with the job. An error ends only this file, which
// stays as it was, and is the result's Error; after a stop request the file
// is not begun and the result is interrupted.
TFileResult CompressOneFile(TCompressJob& Job, const std::string& Path);

// A worker: files from the source one at a time, each compressed with the
// job, until the source has none left; the last result goes back with the
// call that finds none.
void RunWorker(TWorkSource& Source, TCompressJob& Job);

// What the finished files of a run add up to: the files by outcome, and the
// bytes before and after of those done or skipped.
struct TRunTotals {
    int64_t Done = 0;
    int64_t Skipped = 0;
    int64_t Failed = 0;
    int64_t BytesBefore = 0;
    int64_t BytesAfter = 0;

    // Adds a finished file of Before and After bytes (Sign 1), or takes it
    // out again (Sign -1); a failed file counts without its bytes.
    void Count(TCompressOutcome Outcome, int64_t Before, int64_t After, int Sign = 1);
    int64_t Finished() const { return Done + Skipped + Failed; }
    int64_t Saved() const { return BytesBefore - BytesAfter; }
};
