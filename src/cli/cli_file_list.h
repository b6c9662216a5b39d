#pragma once

// The paths a run takes from a list file or standard input.

#include <atomic>
#include <optional>
#include <string>

// Reads the paths a list file names, or standard input for "-", one at a
// time as they arrive: one a line, or each ended by a NUL when NulSeparated
// (as find -print0 writes them), so that a name may hold any other byte.
// Empty names are left out.
class TPathReader {
public:
    // Raises EFileError when the list cannot be opened, or is a folder.
    TPathReader(const std::string& ListFile, bool NulSeparated);
    ~TPathReader();
    TPathReader(const TPathReader&) = delete;
    TPathReader& operator=(const TPathReader&) = delete;

    // The next path, waiting for it while the writer of the list is slow;
    // nothing at the end of the list, or once Stop is set. Raises EFileError
    // when the list cannot be read.
    std::optional<std::string> Next(const std::atomic<bool>& Stop);

private:
    // Reads what has arrived, waiting for it in short steps that look at
    // Stop; false at the end of the list or on a stop.
    bool ReadMore(const std::atomic<bool>& Stop);

    std::string FListFile;
    int FHandle = -1;
    bool FOwned = false;
    char FSeparator;
    std::string FPending;
    bool FEnded = false;
};
