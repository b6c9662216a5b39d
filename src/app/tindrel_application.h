#pragma once

// The application object of the window program.

#include <QApplication>

// The application object: an error that escapes an event handler is shown in
// a message box and the program goes on.
class TTindrelApplication : public QApplication {
    Q_OBJECT

public:
    TTindrelApplication(int& Argc, char** Argv);

    bool notify(QObject* Receiver, QEvent* Event) override;

protected:
    // The default error report.
    virtual void ShowException(const QString& Message);
};
