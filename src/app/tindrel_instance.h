#pragma once

// One window per user: the first program listens on a local socket in the
// user's runtime folder; a later one hands its paths over to it and ends.

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <functional>

class QLocalSocket;
class QWidget;

// Brings the window that took handed-over paths to the front, out of the
// task bar if it was minimised, so that the hand-over is seen.
void BringForward(QWidget* Window);

class TTindrelInstance : public QObject {
    Q_OBJECT

public:
    using TReceiver = std::function<void(const QStringList& Paths)>;

    // In the user's runtime folder, which only the user may enter; empty
    // when there is none.
    static QString SocketPath();
    // Gives the paths to the window that listens; false when none does.
    static bool HandOver(const QStringList& Paths);

    // Listens for later programs; the paths each one hands over go to
    // Receiver on this thread. False when the socket cannot be made.
    bool Listen(TReceiver Receiver);

private:
    void TakeConnection();
    void ReadHandOver(QLocalSocket* Socket);

    QLocalServer FServer;
    TReceiver FReceiver;
};
