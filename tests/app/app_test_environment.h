#pragma once

// The window test binaries run on the program's own application class, with
// its error report recorded instead of shown in a message box.

#include "../support/qt_application_environment.h"

#include <QStringList>

// The messages the error report has shown since the last call, oldest first.
QStringList TakeShownErrors();
