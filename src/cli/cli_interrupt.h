#pragma once

// Ctrl-C as a stop request.

#include <atomic>
#include <csignal>

// While alive, Ctrl-C (SIGINT) only sets the stop flag, so that files in
// progress are left untouched and the run can end in order. The previous
// handling comes back when the object goes.
class TInterruptFlag {
public:
    TInterruptFlag();
    ~TInterruptFlag();
    TInterruptFlag(const TInterruptFlag&) = delete;
    TInterruptFlag& operator=(const TInterruptFlag&) = delete;

    const std::atomic<bool>& StopRequested() const;

private:
    struct sigaction FPrevious {};
};
