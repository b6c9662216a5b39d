#include "cli_process.h"

#include "test_images.h"

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

TCliProcess::TCliProcess(const std::vector<std::string>& args, const std::string& outputFolder)
    : fOutPath(outputFolder + "/.stdout"), fErrPath(outputFolder + "/.stderr") {
    std::vector<std::string> all{TINDREL_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    fPid = ::fork();
    if (fPid == 0) {
        const int out = ::open(fOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(fErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

std::string TCliProcess::OutSoFar() const {
    if (!FileExists(fOutPath))
        return "";
    const Bytes bytes = ReadFileBytes(fOutPath);
    return std::string(bytes.begin(), bytes.end());
}

void TCliProcess::Signal(int signal) const {
    ::kill(fPid, signal);
}

TCliResult TCliProcess::Wait() {
    int status = 0;
    ::waitpid(fPid, &status, 0);
    TCliResult result;
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = OutSoFar();
    const Bytes err = ReadFileBytes(fErrPath);
    result.Err.assign(err.begin(), err.end());
    ::unlink(fOutPath.c_str());
    ::unlink(fErrPath.c_str());
    return result;
}

TCliResult RunCli(const std::vector<std::string>& args, const std::string& outputFolder) {
    return TCliProcess(args, outputFolder).Wait();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}
