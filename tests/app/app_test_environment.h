#pragma once

// One application object for every test of a window test binary, created by a
// gtest environment rather than in main, so that listing the tests needs no
// display. It is the program's own application class, with its error report
// recorded instead of shown in a message box.

#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for Qt strings.
void PrintTo(const QString& Text, std::ostream* Stream);

// The messages the error report has shown since the last call, oldest first.
QStringList TakeShownErrors();
