#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// What a finished run of the tool left: its exit status (128 + n when killed
// by signal n) and its two output streams.
struct TCliResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// A run of tindrel-cli whose output goes to files in a folder.
class TCliProcess {
public:
    TCliProcess(const std::vector<std::string>& args, const std::string& outputFolder);
    // The standard output so far.
    std::string OutSoFar() const;
    void Signal(int signal) const;
    TCliResult Wait();

private:
    pid_t fPid = -1;
    std::string fOutPath;
    std::string fErrPath;
};

// Runs the tool to its end.
TCliResult RunCli(const std::vector<std::string>& args, const std::string& outputFolder);

// Lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
