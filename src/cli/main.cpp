// tindrel-cli: Tindrel for terminals and scripts.
#include "cli_command.h"
#include "png_codec.h"
#include "png_deflate.h"
#include "tindrel_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const TCommand* const Commands[] = {&InfoCommand, &CompressCommand, &RecodeCommand};

// The options every command and the tool itself know.
const TKnownOption CommonOptions[] = {{"--help", 'h', false}, {"--version", 'V', false}};

const char* const HelpHint = "Try 'tindrel-cli --help' for more information.\n";

void PrintOverview(std::ostream& Out) {
    Out << "Usage: tindrel-cli COMMAND [OPTIONS] ARGS...\n"
           "\n"
           "Makes PNG files smaller without changing the picture they hold.\n"
           "\n"
           "Commands:\n";
    for (const TCommand* command : Commands)
        Out << "  " << command->Name << std::string(12 - std::string(command->Name).size(), ' ')
            << command->Summary << "\n";
    Out << "\nOptions:\n"
           "  -h, --help     show this help and end\n"
           "  -V, --version  show the version number and end\n"
           "\nRun 'tindrel-cli COMMAND --help' for the options of a command.\n";
}

void PrintVersion() {
    std::cout << "tindrel-cli " << TINDREL_VERSION_STRING << "\n"
              << DeflateLibraryVersions() << "\n";
}

const TCommand* FindCommand(const std::string& Name) {
    for (const TCommand* command : Commands)
        if (Name == command->Name)
            return command;
    return nullptr;
}

// The tool's own options before any command: help or version.
int RunToolOption(const std::vector<std::string>& Args) {
    TParsedArguments parsed;
    std::string problem = ParseArguments(Args, CommonOptions, parsed);
    if (problem.empty() && parsed.Options.empty())
        problem = parsed.Operands.empty() ? "no COMMAND given" : "the COMMAND comes first";
    if (!problem.empty()) {
        std::cerr << "tindrel-cli: " << problem << "\n" << HelpHint;
        return esUsage;
    }
    if (parsed.Options[0].Name == "--help")
        PrintOverview(std::cout);
    else
        PrintVersion();
    return esOk;
}

int RunCommand(const TCommand& Command, const std::vector<std::string>& Args) {
    std::vector<TKnownOption> known(Command.Options.begin(), Command.Options.end());
    known.insert(known.end(), std::begin(CommonOptions), std::end(CommonOptions));
    TCommandContext context{{}, std::cout, std::cerr};
    const std::string problem = ParseArguments(Args, known, context.Arguments);
    if (!problem.empty())
        return UsageError(context, Command, problem);
    if (HasOption(context.Arguments, "--help")) {
        std::cout << Command.Help;
        return esOk;
    }
    if (HasOption(context.Arguments, "--version")) {
        PrintVersion();
        return esOk;
    }
    try {
        return Command.Run(context);
    } catch (const std::exception& e) {
        std::cerr << "tindrel-cli " << Command.Name << ": " << e.what() << "\n";
        return esFailed;
    }
}

int Run(const std::vector<std::string>& Args) {
    if (Args.empty() || Args[0].starts_with("-"))
        return RunToolOption(Args);
    const TCommand* command = FindCommand(Args[0]);
    if (!command) {
        std::cerr << "tindrel-cli: unknown command '" << Args[0] << "'\n" << HelpHint;
        return esUsage;
    }
    return RunCommand(*command, {Args.begin() + 1, Args.end()});
}

// A standard stream the caller closed is opened on /dev/null for reading
// only: no file the run opens then takes its number and receives the text
// meant for it, and writes to it still fail.
void OpenClosedStandardStreams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
        if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", O_RDONLY);
}

// A write or close of standard output that failed loses what the caller
// asked for: the run fails with the reason. One of standard error can only
// fail the run. Standard output is closed by its descriptor, so that the
// flush the C++ library makes at exit finds nothing to write; standard
// error stays open for whatever the runtime reports at exit.
int CloseStandardStreams(int Status) {
    errno = 0;
    std::cout.flush();
    bool outFailed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    int outError = errno;
    if (::close(STDOUT_FILENO) != 0) {
        outFailed = true;
        outError = outError != 0 ? outError : errno;
    }
    if (outFailed) {
        std::cerr << "tindrel-cli: cannot write to standard output"
                  << (outError != 0 ? std::string(": ") + std::strerror(outError) : "") << "\n";
        Status = Status == esOk ? esFailed : Status;
    }
    std::cerr.flush();
    if (!std::cerr || std::ferror(stderr) != 0)
        Status = Status == esOk ? esFailed : Status;
    return Status;
}

} // namespace

int UsageError(TCommandContext& Context, const TCommand& Command, const std::string& Problem) {
    Context.Err << "tindrel-cli " << Command.Name << ": " << Problem << "\nTry 'tindrel-cli "
                << Command.Name << " --help' for more information.\n";
    return esUsage;
}

int main(int argc, char** argv) {
    OpenClosedStandardStreams();
    PngCodecStartup();
    return CloseStandardStreams(Run({argv + 1, argv + argc}));
}
