// tindrel-cli: Tindrel for terminals and scripts.
#include "cli_command.h"
#include "exception.h"
#include "png_codec.h"
#include "tindrel_version.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

const TCommand* const Commands[] = {&InfoCommand, &CompressCommand, &RecodeCommand};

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
           "  -h, --help   show this help and end\n"
           "  --version    show the version number and end\n"
           "\nRun 'tindrel-cli COMMAND --help' for the options of a command.\n";
}

const TCommand* FindCommand(const std::string& Name) {
    for (const TCommand* command : Commands)
        if (Name == command->Name)
            return command;
    return nullptr;
}

bool WantsHelp(const TCommandContext& Context) {
    for (const std::string& arg : Context.Args)
        if (arg == "--help" || arg == "-h")
            return true;
    return false;
}

} // namespace

int UsageError(TCommandContext& Context, const TCommand& Command, const std::string& Problem) {
    Context.Err << "tindrel-cli " << Command.Name << ": " << Problem << "\n\n" << Command.Help;
    return esUsage;
}

int main(int argc, char** argv) {
    PngCodecStartup();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintOverview(std::cerr);
        return esUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        PrintOverview(std::cout);
        return esOk;
    }
    if (args[0] == "--version") {
        std::cout << "tindrel-cli " << TINDREL_VERSION_STRING << "\n";
        return esOk;
    }
    const TCommand* command = FindCommand(args[0]);
    if (!command) {
        std::cerr << "tindrel-cli: unknown command '" << args[0] << "'\n\n";
        PrintOverview(std::cerr);
        return esUsage;
    }
    TCommandContext context{{args.begin() + 1, args.end()}, std::cout, std::cerr};
    if (WantsHelp(context)) {
        context.Out << command->Help;
        return esOk;
    }
    try {
        return command->Run(context);
    } catch (const Exception& e) {
        std::cerr << e.what() << "\n";
        return esFailed;
    }
}
