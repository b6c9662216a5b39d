// The single-window hand-over: the local socket through which a second program hands its paths to
// the window, which comes forward.
#include "tindrel_instance.h"

#include <QDataStream>
#include <QIODevice>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace {

const char* const SocketName = "tindrel-window";
// How long a second program waits for the window at each step.
constexpr int HandOverTimeout = 5000;
// A hand-over is a length and the serialised paths; anything longer is refused.
constexpr quint32 MaxHandOverBytes = 16 * 1024 * 1024;
constexpr int LengthBytes = sizeof(quint32);
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;
// Where a connection keeps what has arrived so far.
const char* const ReceivedProperty = "tindrelReceived";

QByteArray EncodePaths(const QStringList& Paths) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << Paths;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed.setVersion(StreamVersion);
    framed << static_cast<quint32>(payload.size());
    return message + payload;
}

// The paths of a well-formed payload, nothing for anything else.
std::optional<QStringList> DecodePaths(const QByteArray& Payload) {
    QDataStream in(Payload);
    in.setVersion(StreamVersion);
    QStringList paths;
    in >> paths;
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    return paths;
}

} // namespace

QString TTindrelInstance::SocketPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + u'/' + QLatin1String(SocketName);
}

bool TTindrelInstance::HandOver(const QStringList& Paths) {
    const QString path = SocketPath();
    if (path.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(HandOverTimeout)) {
        return false;
    }
    const QByteArray message = EncodePaths(Paths);
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(HandOverTimeout)) {
            return false;
        }
    }
    // The window closes the connection once it has the paths.
    socket.waitForDisconnected(HandOverTimeout);
    return true;
}

bool TTindrelInstance::Listen(TReceiver Receiver) {
    const QString path = SocketPath();
    if (path.isEmpty()) {
        return false;
    }
    FReceiver = std::move(Receiver);
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on the socket: it was left by a program that ended.
    QLocalServer::removeServer(path);
    if (!FServer.listen(path)) {
        return false;
    }
    connect(&FServer, &QLocalServer::newConnection, this, &TTindrelInstance::TakeConnection);
    return true;
}

void TTindrelInstance::TakeConnection() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadHandOver(socket); });
    }
}

// Waits for the whole message; a length beyond the limit or a payload that
// is not a list of paths ends the connection without a word.
void TTindrelInstance::ReadHandOver(QLocalSocket* Socket) {
    QByteArray received = Socket->property(ReceivedProperty).toByteArray() + Socket->readAll();
    if (received.size() < LengthBytes) {
        Socket->setProperty(ReceivedProperty, received);
        return;
    }
    quint32 length = 0;
    {
        QDataStream in(received.left(LengthBytes));
        in.setVersion(StreamVersion);
        in >> length;
    }
    if (length > MaxHandOverBytes || received.size() > LengthBytes + qsizetype(length)) {
        Socket->abort();
        return;
    }
    if (received.size() < LengthBytes + qsizetype(length)) {
        Socket->setProperty(ReceivedProperty, received);
        return;
    }
    const std::optional<QStringList> paths = DecodePaths(received.mid(LengthBytes));
    Socket->setProperty(ReceivedProperty, QByteArray());
    Socket->disconnectFromServer();
    if (paths && FReceiver) {
        FReceiver(*paths);
    }
}

void BringForward(QWidget* Window) {
    Window->setWindowState((Window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    Window->show();
    Window->raise();
    Window->activateWindow();
}
