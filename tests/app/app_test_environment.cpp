#include "app_test_environment.h"

#include "tindrel_application.h"

#include <utility>

namespace {

QStringList ShownErrors;

class TRecordingApplication : public TTindrelApplication {
public:
    using TTindrelApplication::TTindrelApplication;

protected:
    void ShowException(const QString& Message) override { ShownErrors.append(Message); }
};

} // namespace

QStringList TakeShownErrors() {
    return std::exchange(ShownErrors, {});
}

// Linked as an object file, so the registration is never dropped.
const auto* const ApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment<TRecordingApplication>);
