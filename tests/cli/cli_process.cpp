#include "cli_process.h"

#include "test_images.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

TCliProcess::TCliProcess(const std::string& OutputFolder)
    : FOutPath(OutputFolder + "/.stdout"), FErrPath(OutputFolder + "/.stderr") {}

TCliProcess::TCliProcess(const std::vector<std::string>& Args, const std::string& OutputFolder,
                         const std::string& InputFile, const std::vector<std::string>& Environment)
    : TCliProcess(OutputFolder) {
    std::vector<std::string> argv{TINDREL_CLI};
    argv.insert(argv.end(), Args.begin(), Args.end());
    Start(argv, InputFile, Environment);
}

TCliProcess TCliProcess::Script(const std::string& Script, const std::string& OutputFolder) {
    TCliProcess process(OutputFolder);
    process.Start({"/bin/bash", "-c", Script}, "", {});
    return process;
}

namespace {

// The strings as the null-ended array exec takes.
std::vector<char*> PointersTo(std::vector<std::string>& Strings) {
    std::vector<char*> pointers;
    for (std::string& text : Strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

void TCliProcess::Start(std::vector<std::string> Argv, const std::string& InputFile,
                        std::vector<std::string> Environment) {
    for (char** entry = environ; *entry; ++entry)
        Environment.emplace_back(*entry);
    const std::vector<char*> arguments = PointersTo(Argv);
    const std::vector<char*> variables = PointersTo(Environment);
    FPid = ::fork();
    if (FPid == 0) {
        const int out = ::open(FOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(FErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (!InputFile.empty())
            ::dup2(::open(InputFile.c_str(), O_RDONLY), STDIN_FILENO);
        ::execve(arguments[0], arguments.data(), variables.data());
        ::_exit(127);
    }
}

namespace {

// A process killed right after it started may not have made its output files.
std::string TextOfFileIfAny(const std::string& Path) {
    return FileExists(Path) ? AsString(ReadFileBytes(Path)) : "";
}

} // namespace

std::string TCliProcess::OutSoFar() const {
    return TextOfFileIfAny(FOutPath);
}

void TCliProcess::Signal(int Signal) const {
    ::kill(FPid, Signal);
}

TCliResult TCliProcess::Wait() {
    int status = 0;
    ::waitpid(FPid, &status, 0);
    TCliResult result;
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = TextOfFileIfAny(FOutPath);
    result.Err = TextOfFileIfAny(FErrPath);
    ::unlink(FOutPath.c_str());
    ::unlink(FErrPath.c_str());
    return result;
}

TCliResult RunCli(const std::vector<std::string>& Args, const std::string& OutputFolder,
                  const std::string& InputFile, const std::vector<std::string>& Environment) {
    return TCliProcess(Args, OutputFolder, InputFile, Environment).Wait();
}

TCliResult RunCliOnTerminal(const std::vector<std::string>& Args, unsigned short Columns) {
    std::vector<std::string> argv{TINDREL_CLI};
    argv.insert(argv.end(), Args.begin(), Args.end());
    const std::vector<char*> arguments = PointersTo(argv);
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = Columns;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    TCliResult result;
    if (pid < 0)
        return result;
    // Reading ends with an error once the tool has gone and the terminal is closed.
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        result.Out.append(buffer, size_t(n));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream stream(Text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}
