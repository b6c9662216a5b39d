#pragma once

// The window's worker thread and the work list it takes rows from.

#include "compress_run.h"
#include "tthread.h"

#include <atomic>
#include <string>

class TTindrelThread;

// The work list as a worker sees it; the main window implements it. Both calls
// run on the UI thread while the worker waits.
class TTindrelWorkList {
public:
    // Claims the topmost pending row unless a stop was requested: sets
    // Worker.FRowIndex, FFileName and FCreateBackup; FRowIndex -1 when no row
    // was claimed.
    virtual void ClaimNextRow(TTindrelThread& Worker) = 0;
    // Shows Worker.FResult, the outcome of its last file, in row Worker.FRowIndex.
    virtual void ShowResult(const TTindrelThread& Worker) = 0;

protected:
    ~TTindrelWorkList() = default;
};

// A worker of a compression run: claims rows one at a time, compresses each
// row's file on its own thread and shows the outcome in the row. A file that
// raises an error is reported as failed and the worker goes on with the next.
// The outcome of one row and the claim of the next are one call on the UI
// thread.
class TTindrelThread : public TThread, public TCompressJob, private TWorkSource {
public:
    // The work list and the stop flag belong to the run and outlive the worker.
    TTindrelThread(TTindrelWorkList& WorkList, const std::atomic<bool>& StopRequested)
        : TCompressJob(StopRequested), FWorkList(WorkList) {}

    int FRowIndex = -1;
    // What became of the file of row FRowIndex.
    TFileResult FResult;

protected:
    void Execute() override;

private:
    std::optional<std::string> Exchange(const TFileResult* Finished) override;

    TTindrelWorkList& FWorkList;
};
