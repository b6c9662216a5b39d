// Desktop notifications over D-Bus.
#include "desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

namespace {

const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationPath = QStringLiteral("/org/freedesktop/Notifications");
// The service chooses how long the notification stays.
constexpr int ServerTimeout = -1;

} // namespace

void NotifyDesktop(const QString& Title, const QString& Text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        NotificationService, NotificationPath, NotificationService, QStringLiteral("Notify"));
    // Application name, id to replace (none), icon, summary, body, actions,
    // hints, timeout.
    call << QStringLiteral("Tindrel") << 0U << QStringLiteral("tindrel") << Title << Text
         << QStringList() << QVariantMap() << ServerTimeout;
    // The answer, or the bus's error when no service runs, is not waited for.
    bus.send(call);
}

bool OutOfSight(const QWidget* Window) {
    return Window->isMinimized() || !Window->isActiveWindow();
}
