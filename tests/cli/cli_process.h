#pragma once

// Runs of tindrel-cli for the tests: its output kept in files, on a terminal,
// or killed at a chosen moment.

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

// Runs the tool to its end inside the folder, as a build script runs it
// there, with the shell's redirections after its arguments ("< in.png",
// "> /dev/full"); Out and Err are what was not redirected.
TCliResult RunCliIn(const std::string& Folder, const std::vector<std::string>& Args,
                    const std::string& OutputFolder, const std::string& Redirections = "");

// The files below the folder that are not folders, by path relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& Folder);

// Runs the tool to its end on a terminal of the given width: its standard
// input, output and error are the terminal. Out is all the terminal
// received, with its line ends "\r\n"; Err stays empty.
TCliResult RunCliOnTerminal(const std::vector<std::string>& Args, unsigned short Columns);

// Where standard output goes while standard error is a terminal.
enum class TOutputKind { okPipe, okFile };

// Runs the tool to its end with its standard error on a terminal of the
// given width and its standard output a pipe or a file, as in
// "tindrel-cli ... | tee log" or "> log". Out is what standard output
// carried, Err all the terminal received.
TCliResult RunCliWithErrorOnTerminal(const std::vector<std::string>& Args, TOutputKind Output,
                                     const std::string& OutputFolder);

// Lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& Text);

// What the codec says of a file that does not start with the PNG signature.
extern const char* const InvalidHeaderMessage;
