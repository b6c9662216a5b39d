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
                         const std::string& inputFile, const std::vector<std::string>& environment)
    : TCliProcess(outputFolder) {
    std::vector<std::string> argv{TINDREL_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    Start(argv, inputFile, environment);
}

TCliProcess TCliProcess::Script(const std::string& script, const std::string& outputFolder) {
    TCliProcess process(outputFolder);
    process.Start({"/bin/bash", "-c", script}, "", {});
    return process;
}

namespace {

// The strings as the null-ended array exec takes.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

void TCliProcess::Start(std::vector<std::string> argv, const std::string& inputFile,
                        std::vector<std::string> environment) {
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    const std::vector<char*> arguments = PointersTo(argv);
    const std::vector<char*> variables = PointersTo(environment);
    fPid = ::fork();
    if (fPid == 0) {
        const int out = ::open(fOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(fErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (!inputFile.empty())
            ::dup2(::open(inputFile.c_str(), O_RDONLY), STDIN_FILENO);
        ::execve(arguments[0], arguments.data(), variables.data());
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
                  const std::string& inputFile, const std::vector<std::string>& environment) {
    return TCliProcess(args, outputFolder, inputFile, environment).Wait();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}
