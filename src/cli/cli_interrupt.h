#pragma once

// Ctrl-C and SIGTERM as a stop request.

#include <atomic>
#include <csignal>

// While alive, Ctrl-C (SIGINT) and SIGTERM, as timeouts and service managers
// send it, only set the stop flag, so that files in progress are left
// untouched and the run can end in order, with its summary. The previous
// handling comes back when the object goes.
class TInterruptFlag {
public:
    TInterruptFlag();
    ~TInterruptFlag();
    TInterruptFlag(const TInterruptFlag&) = delete;
    TInterruptFlag& operator=(const TInterruptFlag&) = delete;

    const std::atomic<bool>& StopRequested() const;
    // The signal that asked for the stop, 0 when none did.
    int StopSignal() const;

private:
    struct sigaction FPreviousInterrupt {};
    struct sigaction FPreviousTerminate {};
};
