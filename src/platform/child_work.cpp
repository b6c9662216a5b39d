// Work run in a child process that a stop request kills at once.
#include "child_work.h"

#include "file_ops.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How often the parent looks at the stop flag while the child works.
constexpr int StopPollMilliseconds = 20;
constexpr size_t ReadSize = size_t{64} << 10;
// The output comes after its length, so that one cut short by a dying child
// is never taken for a whole one.
constexpr size_t LengthBytes = sizeof(uint64_t);

using TWork = std::function<std::vector<uint8_t>()>;

enum class TChildEnd { ceDelivered, ceStopped, ceFailed };

// Closes every descriptor above the standard ones but the output, so that
// the output ends for its reader when this child ends, whatever pipes of
// other children it inherited, and no lock of the parent's files lives on.
void CloseAllBut(int Output) {
    if (Output > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, unsigned(Output) - 1, 0);
    ::close_range(unsigned(Output) + 1, ~0u, 0);
}

// The child dies with the thread that made it, then writes the length of
// the work's output and the output.
[[noreturn]] void RunChild(const TWork& Work, int Output, pid_t Parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != Parent)
        ::_exit(1);
    CloseAllBut(Output);
    try {
        const std::vector<uint8_t> bytes = Work();
        const uint64_t length = bytes.size();
        if (WriteFully(Output, &length, LengthBytes) == 0 &&
            WriteFully(Output, bytes.data(), bytes.size()) == 0)
            ::_exit(0);
    } catch (...) {
    }
    ::_exit(1);
}

// The output after its length, when the length says it is whole.
bool Unframe(const std::vector<uint8_t>& Received, std::vector<uint8_t>& Output) {
    uint64_t length = 0;
    if (Received.size() < LengthBytes)
        return false;
    std::memcpy(&length, Received.data(), LengthBytes);
    if (length != Received.size() - LengthBytes)
        return false;
    Output.assign(Received.begin() + LengthBytes, Received.end());
    return true;
}

// Reads what the child writes until it ends, or the stop comes first.
TChildEnd ReadOutput(int Input, const std::atomic<bool>& StopRequested,
                     std::vector<uint8_t>& Output) {
    std::vector<uint8_t> received;
    for (;;) {
        if (StopRequested.load())
            return TChildEnd::ceStopped;
        pollfd readable{Input, POLLIN, 0};
        const int ready = ::poll(&readable, 1, StopPollMilliseconds);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0)
            return TChildEnd::ceFailed;
        const size_t size = received.size();
        received.resize(size + ReadSize);
        const ssize_t count = ::read(Input, received.data() + size, ReadSize);
        received.resize(size + size_t(std::max<ssize_t>(count, 0)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0 && Unframe(received, Output) ? TChildEnd::ceDelivered
                                                           : TChildEnd::ceFailed;
    }
}

void Reap(pid_t Child) {
    int status = 0;
    while (::waitpid(Child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::optional<std::vector<uint8_t>> RunInChildProcess(const TWork& Work,
                                                      const std::atomic<bool>& StopRequested) {
    int ends[2];
    if (!ChildWorkForks || ::pipe2(ends, O_CLOEXEC) != 0)
        return Work();
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        RunChild(Work, ends[1], parent);
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return Work();
    }
    std::vector<uint8_t> output;
    const TChildEnd end = ReadOutput(ends[0], StopRequested, output);
    ::close(ends[0]);
    if (end == TChildEnd::ceStopped)
        ::kill(child, SIGKILL);
    Reap(child);
    if (end == TChildEnd::ceStopped)
        return std::nullopt;
    if (end == TChildEnd::ceDelivered)
        return output;
    return Work();
}
