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
    TThreads Threads;
    Threads.push_back(TThread::CreateRunning<TTestThread>(std::move(Body)));
    return Threads;
}

TEST(ThreadEnd, FinishedOnlyAfterExecuteReturned) {
    std::atomic<bool> Release{false};
    std::atomic<bool> Returned{false};
    TThreads Threads = Start([&](TTestThread&) {
        Release.wait(false);
        Returned = true;
    });
    EXPECT_FALSE(Threads[0]->Finished());
    Release = true;
    Release.notify_all();
    WaitUntilFinished(Threads);
    EXPECT_TRUE(Returned.load());
    EXPECT_EQ(Threads[0]->FatalException(), nullptr);
}

TEST(ThreadEnd, AnExceptionEndsExecuteAndIsKept) {
    TThreads Threads = Start([](TTestThread&) { throw EFileError("cannot open a.png"); });
    WaitUntilFinished(Threads);
    ASSERT_NE(Threads[0]->FatalException(), nullptr);
    try {
        std::rethrow_exception(Threads[0]->FatalException());
    } catch (const EFileError& Error) {
        EXPECT_STREQ(Error.what(), "cannot open a.png");
    }
}

// The owner frees a thread once it has finished; the thread itself may still
// be on its way out then. Freeing a thread that was not joined aborts.
TEST(ThreadEnd, TheOwnerFreesAFinishedThread) {
    std::atomic<int> Runs{0};
    TThreads Threads = Start([&](TTestThread&) { ++Runs; });
    WaitUntilFinished(Threads);
    EXPECT_TRUE(Threads[0]->Finished());
    Threads.clear();
    EXPECT_EQ(Runs.load(), 1);
}

TEST(ThreadSynchronize, RunsOnTheUiThreadWhileTheWorkerWaits) {
    std::thread::id WorkerId;
    std::thread::id MethodId;
    int Written = 0;
    int SeenByWorker = 0;
    TThreads Threads = Start([&](TTestThread& Self) {
        WorkerId = std::this_thread::get_id();
        Self.Synchronize([&] {
            MethodId = std::this_thread::get_id();
            // A worker that did not wait would read the value before this.
            std::this_thread::sleep_for(20ms);
            Written = 42;
        });
        SeenByWorker = Written;
    });
    WaitUntilFinished(Threads);
    EXPECT_EQ(MethodId, std::this_thread::get_id());
    EXPECT_NE(WorkerId, std::this_thread::get_id());
    EXPECT_EQ(SeenByWorker, 42);
}

TEST(ThreadSynchronize, OnTheUiThreadRunsTheMethodAtOnce) {
    TTestThread NotStarted([](TTestThread&) {});
    std::thread::id MethodId;
    NotStarted.Synchronize([&] { MethodId = std::this_thread::get_id(); });
    EXPECT_EQ(MethodId, std::this_thread::get_id());
}

TEST(ThreadSynchronize, AnExceptionOfTheMethodReachesTheWorker) {
    bool WentOn = false;
    TThreads Threads = Start([&](TTestThread& Self) {
        Self.Synchronize([] { throw EStreamError("thrown on the UI thread"); });
        WentOn = true;
    });
    EXPECT_NO_THROW(WaitUntilFinished(Threads));
    EXPECT_FALSE(WentOn);
    ASSERT_NE(Threads[0]->FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(Threads[0]->FatalException()), EStreamError);
}

// No timer runs: only the finishing threads can wake the blocked loop. Thread i
// ends only once the loop is about to block for the (i + 1)-th time, so a
// thread that ended without waking it would leave it blocked for good.
TEST(ThreadWake, AWaitingLoopEndsOnceSeveralThreadsFinished) {
    constexpr int Count = 3;
    std::atomic<int> Blocks{0};
    QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(Dispatcher, nullptr);
    const QMetaObject::Connection Counting =
        QObject::connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&Blocks] {
            ++Blocks;
            Blocks.notify_all();
        });
    TThreads Threads;
    for (int Index = 0; Index < Count; ++Index)
        Threads.push_back(TThread::CreateRunning<TTestThread>([&Blocks, Index](TTestThread&) {
            for (int Seen = Blocks.load(); Seen <= Index; Seen = Blocks.load())
                Blocks.wait(Seen);
        }));
    WaitUntilFinished(Threads);
    QObject::disconnect(Counting);
    EXPECT_GE(Blocks.load(), Count);
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication Application(argc, argv);
    return RUN_ALL_TESTS();
}
