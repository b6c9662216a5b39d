// "Open with": paths handed to the window by the desktop, on the command line
// and by a second program, and the socket that carries them.
#include "frmTindrelMain.h"

#include "app_test_environment.h"
#include "png_deflate.h"
#include "test_images.h"
#include "tindrel_instance.h"
#include "tindrel_version.h"
#include "unitTovuLanguages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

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
class TOpenWithTest : public TOwnSettingsTest {
protected:
    void SetUp() override {
        TOwnSettingsTest::SetUp();
        // The user's runtime folder, as the session makes it: the user's alone.
        fs::create_directories(FScratch / "runtime");
        fs::permissions(FScratch / "runtime", fs::perms::owner_all);
        WriteSettings("Auto Compress=1\nCreate Backup=1\n");
    }

    // Starts the program file of the build in the test's folder.
    void Start(QProcess& Program, const QStringList& Arguments,
               const QProcessEnvironment& Environment) {
        Program.setWorkingDirectory(Q(FScratch.Path()));
        Program.setProcessEnvironment(Environment);
        Program.start(QStringLiteral(TINDREL_PROGRAM), Arguments);
    }
    QProcessEnvironment OffscreenEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(FScratch / "config"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Q(FScratch / "runtime"));
        return environment;
    }
};

// Replaced by a smaller file, with the original kept as its backup.
bool Compressed(const std::string& Path) {
    std::error_code error;
    const auto backup = fs::file_size(fs::path(Path).replace_extension(".png.bak"), error);
    const auto size = error ? 0 : fs::file_size(Path, error);
    return !error && size < backup;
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
    const std::string first = StoredPng(FScratch, "z.png");
    const std::string direct = StoredPng(FScratch, "pictures/a.PNG");
    const std::string nested = StoredPng(FScratch, "pictures/sub/b.png");
    WriteFileBytes(FScratch / "pictures/notes.txt", AsBytes("not a picture"));
    const std::string last = StoredPng(FScratch, "last.png");

    TTindrelMainForm window;
    ASSERT_TRUE(window.AutoCheckBox->isChecked());
    window.show();
    window.OpenFiles({Q(first), Q(FScratch / "pictures"), Q(last)});
    EXPECT_EQ(window.PngListView->topLevelItemCount(), 0);
    // The batch, and the run that Auto Compress starts, end before this returns.
    QCoreApplication::processEvents();

    const std::vector<std::string> listed = {first, direct, nested, last};
    ASSERT_EQ(window.PngListView->topLevelItemCount(), std::ssize(listed));
    for (int row = 0; row < std::ssize(listed); ++row) {
        EXPECT_EQ(window.GetFilename(row), Q(listed[row]));
        EXPECT_EQ(window.GetStatus(row), QStringLiteral("Done"));
    }
    EXPECT_TRUE(AllCompressed(listed));
    EXPECT_TRUE(TakeShownErrors().isEmpty());
}

// As a file manager starts it: Qt's options first, paths relative to its folder.
TEST_F(TOpenWithTest, ProgramStartedWithPathsCompressesThemAndStaysOpen) {
    const std::vector<std::string> files = {
        StoredPng(FScratch, "first.png"), StoredPng(FScratch, "pictures/b.png"),
        StoredPng(FScratch, "pictures/sub/c.png"), StoredPng(FScratch, "-dash.png")};
    QProcess program;
    Start(program, {"-platform", "offscreen", "first.png", "pictures", "--", "-dash.png"},
          OffscreenEnvironment());
    ASSERT_TRUE(program.waitForStarted());
    const QDeadlineTimer deadline(60000);
    while (!AllCompressed(files) && !deadline.hasExpired() &&
           program.state() == QProcess::Running) {
        program.waitForFinished(20);
    }
    const bool stillRunning = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(stillRunning) << program.readAllStandardError().toStdString();
    for (const std::string& file : files) {
        EXPECT_TRUE(Compressed(file)) << file;
    }
}

