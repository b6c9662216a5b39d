// The application object that shows an error escaping an event handler.
#include "tindrel_application.h"

#include <QLibraryInfo>
#include <QMessageBox>

#include <exception>

TTindrelApplication::TTindrelApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
    setApplicationName(QStringLiteral("Tindrel"));
}

// Events of nested loops, such as an open dialog's, pass through here as well. After an error the
// event counts as not handled; anything thrown that is no std::exception passes on.
bool TTindrelApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    }
    return false;
}

void TTindrelApplication::ShowException(const QString& Message) {
    QMessageBox::critical(activeWindow(), applicationName(), Message);
}

bool TTindrelApplication::InstallQtTranslation(const QLocale& Locale) {
    // Taken out first, so a repeated call replaces the language, and a failed load leaves no
    // earlier one installed.
    removeTranslator(&FQtTranslator);
    if (!FQtTranslator.load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    return installTranslator(&FQtTranslator);
}
