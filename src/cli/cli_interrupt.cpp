// Ctrl-C and SIGTERM as a stop request for the run rather than the end of the process.
#include "cli_interrupt.h"

namespace {

// Lock-free atomics are the one thing a signal handler may safely store to.
std::atomic<bool> StopFlag{false};
std::atomic<int> StopSignalNumber{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void StopHandler(int Signal) {
    int none = 0;
    StopSignalNumber.compare_exchange_strong(none, Signal);
    StopFlag.store(true);
}

void Catch(int Signal, struct sigaction& Previous) {
    struct sigaction action {};
    action.sa_handler = StopHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(Signal, &action, &Previous);
}

} // namespace

TInterruptFlag::TInterruptFlag() {
    StopFlag.store(false);
    StopSignalNumber.store(0);
    Catch(SIGINT, FPreviousInterrupt);
    Catch(SIGTERM, FPreviousTerminate);
}

TInterruptFlag::~TInterruptFlag() {
    sigaction(SIGINT, &FPreviousInterrupt, nullptr);
    sigaction(SIGTERM, &FPreviousTerminate, nullptr);
}

const std::atomic<bool>& TInterruptFlag::StopRequested() const {
    return StopFlag;
}

int TInterruptFlag::StopSignal() const {
    return StopSignalNumber.load();
}
