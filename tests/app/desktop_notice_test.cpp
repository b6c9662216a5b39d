// The desktop notification at the end of a long run, through a notification
// service of the test's own on a private session bus.
#include "frmTindrelMain.h"

#include "app_test_environment.h"
#include "png_codec.h"
#include "test_images.h"
#include "unitTovuLanguages.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QVariantMap>
#include <QWidget>

#include <memory>

namespace {

const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");

} // namespace

// Stands in for the desktop's notification service and keeps what it is sent.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct TNotice {
        QString Application;
        QString Summary;
        QString Body;
    };
    QList<TNotice> Received;

public slots:
    uint Notify(const QString& Application, uint, const QString&, const QString& Summary,
                const QString& Body, const QStringList&, const QVariantMap&, int) {
        Received.append({Application, Summary, Body});
        return static_cast<uint>(Received.size());
    }
};

class TDesktopNoticeTest : public ::testing::Test {
protected:
    // One bus for the binary: the program's connection to it is made once.
    static void SetUpTestSuite() {
        Bus = new QProcess;
        Bus->start(QStringLiteral(DBUS_DAEMON_PROGRAM),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
        ASSERT_TRUE(Bus->waitForStarted());
        ASSERT_TRUE(Bus->waitForReadyRead(10000));
        const QByteArray address = Bus->readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        Address = QString::fromUtf8(address);
    }
    static void TearDownTestSuite() {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake notifications"));
        Bus->terminate();
        Bus->waitForFinished();
        delete Bus;
        Bus = nullptr;
    }

    void SetUp() override {
        PngCodecStartup();
        TovuLanguagesShutdown();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FScratch / "config"));
        FWindow = std::make_unique<TTindrelMainForm>();
        FWindow->AutoCheckBox->setChecked(false);
        FWindow->BackupCheckBox->setChecked(false);
        FWindow->SetProcessorCount(1);
        FWindow->SetNoticeAfter(0);
        FWindow->show();
        FOther.show();
    }
    void TearDown() override {
        FWindow.reset();
        qunsetenv("XDG_CONFIG_HOME");
        QLocale::setDefault(QLocale::system());
    }

    // The service, on a connection of its own, as a desktop would run it.
    void StartService() {
        QDBusConnection service =
            QDBusConnection::connectToBus(Address, QStringLiteral("fake notifications"));
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                           &FService, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(NotificationService));
    }

    void Activate(QWidget* Window) {
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    }

    // Compresses one new file with the window as it is.
    void RunOnce() {
        FWindow->AddFiles(
            {QString::fromStdString(StoredPng(FScratch, "f" + std::to_string(++FFiles) + ".png"))});
        FWindow->ToggleRun();
        ASSERT_EQ(FWindow->Totals().Done, FFiles);
    }

    bool WaitForNotices(int Count) {
        return QTest::qWaitFor([&] { return FService.Received.size() >= Count; }, 10000);
    }

    static QProcess* Bus;
    static QString Address;
    TScratchFolder FScratch;
    std::unique_ptr<TTindrelMainForm> FWindow;
    QWidget FOther;
    TFakeNotifications FService;
    int FFiles = 0;
};

QProcess* TDesktopNoticeTest::Bus = nullptr;
QString TDesktopNoticeTest::Address;

// Without a service the end of a run sends into the void and goes on; with
// one, a run that ends while another window is active or the window is
// minimised is told, and one that ends in sight is not. Notices arrive in
// the order sent, so a notice that should not have been sent would be seen
// before the next expected one.
TEST_F(TDesktopNoticeTest, RunEndIsToldOnlyWhileTheWindowIsOutOfSight) {
    Activate(&FOther);
    RunOnce();
    EXPECT_TRUE(TakeShownErrors().isEmpty());

    StartService();
    Activate(FWindow.get());
    RunOnce();
    Activate(&FOther);
    RunOnce();
    ASSERT_TRUE(WaitForNotices(1));
    EXPECT_EQ(FService.Received[0].Application, "Tindrel");
    EXPECT_EQ(FService.Received[0].Summary, "Tindrel has ended its run");
    EXPECT_EQ(FService.Received[0].Body, FWindow->SummaryText());
    EXPECT_TRUE(FService.Received[0].Body.startsWith("3 done, "));

    // A short run is not worth a notice.
    FWindow->SetNoticeAfter(3600);
    RunOnce();
    FWindow->SetNoticeAfter(0);
    Activate(FWindow.get());
    FWindow->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FWindow->isMinimized(); }, 5000));
    RunOnce();
    ASSERT_TRUE(WaitForNotices(2));
    EXPECT_TRUE(FService.Received[1].Body.startsWith("5 done, "))
        << FService.Received[1].Body.toStdString();
    EXPECT_EQ(FService.Received.size(), 2);
}

#include "desktop_notice_test.moc"
