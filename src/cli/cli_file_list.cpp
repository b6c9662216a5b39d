// Reading the paths of a list file or of standard input as they arrive.
#include "cli_file_list.h"

#include "file_ops.h"
#include "png_files.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How long a wait for more names lasts before the stop flag is looked at again.
constexpr int StopCheckMilliseconds = 100;

} // namespace

TPathReader::TPathReader(const std::string& ListFile, bool NulSeparated)
    : FListFile(ListFile), FSeparator(NulSeparated ? '\0' : '\n') {
    if (ListFile == "-") {
        FHandle = STDIN_FILENO;
        return;
    }
    // A folder opens, but reads as nothing.
    if (IsFolder(ListFile))
        RaiseFileError("read", ListFile, EISDIR);
    FHandle = ::open(ListFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0)
        RaiseFileError("read", ListFile, errno);
    FOwned = true;
}

TPathReader::~TPathReader() {
    if (FOwned)
        ::close(FHandle);
}

std::optional<std::string> TPathReader::Next(const std::atomic<bool>& Stop) {
    for (;;) {
        const size_t end = FPending.find(FSeparator);
        if (end != std::string::npos) {
            std::string path = FPending.substr(0, end);
            FPending.erase(0, end + 1);
            if (!path.empty())
                return path;
            continue;
        }
        if (Stop.load())
            return std::nullopt;
        if (FEnded || !ReadMore(Stop)) {
            // The last name may lack its separator.
            std::string path = std::move(FPending);
            FPending.clear();
            if (path.empty() || Stop.load())
                return std::nullopt;
            return path;
        }
    }
}

bool TPathReader::ReadMore(const std::atomic<bool>& Stop) {
    pollfd ready{FHandle, POLLIN, 0};
    while (!Stop.load()) {
        const int polled = ::poll(&ready, 1, StopCheckMilliseconds);
        if (polled < 0 && errno != EINTR)
            RaiseFileError("read", FListFile, errno);
        if (polled <= 0)
            continue;
        char buffer[65536];
        const ssize_t count = ::read(FHandle, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count < 0)
            RaiseFileError("read", FListFile, errno);
        if (count == 0) {
            FEnded = true;
            return false;
        }
        FPending.append(buffer, size_t(count));
        return true;
    }
    return false;
}