TEST_F(TOpenWithTest, TerminalOptionsAreAnsweredWithoutAWindow) {
    // No display: the program must answer before it asks for one.
    QProcessEnvironment noDisplay = OffscreenEnvironment();
    noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    noDisplay.remove(QStringLiteral("DISPLAY"));
    noDisplay.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const struct {
        QStringList Arguments;
        QProcessEnvironment Environment;
        int ExitCode;
        QString Output;
        QString Errors;
    } cases[] = {
        {{"--help"}, noDisplay, 0, "Usage: tindrel ", Absent},
        {{"a.png", "-h"}, noDisplay, 0, "Usage: tindrel ", Absent},
        {{"--version"},
         noDisplay,
         0,
         "tindrel " TINDREL_VERSION_STRING "\n" + QString::fromStdString(DeflateLibraryVersions()) +
             "\n",
         Absent},
        {{"-platform", "offscreen", "--bogus", "first.png"},
         OffscreenEnvironment(),
         2,
         Absent,
         "unknown option '--bogus'"},
        {{"--bogus", "first.png"}, noDisplay, 2, Absent, "unknown option '--bogus'"},
        {{"-style", "fusion", "--style=fusion", "first.png", "-x"},
         noDisplay,
         2,
         Absent,
         "unknown option '-x'"},
    };
    const std::string file = StoredPng(FScratch, "first.png");
    const TBytes original = ReadFileBytes(file);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Arguments.join(' ').toStdString());
        QProcess program;
        Start(program, testCase.Arguments, testCase.Environment);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), testCase.ExitCode);
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(Holds(output, testCase.Output)) << "standard output";
        EXPECT_TRUE(Holds(errors, testCase.Errors)) << "standard error";
    }
    EXPECT_EQ(ReadFileBytes(file), original);
}

// A second "Open with" reaches the window that is open instead of opening another.
TEST_F(TOpenWithTest, SecondProgramHandsItsPathsToTheOpenWindowAndEnds) {
    const std::vector<std::string> files = {StoredPng(FScratch, "one.png"),
                                            StoredPng(FScratch, "pictures/two.png")};
    QProcess window;
    Start(window, {"-platform", "offscreen"}, OffscreenEnvironment());
    ASSERT_TRUE(window.waitForStarted());
    const QDeadlineTimer deadline(60000);
    while (!fs::exists(FScratch / "runtime/tindrel-window") && !deadline.hasExpired()) {
        window.waitForFinished(20);
    }
    ASSERT_TRUE(fs::exists(FScratch / "runtime/tindrel-window"));

    QProcess second;
    Start(second, {"-platform", "offscreen", "one.png", "pictures"}, OffscreenEnvironment());
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    while (!AllCompressed(files) && !deadline.hasExpired() && window.state() == QProcess::Running) {
        window.waitForFinished(20);
    }
    const bool stillRunning = window.state() == QProcess::Running;
    window.kill();
    window.waitForFinished();
    EXPECT_TRUE(stillRunning) << window.readAllStandardError().toStdString();
    EXPECT_TRUE(AllCompressed(files));
}

// The program built as the start script builds it finds its language files
// beside itself, for German as spoken in Germany, Austria and Switzerland.
TEST_F(TOpenWithTest, ProgramInTheBuildTreeFindsItsLanguageFiles) {
    const fs::path program = fs::path(TINDREL_PROGRAM).parent_path();
    for (const uint32_t localeId : {0x0407u, 0x0C07u, 0x0807u}) {
        EXPECT_EQ(FindLanguageFile(program, localeId), program / "Languages" / "0407.ini");
    }
}

// What arrives on the socket is only ever a list of paths of bounded size.
TEST_F(TOpenWithTest, SocketTakesWellFormedListsOnly) {
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(FScratch / "runtime"));
    TTindrelInstance instance;
    QList<QStringList> received;
    ASSERT_TRUE(instance.Listen([&received](const QStringList& Paths) { received.append(Paths); }));
    const auto send = [](const QByteArray& Message) {
        QLocalSocket socket;
        socket.connectToServer(TTindrelInstance::SocketPath());
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(Message);
        socket.flush();
        // The window ends every connection, taken or refused.
        return QTest::qWaitFor(
            [&socket] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000);
    };
    const auto framed = [](const QByteArray& Payload, quint32 Length) {
        QByteArray message;
        QDataStream out(&message, QIODevice::WriteOnly);
        out << Length;
        return message + Payload;
    };
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << QStringList({"/a/b.png", "/c"});
    }
    EXPECT_TRUE(send(framed("not a list", 10)));
    EXPECT_TRUE(send(framed(QByteArray(16, 'x'), 0xFFFFFFFF)));
    EXPECT_TRUE(send(framed(payload + "extra", quint32(payload.size()))));
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(send(framed(payload, quint32(payload.size()))));
    EXPECT_EQ(received, QList<QStringList>({{"/a/b.png", "/c"}}));
    qunsetenv("XDG_RUNTIME_DIR");
}
