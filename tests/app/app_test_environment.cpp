// The program's own application class for the window test binaries, with the
// errors it would show kept for the tests, and stored pictures to add.
#include "app_test_environment.h"

#include "png_codec.h"
#include "tindrel_application.h"
#include "unitTovuLanguages.h"

#include <QLocale>

#include <filesystem>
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

std::string StoredPng(const TScratchFolder& Scratch, const std::string& Name, uint32_t Side) {
    const std::string path = Scratch / Name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, MakePng(Side, Side, 2, 0, Ramp));
    return path;
}

void TOwnSettingsTest::SetUp() {
    PngCodecStartup();
    TovuLanguagesShutdown();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FScratch / "config"));
    std::filesystem::create_directories(FScratch / "config/Tindrel");
    TakeShownErrors();
}

void TOwnSettingsTest::TearDown() {
    TovuLanguagesShutdown();
    qunsetenv("XDG_CONFIG_HOME");
    QLocale::setDefault(QLocale::system());
}

std::string TOwnSettingsTest::SettingsPath() const {
    return FScratch / "config/Tindrel/Settings.ini";
}

void TOwnSettingsTest::WriteSettings(const std::string& Lines) const {
    WriteFileBytes(SettingsPath(), AsBytes("[Tindrel]\n" + Lines));
}

// Linked as an object file, so the registration is never dropped.
const auto* const ApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment<TRecordingApplication>);
