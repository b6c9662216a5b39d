#include "app_test_environment.h"

#include "tindrel_application.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

void PrintTo(const QString& Text, std::ostream* Stream) {
    *Stream << '"' << Text.toStdString() << '"';
}

namespace {

QStringList ShownErrors;

class TRecordingApplication : public TTindrelApplication {
public:
    using TTindrelApplication::TTindrelApplication;

protected:
    void ShowException(const QString& Message) override { ShownErrors.append(Message); }
};

class TApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int Argc = 1;
        static char Name[] = "tindrel_window_test";
        static char* Argv[] = {Name, nullptr};
        FApplication = std::make_unique<TRecordingApplication>(Argc, Argv);
    }
    void TearDown() override { FApplication.reset(); }

private:
    std::unique_ptr<TRecordingApplication> FApplication;
};

} // namespace

QStringList TakeShownErrors() {
    return std::exchange(ShownErrors, {});
}

// Linked as an object file, so the registration is never dropped.
const auto* const ApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);
