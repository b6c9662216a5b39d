// tindrel: the window program; start-ups in their order, then the main window's loop.
#include "frmTindrelMain.h"
#include "png_codec.h"
#include "tindrel_application.h"
#include "tindrel_instance.h"
#include "tindrel_version.h"
#include "unitTovuLanguages.h"

#include <QDir>
#include <QLocale>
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
    "While a Tindrel window of the same user is open, the PATHs are added to its\n"
    "list instead, and this program ends.\n"
    "\n"
    "Qt's own options, such as -style NAME and -platform NAME, are taken too.\n"
    "Exit status: 0 when the window was closed, 2 usage error.\n";

enum class TTerminalRequest { trNone, trHelp, trVersion };

bool IsEndOfOptions(const char* Argument) {
    return std::strcmp(Argument, "--") == 0;
}

// Answered before the window system is reached, so that they work without a display.
TTerminalRequest FindTerminalRequest(int Argc, char** Argv) {
    for (int index = 1; index < Argc && !IsEndOfOptions(Argv[index]); ++index) {
        if (std::strcmp(Argv[index], "--help") == 0 || std::strcmp(Argv[index], "-h") == 0) {
            return TTerminalRequest::trHelp;
        }
        if (std::strcmp(Argv[index], "--version") == 0) {
            return TTerminalRequest::trVersion;
        }
    }
    return TTerminalRequest::trNone;
}

int AnswerTerminalRequest(TTerminalRequest Request) {
    if (Request == TTerminalRequest::trHelp) {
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
    TCommandLine commandLine;
    bool options = true;
    for (const QString& argument : Arguments.mid(1)) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && argument.startsWith(QLatin1Char('-'))) {
            commandLine.UnknownOption = argument;
            break;
        } else {
            commandLine.Paths.append(QDir::cleanPath(QDir::current().absoluteFilePath(argument)));
        }
    }
    return commandLine;
}

int ReportUnknownOption(const QString& Option) {
    std::fprintf(stderr, "tindrel: unknown option '%s'\nTry 'tindrel --help'.\n",
                 Option.toLocal8Bit().constData());
    return ExitUsage;
}

// A window of this user already runs: it takes the paths as a drop, and
// this program ends.
int RunWindow(const QStringList& Paths) {
    if (TTindrelInstance::HandOver(Paths)) {
        return 0;
    }
    TTindrelMainForm tindrelMainForm;
    TTindrelInstance instance;
    instance.Listen([&tindrelMainForm](const QStringList& HandedOver) {
        tindrelMainForm.OpenFiles(HandedOver);
        tindrelMainForm.raise();
        tindrelMainForm.activateWindow();
    });
    tindrelMainForm.show();
    if (!Paths.isEmpty()) {
        tindrelMainForm.OpenFiles(Paths);
    }
    return TTindrelApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    const TTerminalRequest request = FindTerminalRequest(argc, argv);
    if (request != TTerminalRequest::trNone) {
        return AnswerTerminalRequest(request);
    }
    // The codec's registry and the language table are complete before any window exists.
    PngCodecStartup();
    TovuLanguagesStartup();
    int result = 0;
    {
        TTindrelApplication application(argc, argv);
        application.InstallQtTranslation(QLocale());
        const TCommandLine commandLine = ReadCommandLine(TTindrelApplication::arguments());
        result = commandLine.UnknownOption.isEmpty()
                     ? RunWindow(commandLine.Paths)
                     : ReportUnknownOption(commandLine.UnknownOption);
    }
    TovuLanguagesShutdown();
    return result;
}
