// The Savings button of the main window: its two options, off by default,
// kept with the settings and handed to every worker of a run.
#include "frmTindrelMain.h"

#include "app_test_environment.h"
#include "savings_fixtures.h"
#include "tovu_ini.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <memory>

namespace {

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

// A window on a settings folder of the test's own, Auto Compress off.
class TSavingsWindowTest : public TOwnSettingsTest {
protected:
    // The window goes first, while the settings folder that the base class set up is still in
    // place.
    void TearDown() override {
        FForm.reset();
        TOwnSettingsTest::TearDown();
    }

    // Builds a new window, which takes its options from the settings stored at that moment. The
    // previous window is destroyed by the assignment, so a reference or action got from it must
    // not be used afterwards. With Auto Compress off, adding files leaves the start of the run to
    // Run().
    TTindrelMainForm& Form() {
        FForm = std::make_unique<TTindrelMainForm>();
        FForm->AutoCheckBox->setChecked(false);
        FForm->BackupCheckBox->setChecked(false);
        FForm->SetProcessorCount(2);
        return *FForm;
    }
    // Looks the action up by object name, not by caption, in the window Form() made last. The
    // result is null when the menu or the item is not found.
    QAction* Item(const char* Name) const {
        auto* menu = FForm->SavingsButton->findChild<QMenu*>("SavingsMenu");
        return menu != nullptr ? menu->findChild<QAction*>(Name) : nullptr;
    }
    // The checked items of the menu, by name.
    QStringList Checked() const {
        // Names come out in the order of the array below, whatever order the items were triggered
        // in, so expected lists must follow it too.
        QStringList names;
        for (const char* name :
             {"StripNoneItem", "StripSafeItem", "StripAllItem", "CleanAlphaItem"}) {
            if (Item(name)->isChecked()) {
                names.append(name);
            }
        }
        return names;
    }
    // Compresses the files in one run and returns when it ends.
    void Run(const std::vector<std::string>& Files) {
        QStringList paths;
        for (const std::string& file : Files) {
            paths.append(Q(file));
        }
        // Rows are added to those already listed, so row numbers match the indexes of Files only
        // on a new window.
        FForm->AddFiles(paths);
        FForm->ToggleRun();
    }

