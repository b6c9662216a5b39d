#pragma once

// The application object of the window program.

#include <QApplication>
#include <QTranslator>

// The application object: an error that escapes an event handler is shown in
// a message box and the program goes on.
class TTindrelApplication : public QApplication {
    Q_OBJECT

public:
    TTindrelApplication(int& Argc, char** Argv);

    bool notify(QObject* Receiver, QEvent* Event) override;

    // Qt's own texts (file dialog, message box buttons) in the locale's
    // language; false, leaving them English, when Qt has none for it.
    bool InstallQtTranslation(const QLocale& Locale);

protected:
    // The default error report.
    virtual void ShowException(const QString& Message);

private:
    QTranslator FQtTranslator;
};
