// Runs tindrel-cli as a child process, on files or a terminal, and collects
// what it left.
#include "cli_process.h"

#include "test_images.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Runs a child process, waits for its end and returns its exit status with the text of its output.
// TCliProcess sends both streams to .stdout and .stderr in the output folder: Start forks,
// OutSoFar and Signal act while the child runs, and Wait reaps it, reads the files and deletes
// them. These names are fixed, so two runs at the same time need different folders. The terminal
// functions use forkpty instead, and read the terminal to its end before they wait for the child.
TCliProcess::TCliProcess(const std::string& OutputFolder)
    : FOutPath(OutputFolder + "/.stdout"), FErrPath(OutputFolder + "/.stderr") {}

TCliProcess::TCliProcess(const std::vector<std::string>& Args, const std::string& OutputFolder,
                         const std::string& InputFile, const std::vector<std::string>& Environment)
    : TCliProcess(OutputFolder) {
    std::vector<std::string> argv{TINDREL_CLI};
    argv.insert(argv.end(), Args.begin(), Args.end());
    Start(argv, InputFile, Environment);
}

// The script inherits the test's standard input unless it redirects its own. Copies of the
// returned object share one child, so only one of them may wait.
TCliProcess TCliProcess::Script(const std::string& Script, const std::string& OutputFolder) {
    TCliProcess process(OutputFolder);
    process.Start({"/bin/bash", "-c", Script}, "", {});
    return process;
}

namespace {

// The strings as the null-ended array exec takes.
std::vector<char*> PointersTo(std::vector<std::string>& Strings) {
    // The pointers lead into the strings themselves, so the strings must stay alive and unchanged
    // until exec.
    std::vector<char*> pointers;
    for (std::string& text : Strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

void TCliProcess::Start(std::vector<std::string> Argv, const std::string& InputFile,
                        std::vector<std::string> Environment) {
    // The test's own variables go after the given ones, because a lookup takes the first match:
    // TERM=dumb given here hides a later TERM=xterm.
    for (char** entry = environ; *entry; ++entry)
        Environment.emplace_back(*entry);
    // Both arrays are built before the fork: the test may have other threads, and a child forked
    // then must not allocate memory.
    const std::vector<char*> arguments = PointersTo(Argv);
    const std::vector<char*> variables = PointersTo(Environment);
    FPid = ::fork();
    // Only a failed execve comes back. The child then leaves with 127 through _exit, without
    // running the exit handlers it inherited from the test.
    if (FPid == 0) {
        const int out = ::open(FOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(FErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // Opened in the child, so a FIFO without a writer blocks the child and not the test, which
        // can then open the writing end.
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

// Call it before Wait: once the child is reaped, its process number may belong to another process.
void TCliProcess::Signal(int Signal) const {
    ::kill(FPid, Signal);
}

TCliResult TCliProcess::Wait() {
    int status = 0;
    ::waitpid(FPid, &status, 0);
    TCliResult result;
    // An exit with 2 gives 2; a death by SIGTERM, signal 15, gives 128 + 15 = 143.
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

namespace {

// The text as one word of the shell, whatever it holds.
std::string ShellWord(const std::string& Text) {
    // Single quotes keep everything but a single quote, which closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    std::string word = "'";
    for (const char c : Text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

} // namespace

TCliResult RunCliIn(const std::string& Folder, const std::vector<std::string>& Args,
                    const std::string& OutputFolder, const std::string& Redirections) {
    // With exec the tool takes the place of the shell, so its status and signals reach Wait
    // directly. If cd fails, the tool does not run.
    std::string script = "cd " + ShellWord(Folder) + " && exec " + ShellWord(TINDREL_CLI);
    for (const std::string& arg : Args)
        script += " " + ShellWord(arg);
    // Redirections stay unquoted, as the shell must parse them; relative paths in them start at
    // Folder, since cd comes first. After a pipe, the status is the last command's.
    return TCliProcess::Script(script + " " + Redirections, OutputFolder).Wait();
}

std::vector<std::string> FilesBelow(const std::string& Folder) {
    std::vector<std::string> files;
    // The walk does not enter links to folders, and is_directory follows links, so such a link is
    // not listed either.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder))
        if (!entry.is_directory())
            files.push_back(entry.path().lexically_relative(Folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// Everything the handle gives until its end: a terminal ends with an error
// once the tool has gone and closed it.
std::string ReadToEnd(int Handle) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(Handle, buffer, sizeof buffer)) != 0;) {
        // An interrupted read took no bytes, so it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(Handle);
    return text;
}

// Starts the tool on a new terminal of the given width; the child first
// puts its standard output on the handle, unless that is -1.
pid_t StartOnTerminal(const std::vector<std::string>& Args, unsigned short Columns, int& Terminal,
                      int OutputHandle) {
    std::vector<std::string> argv{TINDREL_CLI};
    argv.insert(argv.end(), Args.begin(), Args.end());
    const std::vector<char*> arguments = PointersTo(argv);
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = Columns;
    const pid_t pid = ::forkpty(&Terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        // forkpty has already put all three streams on the terminal, so this moves standard output
        // alone.
        if (OutputHandle >= 0)
            ::dup2(OutputHandle, STDOUT_FILENO);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    return pid;
}

int WaitForStatus(pid_t Pid) {
    int status = 0;
    ::waitpid(Pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TCliResult RunCliOnTerminal(const std::vector<std::string>& Args, unsigned short Columns) {
    int terminal = -1;
    const pid_t pid = StartOnTerminal(Args, Columns, terminal, -1);
    TCliResult result;
    // No child was started: Status keeps its -1, which no finished run gives.
    if (pid < 0)
        return result;
    // Read before waiting: a tool that fills the terminal's buffer would block, and the wait would
    // never end.
    result.Out = ReadToEnd(terminal);
    result.Status = WaitForStatus(pid);
    return result;
}

TCliResult RunCliWithErrorOnTerminal(const std::vector<std::string>& Args, TOutputKind Output,
                                     const std::string& OutputFolder) {
    const std::string outPath = OutputFolder + "/.stdout";
    int pipeEnds[2] = {-1, -1};
    const int output = Output == TOutputKind::okPipe
                           ? (::pipe(pipeEnds) == 0 ? pipeEnds[1] : -1)
                           : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int terminal = -1;
    const pid_t pid = StartOnTerminal(Args, 200, terminal, output);
    ::close(output);
    TCliResult result;
    if (pid < 0)
        return result;
    // The runs are short: their output fits the pipe while the terminal is read.
    result.Err = ReadToEnd(terminal);
    result.Status = WaitForStatus(pid);
    if (Output == TOutputKind::okPipe) {
        // The pipe ends because no writer is left: the test closed its copy after the start, and
        // the child's went with its exit.
        result.Out = ReadToEnd(pipeEnds[0]);
    } else {
        result.Out = TextOfFileIfAny(outPath);
        ::unlink(outPath.c_str());
    }
    return result;
}

// An empty line inside the text is kept, and a last line needs no line end: "a\n\nb" gives three
// lines, "a\n" one. A terminal's "\r" stays on the line.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream stream(Text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The extern declaration in the header lets other files link to this constant; a const alone would
// be local to this file.
const char* const InvalidHeaderMessage =
    "The file being read is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corrupted, try obtaining it again";
