#include "app_test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

void PrintTo(const QString& Text, std::ostream* Stream) {
    *Stream << '"' << Text.toStdString() << '"';
}

namespace {

class TApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int Argc = 1;
        static char Name[] = "tindrel_window_test";
        static char* Argv[] = {Name, nullptr};
        FApplication = std::make_unique<QApplication>(Argc, Argv);
    }
    void TearDown() override { FApplication.reset(); }

private:
    std::unique_ptr<QApplication> FApplication;
};

} // namespace

// Linked as an object file, so the registration is never dropped.
const auto* const ApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);
