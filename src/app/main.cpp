// tindrel: the window program; start-ups in their order, then the main window's loop.
#include "frmTindrelMain.h"
#include "png_codec.h"
#include "png_deflate.h"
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

// The options Qt's application object takes out of the arguments, with one
// dash; Qt takes them with two as well.
struct TQtOption {
    const char* Name;
    bool TakesValue;
};
constexpr TQtOption QtOptions[] = {{"-platform", true},        {"-platformpluginpath", true},
                                   {"-platformtheme", true},   {"-plugin", true},
                                   {"-qwindowgeometry", true}, {"-qwindowtitle", true},
                                   {"-qwindowicon", true},     {"-geometry", true},
                                   {"-title", true},           {"-icon", true},
                                   {"-display", true},         {"-name", true},
                                   {"-visual", true},          {"-session", true},
                                   {"-style", true},           {"-stylesheet", true},
                                   {"-reverse", false},        {"-widgetcount", false},
                                   {"-nograb", false},         {"-dograb", false},
                                   {"-sync", false},           {"-testability", false},
                                   {"-qmljsdebugger", false}};

// The Qt option the argument names, given as "-name", "--name" or "-name=value".
const TQtOption* FindQtOption(const char* Argument) {
    const char* name = std::strncmp(Argument, "--", 2) == 0 ? Argument + 1 : Argument;
    for (const TQtOption& option : QtOptions) {
        const size_t length = std::strlen(option.Name);
        if (std::strncmp(name, option.Name, length) == 0 &&
            (name[length] == '\0' || name[length] == '=')) {
            return &option;
        }
    }
    return nullptr;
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

// The first option neither this program nor Qt knows, or null. Found before
// the window system is reached, so that a mistyped option is a usage error
// without a display too.
const char* FindUnknownOption(int Argc, char** Argv) {
    for (int index = 1; index < Argc && !IsEndOfOptions(Argv[index]); ++index) {
        const char* argument = Argv[index];
        if (argument[0] != '-') {
            continue;
        }
        const TQtOption* option = FindQtOption(argument);
        if (option == nullptr) {
            return argument;
        }
        if (option->TakesValue && std::strchr(argument, '=') == nullptr) {
            ++index;
        }
    }
    return nullptr;
}

int ReportUnknownOption(const QString& Option) {
    std::fprintf(stderr, "tindrel: unknown option '%s'\nTry 'tindrel --help'.\n",
                 Option.toLocal8Bit().constData());
    return ExitUsage;
}

int AnswerTerminalRequest(TTerminalRequest Request) {
    if (Request == TTerminalRequest::trHelp) {
        std::fputs(HelpText, stdout);
    } else {
        std::printf("tindrel %s\n%s\n", TINDREL_VERSION_STRING, DeflateLibraryVersions().c_str());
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

// A window of this user already runs: it takes the paths as a drop, and
// this program ends.
int RunWindow(const QStringList& Paths) {
    if (TTindrelInstance::HandOver(Paths)) {
        return 0;
    }
    TTindrelMainForm tindrelMainForm;
    TTindrelInstance instance;
    instance.Listen([&tindrelMainForm](const QStringList& HandedOver) {
        tindrelMainForm.TakeHandedOverPaths(HandedOver);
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
    if (const char* unknownOption = FindUnknownOption(argc, argv)) {
        return ReportUnknownOption(QString::fromLocal8Bit(unknownOption));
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
