#include "frmTindrelMain.h"

#include "app_test_environment.h"
#include "png_codec.h"
#include "test_images.h"
#include "tindrel_version.h"
#include "unitTovuLanguages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

// Paths handed to the window from outside, on settings of the test's own.
class TOpenWithTest : public ::testing::Test {
protected:
    void SetUp() override {
        PngCodecStartup();
        TovuLanguagesShutdown();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FScratch / "config"));
        fs::create_directories(FScratch / "config/Tindrel");
        WriteFileBytes(FScratch / "config/Tindrel/Settings.ini",
                       AsBytes("[Tindrel]\nAuto Compress=1\nCreate Backup=1\n"));
        TakeShownErrors();
    }
    void TearDown() override {
        TovuLanguagesShutdown();
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Starts the program file of the build in the test's folder.
    void Start(QProcess& Program, const QStringList& Arguments,
               const QProcessEnvironment& Environment) {
        Program.setWorkingDirectory(Q(FScratch.Path()));
        Program.setProcessEnvironment(Environment);
        Program.start(QStringLiteral(TINDREL_PROGRAM), Arguments);
    }
    QProcessEnvironment OffscreenEnvironment() const {
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(FScratch / "config"));
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return Environment;
    }

    TScratchFolder FScratch;
};

// Replaced by a smaller file, with the original kept as its backup.
bool Compressed(const std::string& Path) {
    std::error_code Error;
    const auto Backup = fs::file_size(fs::path(Path).replace_extension(".png.bak"), Error);
    const auto Size = Error ? 0 : fs::file_size(Path, Error);
    return !Error && Size < Backup;
}

bool AllCompressed(const std::vector<std::string>& Paths) {
    return std::all_of(Paths.begin(), Paths.end(), Compressed);
}

// Expected of a stream that must stay empty.
const QString Absent;

// The stream holds the expected text, or nothing at all where Absent is expected.
::testing::AssertionResult Holds(const QString& Stream, const QString& Expected) {
    if (Expected.isEmpty() ? Stream.isEmpty() : Stream.contains(Expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected " << (Expected.isEmpty() ? "nothing" : '"' + Expected.toStdString() + '"')
           << ", got \"" << Stream.toStdString() << '"';
}

} // namespace

TEST_F(TOpenWithTest, OpenedPathsAreAddedAsOneBatchOnceTheEventIsOverAndCompressed) {
    const std::string First = StoredPng(FScratch, "z.png");
    const std::string Direct = StoredPng(FScratch, "pictures/a.PNG");
    const std::string Nested = StoredPng(FScratch, "pictures/sub/b.png");
    WriteFileBytes(FScratch / "pictures/notes.txt", AsBytes("not a picture"));
    const std::string Last = StoredPng(FScratch, "last.png");

    TTindrelMainForm Window;
    ASSERT_TRUE(Window.AutoCheckBox->isChecked());
    Window.show();
    Window.OpenFiles({Q(First), Q(FScratch / "pictures"), Q(Last)});
    EXPECT_EQ(Window.PngListView->topLevelItemCount(), 0);
    // The batch, and the run that Auto Compress starts, end before this returns.
    QCoreApplication::processEvents();

    const std::vector<std::string> Listed = {First, Direct, Nested, Last};
    ASSERT_EQ(Window.PngListView->topLevelItemCount(), std::ssize(Listed));
    for (int Row = 0; Row < std::ssize(Listed); ++Row) {
        EXPECT_EQ(Window.GetFilename(Row), Q(Listed[Row]));
        EXPECT_EQ(Window.GetStatus(Row), QStringLiteral("Done"));
    }
    EXPECT_TRUE(AllCompressed(Listed));
    EXPECT_TRUE(TakeShownErrors().isEmpty());
}

// As a file manager starts it: Qt's options first, paths relative to its folder.
TEST_F(TOpenWithTest, ProgramStartedWithPathsCompressesThemAndStaysOpen) {
    const std::vector<std::string> Files = {
        StoredPng(FScratch, "first.png"), StoredPng(FScratch, "pictures/b.png"),
        StoredPng(FScratch, "pictures/sub/c.png"), StoredPng(FScratch, "-dash.png")};
    QProcess Program;
    Start(Program, {"-platform", "offscreen", "first.png", "pictures", "--", "-dash.png"},
          OffscreenEnvironment());
    ASSERT_TRUE(Program.waitForStarted());
    const QDeadlineTimer Deadline(60000);
    while (!AllCompressed(Files) && !Deadline.hasExpired() &&
           Program.state() == QProcess::Running) {
        Program.waitForFinished(20);
    }
    const bool StillRunning = Program.state() == QProcess::Running;
    Program.kill();
    Program.waitForFinished();
    EXPECT_TRUE(StillRunning) << Program.readAllStandardError().toStdString();
    for (const std::string& File : Files) {
        EXPECT_TRUE(Compressed(File)) << File;
    }
}

TEST_F(TOpenWithTest, TerminalOptionsAreAnsweredWithoutAWindow) {
    // No display: the program must answer before it asks for one.
    QProcessEnvironment NoDisplay = OffscreenEnvironment();
    NoDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    NoDisplay.remove(QStringLiteral("DISPLAY"));
    NoDisplay.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const struct {
        QStringList Arguments;
        QProcessEnvironment Environment;
        int ExitCode;
        QString Output;
        QString Errors;
    } Cases[] = {
        {{"--help"}, NoDisplay, 0, "Usage: tindrel ", Absent},
        {{"a.png", "-h"}, NoDisplay, 0, "Usage: tindrel ", Absent},
        {{"--version"}, NoDisplay, 0, "tindrel " TINDREL_VERSION_STRING "\n", Absent},
        {{"-platform", "offscreen", "--bogus", "first.png"},
         OffscreenEnvironment(),
         2,
         Absent,
         "unknown option '--bogus'"},
    };
    const std::string File = StoredPng(FScratch, "first.png");
    const Bytes Original = ReadFileBytes(File);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
        QProcess Program;
        Start(Program, Case.Arguments, Case.Environment);
        ASSERT_TRUE(Program.waitForFinished(30000));
        EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Program.exitCode(), Case.ExitCode);
        const QString Output = QString::fromLocal8Bit(Program.readAllStandardOutput());
        const QString Errors = QString::fromLocal8Bit(Program.readAllStandardError());
        EXPECT_TRUE(Holds(Output, Case.Output)) << "standard output";
        EXPECT_TRUE(Holds(Errors, Case.Errors)) << "standard error";
    }
    EXPECT_EQ(ReadFileBytes(File), Original);
}
