#pragma once

// One QApplication for every test of a window test binary, created by a gtest
// environment rather than in main, so that listing the tests needs no display.

#include <QString>

#include <ostream>

// Readable failure messages for Qt strings.
void PrintTo(const QString& Text, std::ostream* Stream);
