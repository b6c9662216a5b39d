#pragma once

// One Qt application object for every test of a binary, created by a gtest
// environment rather than in main, so that listing the tests needs no display.

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& Text, std::ostream* Stream) {
    *Stream << '"' << Text.toStdString() << '"';
}

template <class TApplication> class TQtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int Argc = 1;
        static char Name[] = "tindrel_test";
        static char* Argv[] = {Name, nullptr};
        FApplication = std::make_unique<TApplication>(Argc, Argv);
    }
    void TearDown() override { FApplication.reset(); }

private:
    std::unique_ptr<TApplication> FApplication;
};
