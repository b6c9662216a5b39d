#pragma once

// The thread pool shared by every job of the process.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

// A pool of ProcessorCount() threads shared by every job of the process.
// Jobs hand it their tasks and wait, so however many jobs run, no more
// threads are busy than there are processors.
class TThreadPool {
public:
    // Created on first use, with ProcessorCount() threads, and never
    // destroyed: jobs may still wait on it while the process exits.
    static TThreadPool& Shared();
    // At least one thread.
    explicit TThreadPool(unsigned ThreadCount);
    // Joins the threads once the queued tasks have run.
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // Runs every task on the pool's threads and returns when all have ended.
    // The calling thread only waits. The first exception a task throws is
    // rethrown here after all tasks have ended. Safe to call from many
    // threads at once. Called from a task of this pool, the tasks run one
    // after another on that thread, so that the pool never waits on itself;
    // so they do in a child process forked after the pool was made, which has
    // none of its threads.
    void RunAll(std::vector<std::function<void()>> Tasks);
    unsigned ThreadCount() const { return static_cast<unsigned>(FThreads.size()); }

private:
    // The tasks of one RunAll call still to end, and the first error.
    struct TBatch {
        size_t Remaining = 0;
        std::exception_ptr FirstError;
        std::condition_variable Ended;
        void NoteError(std::exception_ptr Error);
    };
    struct TQueuedTask {
        std::function<void()> Task;
        TBatch* Batch = nullptr;
    };

    void Work();
    // Takes the next task, waiting for one; false once the pool stops.
    bool TakeTask(std::unique_lock<std::mutex>& Lock, TQueuedTask& Task);
    void EndTask(TBatch& Batch, std::exception_ptr Error);
    static void RunOnThisThread(std::vector<std::function<void()>>& Tasks);

    std::mutex FMutex;
    std::condition_variable FTaskQueued;
    // Guarded by FMutex.
    std::deque<TQueuedTask> FQueue;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
    const pid_t FProcess;
};
