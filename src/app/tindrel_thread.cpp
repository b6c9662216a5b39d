// The window's worker and its queue: rows claimed, files compressed, results handed back.
#include "tindrel_thread.h"

void TRunQueue::Queue(int Row, std::string FileName) {
    const std::lock_guard lock(FLock);
    // Queuing a row that is already queued replaces its file name, so a row is claimed at most
    // once per queuing.
    FQueued.insert_or_assign(Row, std::move(FileName));
}

bool TRunQueue::Withdraw(int Row) {
    const std::lock_guard lock(FLock);
    return FQueued.erase(Row) > 0;
}

size_t TRunQueue::QueuedCount() const {
    const std::lock_guard lock(FLock);
    return FQueued.size();
}

void TRunQueue::Clear() {
    const std::lock_guard lock(FLock);
    FQueued.clear();
    FEvents = {};
}

TRunEvents TRunQueue::TakeEvents() {
    const std::lock_guard lock(FLock);
    // Taking and emptying happen under one lock, so an event recorded by a worker meanwhile lands
    // in this batch or the next, never in both.
    return std::exchange(FEvents, {});
}

std::optional<TRowClaim> TRunQueue::Exchange(int FinishedRow, const TFileResult* Finished) {
    const std::lock_guard lock(FLock);
    // The result is recorded before the stop check; the other way round, a file finished during a
    // stop would lose its result.
    if (Finished)
        FEvents.Finished.emplace_back(FinishedRow, *Finished);
    if (FStopRequested.load() || FQueued.empty())
        return std::nullopt;
    // The map is sorted by row: with 7, 2 and 5 queued, row 2 goes first.
    const auto top = FQueued.begin();
    TRowClaim claim{top->first, std::move(top->second)};
    FQueued.erase(top);
    FEvents.Claimed.push_back(claim.Row);
    return claim;
}

TTindrelThread::TTindrelThread(TRunQueue& Queue, const std::atomic<bool>& StopRequested,
                               const TRunChoices& Choices)
    : TCompressJob(StopRequested), FQueue(Queue) {
    FCreateBackup = Choices.CreateBackup;
    FPreserveTimes = Choices.PreserveTimes;
    FEffort = Choices.Effort;
    FSavings = Choices.Savings;
}

void TTindrelThread::Execute() {
    RunWorker(*this, *this);
}

std::optional<std::string> TTindrelThread::Exchange(const TFileResult* Finished) {
    // FRowIndex still names the finished row here, so it may change only after this call.
    std::optional<TRowClaim> claim = FQueue.Exchange(FRowIndex, Finished);
    FRowIndex = claim ? claim->Row : -1;
    if (!claim)
        return std::nullopt;
    return std::move(claim->FileName);
}
