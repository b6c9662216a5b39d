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
    // The tool's standard input reads inputFile when one is named; its
    // environment is the test's, after the NAME=value entries, which win.
    TCliProcess(const std::vector<std::string>& Args, const std::string& OutputFolder,
                const std::string& InputFile = "",
                const std::vector<std::string>& Environment = {});
    // A bash script run the same way, in place of the tool.
    static TCliProcess Script(const std::string& Script, const std::string& OutputFolder);
    // The standard output so far.
    std::string OutSoFar() const;
    void Signal(int Signal) const;
    TCliResult Wait();

private:
    explicit TCliProcess(const std::string& OutputFolder);
    void Start(std::vector<std::string> Argv, const std::string& InputFile,
               std::vector<std::string> Environment);

    pid_t FPid = -1;
    std::string FOutPath;
    std::string FErrPath;
};

// Runs the tool to its end.
TCliResult RunCli(const std::vector<std::string>& Args, const std::string& OutputFolder,
                  const std::string& InputFile = "",
                  const std::vector<std::string>& Environment = {});

// Runs the tool to its end on a terminal of the given width: its standard
// input, output and error are the terminal. Out is all the terminal
// received, with its line ends "\r\n"; Err stays empty.
TCliResult RunCliOnTerminal(const std::vector<std::string>& Args, unsigned short Columns);

// Lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& Text);
