// Reading standard input and writing standard output for the "-" operand.
#include "cli_streams.h"

#include "exception.h"
#include "file_ops.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

// Moves whole pictures through the standard streams with descriptor calls, and makes a private
// temporary folder that lives as long as its object. Failures to read, write or create the folder
// are raised as EFileError with the system's reason.
std::vector<uint8_t> ReadStandardInput() {
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0)
            return bytes;
        // A signal interrupted the read before any data came, so it is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw EFileError(std::string("Cannot read standard input. ") + std::strerror(errno));
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
}

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

void WriteStandardOutput(const std::vector<uint8_t>& Bytes) {
    // Text written before the picture goes first.
    std::cout.flush();
    if (const int error =
            WriteFullyWithoutBrokenPipeSignal(STDOUT_FILENO, Bytes.data(), Bytes.size());
        error != 0)
        throw EFileError(std::string("Cannot write to standard output. ") + std::strerror(error));
}

TStreamFolder::TStreamFolder() {
    const char* temporary = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern =
        std::string(temporary && *temporary ? temporary : "/tmp") + "/tindrel-cli-XXXXXX";
    // mkdtemp replaces the X's in pattern itself, so FPath is taken only afterwards.
    if (!::mkdtemp(pattern.data()))
        throw EFileError("Cannot make a temporary folder in \"" +
                         pattern.substr(0, pattern.rfind('/')) + "\". " + std::strerror(errno));
    FPath = pattern;
}

TStreamFolder::~TStreamFolder() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code error;
    std::filesystem::remove_all(FPath, error);
}
