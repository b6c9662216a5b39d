// The shared thread pool: each task once on the pool's threads, errors passed
// on, many callers and nested calls, forked children, one thread a processor.
#include "thread_pool.h"

#include "meeting.h"
#include "processors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using TTasks = std::vector<std::function<void()>>;

// Every task runs exactly once, on the pool's threads and never on the
// caller's, and the pool keeps all its threads busy but never more.
TEST(ThreadPoolTest, RunsEachTaskOnceOnAllPoolThreads) {
    TThreadPool pool(3);
    ASSERT_EQ(pool.ThreadCount(), 3u);
    constexpr int TaskCount = 24;
    std::vector<std::atomic<int>> runs(TaskCount);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    TMeeting firstThree(3);
    std::atomic<bool> met{true};
    TTasks tasks;
    for (int i = 0; i < TaskCount; ++i)
        tasks.push_back([&, i] {
            const int now = ++running;
            int most = mostRunning.load();
            while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
            }
            if (i < 3 && !firstThree.Arrive())
                met.store(false);
            ++runs[size_t(i)];
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            --running;
        });
    pool.RunAll(std::move(tasks));

    for (int i = 0; i < TaskCount; ++i)
        EXPECT_EQ(runs[size_t(i)].load(), 1) << "task " << i;
    EXPECT_TRUE(met.load()) << "the first three tasks did not run at the same time";
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(mostRunning.load(), 3);
}

// A throwing task does not cut the others short; one of the exceptions comes
// out of RunAll once all have ended, and the pool goes on working.
TEST(ThreadPoolTest, PassesOnAnErrorAfterAllTasksEnded) {
    TThreadPool pool(2);
    std::atomic<int> ended{0};
    TTasks tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back([&, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++ended;
            if (i == 3 || i == 6)
                throw std::runtime_error("task " + std::to_string(i));
        });
    try {
        pool.RunAll(std::move(tasks));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(std::string(e.what()) == "task 3" || std::string(e.what()) == "task 6")
            << e.what();
    }
    EXPECT_EQ(ended.load(), 10);

    std::atomic<int> later{0};
    pool.RunAll(TTasks(5, [&] { ++later; }));
    EXPECT_EQ(later.load(), 5);
    pool.RunAll({});
}

// Callers on several threads share the pool, each getting back exactly its
// own tasks; a task may itself run tasks on its pool, even a one-thread pool.
TEST(ThreadPoolTest, ServesManyCallersAndNestedCalls) {
    TThreadPool pool(2);
    constexpr int Callers = 4;
    constexpr int TasksEach = 50;
    std::vector<std::atomic<int>> sums(Callers);
    std::vector<std::thread> callers;
    for (int c = 0; c < Callers; ++c)
        callers.emplace_back([&, c] {
            TTasks tasks;
            for (int i = 1; i <= TasksEach; ++i)
                tasks.push_back([&, c, i] { sums[size_t(c)] += i; });
            pool.RunAll(std::move(tasks));
            EXPECT_EQ(sums[size_t(c)].load(), TasksEach * (TasksEach + 1) / 2) << "caller " << c;
        });
    for (std::thread& caller : callers)
        caller.join();

    TThreadPool single(1);
    std::atomic<int> inner{0};
    single.RunAll({[&] { single.RunAll(TTasks(3, [&] { ++inner; })); }});
    EXPECT_EQ(inner.load(), 3);
    EXPECT_THROW(single.RunAll({[&] { single.RunAll({[] { throw std::logic_error("x"); }}); }}),
                 std::logic_error);
}

// A child forked from the process has none of the pool's threads: it runs
// the tasks itself.
TEST(ThreadPoolTest, ForkedChildRunsTasksItself) {
    TThreadPool pool(2);
    pool.RunAll({[] {}});
    const pid_t child = ::fork();
    if (child == 0) {
        int ran = 0;
        pool.RunAll(TTasks(3, [&] { ++ran; }));
        ::_exit(ran);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(ThreadPoolTest, SharedPoolHasOneThreadPerProcessor) {
    EXPECT_EQ(&TThreadPool::Shared(), &TThreadPool::Shared());
    EXPECT_EQ(TThreadPool::Shared().ThreadCount(), ProcessorCount());
}

} // namespace
