#pragma once

// The window's worker thread and the queue of rows it takes its files from.

#include "compress_run.h"
#include "effort.h"
#include "tthread.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A row a worker took: its index in the list and its file.
struct TRowClaim {
    int Row = -1;
    std::string FileName;
};

// What the workers did since the UI thread last looked, each in the order it happened.
struct TRunEvents {
    std::vector<int> Claimed;
    std::vector<std::pair<int, TFileResult>> Finished;
};

// The rows of a run, between the UI thread and the workers. The UI thread
// queues pending rows; a worker hands back its last result and takes the
// topmost queued row in one short call under a lock, so that it never waits
// for the UI thread; the UI thread takes the claims and results now and then
// and shows them in the list in one go.
class TRunQueue {
public:
    // The stop flag belongs to the run and outlives the queue.
    explicit TRunQueue(const std::atomic<bool>& StopRequested) : FStopRequested(StopRequested) {}

    // The row becomes one a worker may take; rows are taken from the top.
    void Queue(int Row, std::string FileName);
    // Takes the row back unless a worker has claimed it; true when it was queued.
    bool Withdraw(int Row);
    size_t QueuedCount() const;
    // Forgets the queued rows and what the workers did.
    void Clear();
    // What the workers did since the last call.
    TRunEvents TakeEvents();

    // For a worker: records the result of its row, when it has one, and
    // claims the topmost queued row; nothing once a stop was requested or
    // when no row is queued.
    std::optional<TRowClaim> Exchange(int FinishedRow, const TFileResult* Finished);

private:
    const std::atomic<bool>& FStopRequested;
    mutable std::mutex FLock;
    std::map<int, std::string> FQueued;
    TRunEvents FEvents;
};

// How every file of a run is compressed; the controls that set it are
// disabled during a run.
struct TRunChoices {
    bool CreateBackup = true;
    bool PreserveTimes = false;
    TEffort Effort = TEffort::efStandard;
    TSavings Savings;
};

// A worker of a compression run: claims rows one at a time from the run's
// queue and compresses each row's file on its own thread. A file that raises
// an error is reported as failed and the worker goes on with the next. The
// outcome of one row and the claim of the next are one call to the queue.
class TTindrelThread : public TThread, public TCompressJob, private TWorkSource {
public:
    // The queue and the stop flag belong to the run and outlive the worker.
    TTindrelThread(TRunQueue& Queue, const std::atomic<bool>& StopRequested,
                   const TRunChoices& Choices);

    // The row being compressed; -1 once none is left.
    int FRowIndex = -1;

protected:
    void Execute() override;

private:
    std::optional<std::string> Exchange(const TFileResult* Finished) override;

    TRunQueue& FQueue;
};
