// Ctrl-C as a stop request for the run rather than the end of the process.
#include "cli_interrupt.h"

namespace {

// A lock-free atomic is the one thing a signal handler may safely store to.
std::atomic<bool> StopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void InterruptHandler(int) {
    StopFlag.store(true);
}

} // namespace

TInterruptFlag::TInterruptFlag() {
    StopFlag.store(false);
    struct sigaction action {};
    action.sa_handler = InterruptHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &FPrevious);
}

TInterruptFlag::~TInterruptFlag() {
    sigaction(SIGINT, &FPrevious, nullptr);
}

const std::atomic<bool>& TInterruptFlag::StopRequested() const {
    return StopFlag;
}