    std::unique_ptr<TTindrelMainForm> FForm;
};

TEST_F(TSavingsWindowTest, OptionsAreOffByDefaultAndEachSaysWhatItDoes) {
    TTindrelMainForm& window = Form();
    EXPECT_EQ(Checked(), QStringList({"StripNoneItem"}));
    auto* menu = window.SavingsButton->findChild<QMenu*>("SavingsMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(window.SavingsButton->menu(), menu);
    EXPECT_TRUE(menu->toolTipsVisible());
    EXPECT_TRUE(window.SavingsButton->toolTip().startsWith("Savings that change nothing"));
    const std::pair<const char*, const char*> hints[] = {
        {"StripSafeItem", "Removes texts, times, the Exif data"},
        {"StripAllItem", "Keeps only what the pixels"},
        {"CleanAlphaItem", "Sets the colour under fully transparent pixels"}};
    for (const auto& [name, start] : hints) {
        EXPECT_TRUE(Item(name)->toolTip().contains(start)) << name;
    }
    // A click opens the menu.
    bool opened = false;
    // The timer has to be set before the click: it fires while click() is still showing the menu,
    // notes that the menu is visible and closes it. Set afterwards, it would come too late for the
    // check of opened.
    QTimer::singleShot(0, menu, [&] {
        opened = menu->isVisible();
        menu->close();
    });
    window.SavingsButton->click();
    EXPECT_TRUE(opened);
    // The strip levels are one choice; cleaning goes with any of them.
    Item("StripAllItem")->trigger();
    Item("CleanAlphaItem")->trigger();
    EXPECT_EQ(Checked(), QStringList({"StripAllItem", "CleanAlphaItem"}));
}

// The button stays checked while a saving is on, also after a click opens
// the menu, and its hint names the savings chosen by what they remove; the
// settings keep their stored values.
TEST_F(TSavingsWindowTest, ButtonShowsThatASavingIsOnAndNamesIt) {
    TTindrelMainForm& window = Form();
    // Taken while no saving is on, so it is the bare hint to which the "On:" line is later added.
    const QString hint = window.SavingsButton->toolTip();
    EXPECT_FALSE(window.SavingsButton->isChecked());
    // The & marks the shortcut letter in the caption; the button's hint shows the same words
    // without it.
    EXPECT_EQ(Item("StripSafeItem")->text(), "Remove metadata &viewers ignore");
    EXPECT_EQ(Item("StripAllItem")->text(), "Remove &all metadata");

    Item("StripSafeItem")->trigger();
    EXPECT_TRUE(window.SavingsButton->isChecked());
    EXPECT_EQ(window.SavingsButton->toolTip(), hint + "\nOn: Remove metadata viewers ignore");
    auto* menu = window.SavingsButton->findChild<QMenu*>("SavingsMenu");
    QTimer::singleShot(0, menu, [menu] { menu->close(); });
    window.SavingsButton->click();
    EXPECT_TRUE(window.SavingsButton->isChecked());

    Item("StripAllItem")->trigger();
    Item("CleanAlphaItem")->trigger();
    EXPECT_EQ(window.SavingsButton->toolTip(),
              hint + "\nOn: Remove all metadata, Clean transparent pixels");
    // The settings file is read right after this call, so the close query itself must have written
    // it. The answer in canClose is not checked.
    bool canClose = false;
    window.FormCloseQuery(&window, canClose);
    const std::string settings = AsString(ReadFileBytes(SettingsPath()));
    EXPECT_NE(settings.find("Strip=all"), std::string::npos) << settings;

    // The strip level is reset by choosing the "none" item, while the clean item is a switch that
    // a second trigger turns off.
    Item("StripNoneItem")->trigger();
    Item("CleanAlphaItem")->trigger();
    EXPECT_FALSE(window.SavingsButton->isChecked());
    EXPECT_EQ(window.SavingsButton->toolTip(), hint);
    QTimer::singleShot(0, menu, [menu] { menu->close(); });
    window.SavingsButton->click();
    EXPECT_FALSE(window.SavingsButton->isChecked());
}

TEST_F(TSavingsWindowTest, OptionsAreRememberedWithTheSettings) {
    // Each pair holds stored lines and the items they must check. "everything" is no known level
    // and ends as none, just as a missing Strip line does.
    const std::pair<std::string, QStringList> stored[] = {
        {"Strip=safe\nClean Alpha=1\n", {"StripSafeItem", "CleanAlphaItem"}},
        {"Strip=all\n", {"StripAllItem"}},
        {"Strip=everything\nClean Alpha=0\n", {"StripNoneItem"}},
        {"", {"StripNoneItem"}}};
    for (const auto& [lines, checked] : stored) {
        WriteSettings(lines);
        Form();
        EXPECT_EQ(Checked(), checked) << lines;
    }
    // These act on the window of the last round, which had no stored options, so one trigger turns
    // cleaning on and 1 is what must be saved.
    Item("StripAllItem")->trigger();
    Item("CleanAlphaItem")->trigger();
    FForm->SaveSettings();
    // The defaults given below, an empty text and 0, differ from the expected values, so a key
    // missing from the file fails the test.
    const tovu::TTovuIniFile ini = tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8");
    EXPECT_EQ(ini.ReadString(u"Tindrel", u"Strip", u""), u"all");
    EXPECT_EQ(ini.ReadInteger(u"Tindrel", u"Clean Alpha", 0), 1);
    Form();
    EXPECT_EQ(Checked(), QStringList({"StripAllItem", "CleanAlphaItem"}));
}

// Every group's file loses and keeps in a run what its table says.
TEST_F(TSavingsWindowTest, RunStripsEachChunkGroupAtTheChosenLevel) {
    const std::vector<TStripFixture> fixtures = StripFixtures();
    // Each level is paired with the fixture member that lists the chunks expected to remain;
    // fixtures[i].*kept reads that list further down.
    const std::pair<const char*, std::vector<std::string> TStripFixture::*> levels[] = {
        {"StripNoneItem", &TStripFixture::KeptAtNone},
        {"StripSafeItem", &TStripFixture::KeptAtSafe},
        {"StripAllItem", &TStripFixture::KeptAtAll}};
    for (const auto& [item, kept] : levels) {
        SCOPED_TRACE(item);
        TTindrelMainForm& window = Form();
        Item(item)->trigger();
        std::vector<std::string> files;
        for (size_t i = 0; i < fixtures.size(); ++i) {
            // The item's name keeps the levels apart: fixture 0 becomes StripSafeItem0.png in one
            // round and StripAllItem0.png in the next, so no round meets a file already
            // compressed.
            files.push_back(FScratch / (std::string(item) + std::to_string(i) + ".png"));
            WriteFileBytes(files.back(), fixtures[i].File);
        }
        Run(files);
        for (size_t i = 0; i < fixtures.size(); ++i) {
            SCOPED_TRACE(fixtures[i].Name);
            EXPECT_EQ(window.GetStatus(int(i)), "Done");
            const TBytes output = ReadFileBytes(files[i]);
            EXPECT_EQ(NotableChunks(output), fixtures[i].*kept);
            // Whatever chunks are dropped, the decoded pixels must equal those of the input.
            EXPECT_EQ(DecodeWithLibpngAsRgba(output), DecodeWithLibpngAsRgba(fixtures[i].File));
        }
    }
}

TEST_F(TSavingsWindowTest, CleanTransparentPixelsShrinksTheIconAndKeepsWhatIsVisible) {
    const TBytes icon = NoisyTransparentIcon();
    const std::string plain = FScratch / "plain.png";
    const std::string cleaned = FScratch / "cleaned.png";
    WriteFileBytes(plain, icon);
    WriteFileBytes(cleaned, icon);
    Form();
    Run({plain});
    // Both files start with the same bytes and go through the same window, so this option is the
    // one difference between the two runs.
    Item("CleanAlphaItem")->trigger();
    Run({cleaned});
    const TBytes output = ReadFileBytes(cleaned);
    EXPECT_LT(output.size(), ReadFileBytes(plain).size());
    // Only visible pixels are compared, since cleaning is meant to change the colour under fully
    // transparent ones.
    EXPECT_EQ(VisiblePixelProblems(icon, output), "");
}

} // namespace
