// tindrel: the window program; start-ups in their order, then the main window's loop.
#include "frmTindrelMain.h"
#include "png_codec.h"
#include "tindrel_application.h"
#include "tindrel_version.h"
#include "unitTovuLanguages.h"

#include <QDir>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

constexpr int ExitUsage = 2;

const char* const HelpText =
    "Usage: tindrel [OPTION...] [--] [PATH...]\n"
    "\n"
    "Opens the Tindrel window, which makes PNG files smaller without changing the\n"
    "picture they hold. The PATHs, PNG files and folders, are added to the list as\n"
    "if they had been dropped on the window: a folder gives the .png files below\n"
    "it. With Auto Compress on, a run starts at once.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help and end\n"
    "  --version    show the version number and end\n"
    "  --           end of the options: every later argument is a PATH\n"
    "\n"
    "Qt's own options, such as -style NAME and -platform NAME, are taken too.\n"
    "Exit status: 0 when the window was closed, 2 usage error.\n";

enum class TTerminalRequest { None, Help, Version };

bool IsEndOfOptions(const char* Argument) {
    return std::strcmp(Argument, "--") == 0;
}

// Answered before the window system is reached, so that they work without a display.
TTerminalRequest FindTerminalRequest(int Argc, char** Argv) {
    for (int Index = 1; Index < Argc && !IsEndOfOptions(Argv[Index]); ++Index) {
        if (std::strcmp(Argv[Index], "--help") == 0 || std::strcmp(Argv[Index], "-h") == 0) {
            return TTerminalRequest::Help;
        }
        if (std::strcmp(Argv[Index], "--version") == 0) {
            return TTerminalRequest::Version;
        }
    }
    return TTerminalRequest::None;
}

int AnswerTerminalRequest(TTerminalRequest Request) {
    if (Request == TTerminalRequest::Help) {
        std::fputs(HelpText, stdout);
    } else {
        std::printf("tindrel %s\n", TINDREL_VERSION_STRING);
    }
    return 0;
}

struct TCommandLine {
    QStringList Paths;
    QString UnknownOption;
};

// The arguments that Qt left; relative paths are taken from the current folder.
TCommandLine ReadCommandLine(const QStringList& Arguments) {
    TCommandLine CommandLine;
    bool Options = true;
    for (const QString& Argument : Arguments.mid(1)) {
        if (Options && Argument == QLatin1String("--")) {
            Options = false;
        } else if (Options && Argument.startsWith(QLatin1Char('-'))) {
            CommandLine.UnknownOption = Argument;
            break;
        } else {
            CommandLine.Paths.append(QDir::cleanPath(QDir::current().absoluteFilePath(Argument)));
        }
    }
    return CommandLine;
}

int ReportUnknownOption(const QString& Option) {
    std::fprintf(stderr, "tindrel: unknown option '%s'\nTry 'tindrel --help'.\n",
                 Option.toLocal8Bit().constData());
    return ExitUsage;
}

int RunWindow(const QStringList& Paths) {
    TTindrelMainForm TindrelMainForm;
    TindrelMainForm.show();
    if (!Paths.isEmpty()) {
        TindrelMainForm.OpenFiles(Paths);
    }
    return TTindrelApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    const TTerminalRequest Request = FindTerminalRequest(argc, argv);
    if (Request != TTerminalRequest::None) {
        return AnswerTerminalRequest(Request);
    }
    // The codec's registry and the language table are complete before any window exists.
    PngCodecStartup();
    TovuLanguagesStartup();
    int Result = 0;
    {
        TTindrelApplication Application(argc, argv);
        const TCommandLine CommandLine = ReadCommandLine(TTindrelApplication::arguments());
        Result = CommandLine.UnknownOption.isEmpty()
                     ? RunWindow(CommandLine.Paths)
                     : ReportUnknownOption(CommandLine.UnknownOption);
    }
    TovuLanguagesShutdown();
    return Result;
}
