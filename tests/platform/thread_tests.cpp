// The platform thread class: start, end, errors, and calls onto the UI thread.
#include "exception.h"
#include "tthread.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A thread whose Execute is given by the test, with Synchronize open to it.
class TTestThread : public TThread {
public:
    explicit TTestThread(std::function<void(TTestThread&)> Body) : FBody(std::move(Body)) {}
    using TThread::Synchronize;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TTestThread&)> FBody;
};

using TThreads = std::vector<std::unique_ptr<TTestThread>>;

// The UI thread's waiting loop: it relies on every finishing thread to wake it.
void WaitUntilFinished(const TThreads& Threads) {
    while (!std::all_of(Threads.begin(), Threads.end(),
                        [](const auto& Thread) { return Thread->Finished(); }))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TThreads Start(std::function<void(TTestThread&)> Body) {
    TThreads threads;
    threads.push_back(TThread::CreateRunning<TTestThread>(std::move(Body)));
    return threads;
}

TEST(ThreadEnd, FinishedOnlyAfterExecuteReturned) {
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    TThreads threads = Start([&](TTestThread&) {
        release.wait(false);
        returned = true;
    });
    EXPECT_FALSE(threads[0]->Finished());
    release = true;
    release.notify_all();
    WaitUntilFinished(threads);
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(threads[0]->FatalException(), nullptr);
}

TEST(ThreadEnd, AnExceptionEndsExecuteAndIsKept) {
    TThreads threads = Start([](TTestThread&) { throw EFileError("cannot open a.png"); });
    WaitUntilFinished(threads);
    ASSERT_NE(threads[0]->FatalException(), nullptr);
    try {
        std::rethrow_exception(threads[0]->FatalException());
    } catch (const EFileError& error) {
        EXPECT_STREQ(error.what(), "cannot open a.png");
    }
}

// The owner frees a thread once it has finished; the thread itself may still
// be on its way out then. Freeing a thread that was not joined aborts.
TEST(ThreadEnd, TheOwnerFreesAFinishedThread) {
    std::atomic<int> runs{0};
    TThreads threads = Start([&](TTestThread&) { ++runs; });
    WaitUntilFinished(threads);
    EXPECT_TRUE(threads[0]->Finished());
    threads.clear();
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadSynchronize, RunsOnTheUiThreadWhileTheWorkerWaits) {
    std::thread::id workerId;
    std::thread::id methodId;
    int written = 0;
    int seenByWorker = 0;
    TThreads threads = Start([&](TTestThread& Self) {
        workerId = std::this_thread::get_id();
        Self.Synchronize([&] {
            methodId = std::this_thread::get_id();
            // A worker that did not wait would read the value before this.
            std::this_thread::sleep_for(20ms);
            written = 42;
        });
        seenByWorker = written;
    });
    WaitUntilFinished(threads);
    EXPECT_EQ(methodId, std::this_thread::get_id());
    EXPECT_NE(workerId, std::this_thread::get_id());
    EXPECT_EQ(seenByWorker, 42);
}

TEST(ThreadSynchronize, OnTheUiThreadRunsTheMethodAtOnce) {
    TTestThread notStarted([](TTestThread&) {});
    std::thread::id methodId;
    notStarted.Synchronize([&] { methodId = std::this_thread::get_id(); });
    EXPECT_EQ(methodId, std::this_thread::get_id());
}

TEST(ThreadSynchronize, AnExceptionOfTheMethodReachesTheWorker) {
    bool wentOn = false;
    TThreads threads = Start([&](TTestThread& Self) {
        Self.Synchronize([] { throw EStreamError("thrown on the UI thread"); });
        wentOn = true;
    });
    EXPECT_NO_THROW(WaitUntilFinished(threads));
    EXPECT_FALSE(wentOn);
    ASSERT_NE(threads[0]->FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(threads[0]->FatalException()), EStreamError);
}

// No timer runs: only the finishing threads can wake the blocked loop. Thread i
// ends only once the loop is about to block for the (i + 1)-th time, so a
// thread that ended without waking it would leave it blocked for good.
TEST(ThreadWake, AWaitingLoopEndsOnceSeveralThreadsFinished) {
    constexpr int Count = 3;
    std::atomic<int> blocks{0};
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    const QMetaObject::Connection counting =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&blocks] {
            ++blocks;
            blocks.notify_all();
        });
    TThreads threads;
    for (int index = 0; index < Count; ++index)
        threads.push_back(TThread::CreateRunning<TTestThread>([&blocks, index](TTestThread&) {
            for (int seen = blocks.load(); seen <= index; seen = blocks.load())
                blocks.wait(seen);
        }));
    WaitUntilFinished(threads);
    QObject::disconnect(counting);
    EXPECT_GE(blocks.load(), Count);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
