// Work run in a child process that a stop request kills at once.
#include "child_work.h"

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

enum class TChildEnd { Delivered, Stopped, Failed };

bool WriteAll(int handle, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::write(handle, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Closes every descriptor above the standard ones but the output, so that
// the output ends for its reader when this child ends, whatever pipes of
// other children it inherited, and no lock of the parent's files lives on.
void CloseAllBut(int output) {
    if (output > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, unsigned(output) - 1, 0);
    ::close_range(unsigned(output) + 1, ~0u, 0);
}

// The child dies with the thread that made it, then writes the length of
// the work's output and the output.
[[noreturn]] void RunChild(const TWork& work, int output, pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(1);
    CloseAllBut(output);
    try {
        const std::vector<uint8_t> bytes = work();
        const uint64_t length = bytes.size();
        if (WriteAll(output, &length, LengthBytes) && WriteAll(output, bytes.data(), bytes.size()))
            ::_exit(0);
    } catch (...) {
    }
    ::_exit(1);
}

// The output after its length, when the length says it is whole.
bool Unframe(const std::vector<uint8_t>& received, std::vector<uint8_t>& output) {
    uint64_t length = 0;
    if (received.size() < LengthBytes)
        return false;
    std::memcpy(&length, received.data(), LengthBytes);
    if (length != received.size() - LengthBytes)
        return false;
    output.assign(received.begin() + LengthBytes, received.end());
    return true;
}

// Reads what the child writes until it ends, or the stop comes first.
TChildEnd ReadOutput(int input, const std::atomic<bool>& stopRequested,
                     std::vector<uint8_t>& output) {
    std::vector<uint8_t> received;
    for (;;) {
        if (stopRequested.load())
            return TChildEnd::Stopped;
        pollfd readable{input, POLLIN, 0};
        const int ready = ::poll(&readable, 1, StopPollMilliseconds);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0)
            return TChildEnd::Failed;
        const size_t size = received.size();
        received.resize(size + ReadSize);
        const ssize_t count = ::read(input, received.data() + size, ReadSize);
        received.resize(size + size_t(std::max<ssize_t>(count, 0)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0 && Unframe(received, output) ? TChildEnd::Delivered
                                                           : TChildEnd::Failed;
    }
}

void Reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::optional<std::vector<uint8_t>> RunInChildProcess(const TWork& work,
                                                      const std::atomic<bool>& stopRequested) {
    int ends[2];
    if (!ChildWorkForks || ::pipe2(ends, O_CLOEXEC) != 0)
        return work();
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        RunChild(work, ends[1], parent);
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return work();
    }
    std::vector<uint8_t> output;
    const TChildEnd end = ReadOutput(ends[0], stopRequested, output);
    ::close(ends[0]);
    if (end == TChildEnd::Stopped)
        ::kill(child, SIGKILL);
    Reap(child);
    if (end == TChildEnd::Stopped)
        return std::nullopt;
    if (end == TChildEnd::Delivered)
        return output;
    return work();
}
