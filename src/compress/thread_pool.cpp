// The shared thread pool that runs every job's tasks.
#include "thread_pool.h"

#include "processors.h"

#include <algorithm>
#include <unistd.h>

namespace {

// The pool whose thread this is; null on other threads.
thread_local const TThreadPool* CurrentPool = nullptr;

// Runs the task; what it throws is returned rather than passed on.
std::exception_ptr RunCatching(const std::function<void()>& Task) noexcept {
    try {
        Task();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

TThreadPool& TThreadPool::Shared() {
    static TThreadPool* const pool = new TThreadPool(ProcessorCount());
    return *pool;
}

TThreadPool::TThreadPool(unsigned ThreadCount) : FProcess(::getpid()) {
    const unsigned count = std::max(ThreadCount, 1u);
    FThreads.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        FThreads.emplace_back(&TThreadPool::Work, this);
}

TThreadPool::~TThreadPool() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FTaskQueued.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

void TThreadPool::RunAll(std::vector<std::function<void()>> Tasks) {
    if (CurrentPool == this || ::getpid() != FProcess) {
        RunOnThisThread(Tasks);
        return;
    }
    TBatch batch;
    batch.Remaining = Tasks.size();
    std::unique_lock lock(FMutex);
    for (std::function<void()>& task : Tasks)
        FQueue.push_back({std::move(task), &batch});
    FTaskQueued.notify_all();
    batch.Ended.wait(lock, [&] { return batch.Remaining == 0; });
    if (batch.FirstError)
        std::rethrow_exception(batch.FirstError);
}

void TThreadPool::RunOnThisThread(std::vector<std::function<void()>>& Tasks) {
    TBatch batch;
    for (const std::function<void()>& task : Tasks)
        batch.NoteError(RunCatching(task));
    if (batch.FirstError)
        std::rethrow_exception(batch.FirstError);
}

void TThreadPool::Work() {
    CurrentPool = this;
    std::unique_lock lock(FMutex);
    TQueuedTask task;
    while (TakeTask(lock, task)) {
        lock.unlock();
        std::exception_ptr error = RunCatching(task.Task);
        // The task's captures go before its caller can return.
        task.Task = nullptr;
        lock.lock();
        EndTask(*task.Batch, std::move(error));
    }
}

bool TThreadPool::TakeTask(std::unique_lock<std::mutex>& Lock, TQueuedTask& Task) {
    FTaskQueued.wait(Lock, [&] { return FStopping || !FQueue.empty(); });
    if (FQueue.empty())
        return false;
    Task = std::move(FQueue.front());
    FQueue.pop_front();
    return true;
}

// Called with FMutex held: the caller of RunAll cannot return, and so free
// the batch, before the lock is released.
void TThreadPool::EndTask(TBatch& Batch, std::exception_ptr Error) {
    Batch.NoteError(std::move(Error));
    if (--Batch.Remaining == 0)
        Batch.Ended.notify_all();
}

void TThreadPool::TBatch::NoteError(std::exception_ptr Error) {
    if (Error && !FirstError)
        FirstError = std::move(Error);
}
