// Work in a child process: its bytes come back whole, a stop ends it at once
// and leaves no process behind, and work that fails raises its error on the
// calling thread.
#include "child_work.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::atomic<bool> NoStop{false};

TEST(ChildWork, ReturnsTheWholeOutputOfTheWork) {
    // Far more than a pipe holds at once.
    TBytes made(size_t{3} << 20);
    for (size_t i = 0; i < made.size(); ++i)
        made[i] = uint8_t(i * 7 + i / 4096);
    for (const TBytes& expected : {made, TBytes{}}) {
        const std::optional<TBytes> output = RunInChildProcess([&] { return expected; }, NoStop);
        ASSERT_TRUE(output.has_value());
        EXPECT_TRUE(*output == expected) << expected.size() << " bytes";
    }
}

TEST(ChildWork, RunsInAnotherProcess) {
    if (!ChildWorkForks)
        GTEST_SKIP() << "this build runs the work on the calling thread";
    const std::optional<TBytes> output =
        RunInChildProcess([] { return AsBytes(std::to_string(::getpid())); }, NoStop);
    ASSERT_TRUE(output.has_value());
    EXPECT_NE(AsString(*output), std::to_string(::getpid()));
}

// Work that would take a minute ends at the stop, its process with it.
TEST(ChildWork, AStopEndsTheWorkAtOnce) {
    if (!ChildWorkForks)
        GTEST_SKIP() << "this build runs the work on the calling thread, to its end";
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const std::optional<TBytes> output = RunInChildProcess(
        [] {
            std::this_thread::sleep_for(std::chrono::minutes(1));
            return TBytes{1};
        },
        stop);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopper.join();
    EXPECT_FALSE(output.has_value());
    EXPECT_LT(seconds, 5.0);
    // The child was waited for: none is left to this process.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The child cannot hand an error back: the work then runs here and raises it.
TEST(ChildWork, WorkThatFailsRaisesItsErrorHere) {
    const pid_t caller = ::getpid();
    int callsHere = 0;
    EXPECT_THROW(RunInChildProcess(
                     [&]() -> TBytes {
                         callsHere += ::getpid() == caller;
                         throw std::runtime_error("no bytes");
                     },
                     NoStop),
                 std::runtime_error);
    EXPECT_EQ(callsHere, 1);
}

} // namespace
