#include "cli_process.h"

#include "test_images.h"

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

TCliProcess::TCliProcess(const std::string& outputFolder)
    : fOutPath(outputFolder + "/.stdout"), fErrPath(outputFolder + "/.stderr") {}

TCliProcess::TCliProcess(const std::vector<std::string>& args, const std::string& outputFolder,
                         const std::string& inputFile)
    : TCliProcess(outputFolder) {
    std::vector<std::string> argv{TINDREL_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    Start(argv, inputFile);
}

TCliProcess TCliProcess::Script(const std::string& script, const std::string& outputFolder) {
    TCliProcess process(outputFolder);
    process.Start({"/bin/bash", "-c", script}, "");
    return process;
}

void TCliProcess::Start(std::vector<std::string> argv, const std::string& inputFile) {
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    fPid = ::fork();
    if (fPid == 0) {
        const int out = ::open(fOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(fErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (!inputFile.empty())
            ::dup2(::open(inputFile.c_str(), O_RDONLY), STDIN_FILENO);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
}

namespace {

// A process killed right after it started may not have made its output files.
std::string TextOfFileIfAny(const std::string& path) {
    return FileExists(path) ? AsString(ReadFileBytes(path)) : "";
}

} // namespace

std::string TCliProcess::OutSoFar() const {
    return TextOfFileIfAny(fOutPath);
}

void TCliProcess::Signal(int signal) const {
    ::kill(fPid, signal);
}

TCliResult TCliProcess::Wait() {
    int status = 0;
    ::waitpid(fPid, &status, 0);
    TCliResult result;
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = TextOfFileIfAny(fOutPath);
    result.Err = TextOfFileIfAny(fErrPath);
    ::unlink(fOutPath.c_str());
    ::unlink(fErrPath.c_str());
    return result;
}

TCliResult RunCli(const std::vector<std::string>& args, const std::string& outputFolder,
                  const std::string& inputFile) {
    return TCliProcess(args, outputFolder, inputFile).Wait();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}
