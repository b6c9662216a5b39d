#pragma once

// The run both front ends share: one result per file, and a worker's loop
// over the files a source hands out.

#include "compress_job.h"

#include <cstdint>
#include <optional>
#include <string>

// What became of one file.
struct TFileResult {
    std::string Path;
    TCompressOutcome Outcome = coFailed;
    // Bytes before (0 when unknown) and after: OldSize unless done.
    int64_t OldSize = 0;
    int64_t NewSize = 0;
    double Seconds = 0;
    // Why the file failed; why a file done may not keep its new content
    // through a crash yet.
    std::string Error;
    std::string Warning;
};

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
