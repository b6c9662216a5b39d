#include "frmTindrelAbout.h"
#include "frmTindrelMain.h"

#include "app_test_environment.h"
#include "png_codec.h"
#include "png_image.h"
#include "test_images.h"
#include "tovu_ini.h"
#include "unitTovuLanguages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

const QString Compressing = QStringLiteral("Compressing...");

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

// Calls Check every few milliseconds, from inside whatever loop runs, until it
// returns true.
class TPoller : public QObject {
public:
    explicit TPoller(std::function<bool()> Check) : FCheck(std::move(Check)) {
        FTimer.callOnTimeout(this, [this] {
            if (FCheck()) {
                FTimer.stop();
            }
        });
        FTimer.start(2);
    }

private:
    std::function<bool()> FCheck;
    QTimer FTimer;
};

// A window created on a settings folder of the test's own, with Auto
// Compress off unless a test turns it on.
class TMainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        PngCodecStartup();
        TovuLanguagesShutdown();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FScratch / "config"));
        TakeShownErrors();
    }
    void TearDown() override {
        FForm.reset();
        TovuLanguagesShutdown();
        qunsetenv("XDG_CONFIG_HOME");
        QLocale::setDefault(QLocale::system());
    }

    TTindrelMainForm& Form(uint32_t Processors = 2) {
        FForm = std::make_unique<TTindrelMainForm>();
        FForm->AutoCheckBox->setChecked(false);
        FForm->SetProcessorCount(Processors);
        return *FForm;
    }

    std::string SettingsPath() { return FScratch / "config/Tindrel/Settings.ini"; }

    std::string SuiteCopy(const std::string& Name) {
        const std::string Path = FScratch / Name;
        WriteFileBytes(Path, ReadFileBytes(PngSuiteDir() + "/" + Name));
        return Path;
    }
    std::string TextFile(const std::string& Name) {
        const std::string Path = FScratch / Name;
        WriteFileBytes(Path, AsBytes("not a picture"));
        return Path;
    }

    QStringList Statuses() const {
        QStringList Texts;
        for (int Row = 0; Row < FForm->PngListView->topLevelItemCount(); ++Row) {
            Texts.append(FForm->GetStatus(Row));
        }
        return Texts;
    }
    QString Cell(int Row, int Column) const {
        return FForm->PngListView->topLevelItem(Row)->text(Column);
    }

    TScratchFolder FScratch;
    std::unique_ptr<TTindrelMainForm> FForm;
};

// Runs Action once the application's own loop runs, and returns when that loop ends.
void RunInEventLoop(const std::function<void()>& Action) {
    QTimer::singleShot(0, Action);
    // A run that never ends fails the test instead of hanging it.
    QTimer Guard;
    Guard.setSingleShot(true);
    Guard.callOnTimeout([] {
        ADD_FAILURE() << "the program did not end";
        QCoreApplication::exit(1);
    });
    Guard.start(120000);
    QApplication::exec();
}

} // namespace

TEST_F(TMainFormTest, RunCompressesEveryPendingFileWithSeveralWorkers) {
    TTindrelMainForm& Window = Form(3);
    const std::vector<std::string> Files = {StoredPng(FScratch, "a.png"), SuiteCopy("basn2c08.png"),
                                            StoredPng(FScratch, "b.png"), SuiteCopy("basi0g04.png"),
                                            SuiteCopy("tbrn2c08.png")};
    QStringList Paths;
    std::vector<Bytes> Originals;
    for (const std::string& File : Files) {
        Paths.append(Q(File));
        Originals.push_back(ReadFileBytes(File));
    }
    Window.AddFiles(Paths);
    ASSERT_EQ(Window.PendingCount(), 5);

    Window.ToggleRun();

    EXPECT_EQ(Window.WorkerCount(), 3);
    EXPECT_FALSE(Window.Running());
    int Done = 0;
    for (size_t Row = 0; Row < Files.size(); ++Row) {
        SCOPED_TRACE(Files[Row]);
        const QString Status = Window.GetStatus(static_cast<int>(Row));
        const Bytes Now = ReadFileBytes(Files[Row]);
        EXPECT_EQ(DecodeWithLibpngAsRgba(Now), DecodeWithLibpngAsRgba(Originals[Row]));
        const std::string Backup = BackupFileName(Files[Row]);
        if (Status == "Done") {
            ++Done;
            EXPECT_LT(Now.size(), Originals[Row].size());
            EXPECT_EQ(Cell(static_cast<int>(Row), 5), QLocale().toString(qlonglong(Now.size())));
            EXPECT_TRUE(FileExists(Backup));
            EXPECT_EQ(ReadFileBytes(Backup), Originals[Row]);
            EXPECT_FALSE(Window.PngListView->topLevelItem(int(Row))->toolTip(5).isEmpty());
        } else {
            EXPECT_EQ(Status, "Skipped");
            EXPECT_EQ(Now, Originals[Row]);
            EXPECT_FALSE(FileExists(Backup));
            EXPECT_EQ(Cell(static_cast<int>(Row), 5), QString());
        }
    }
    EXPECT_GE(Done, 2);
    EXPECT_TRUE(Window.SummaryLabel->text().startsWith(QString::number(Done) + " files done"))
        << Window.SummaryLabel->text().toStdString();
    EXPECT_EQ(Window.CompressButton->text(), "&Compress...");
    EXPECT_FALSE(Window.CompressButton->isEnabled());
}

TEST_F(TMainFormTest, StopLeavesAbandonedRowsPendingAndTheirFilesUntouched) {
    TTindrelMainForm& Window = Form(1);
    QStringList Paths;
    std::vector<Bytes> Originals;
    for (const char* Name : {"big1.png", "big2.png", "big3.png"}) {
        Paths.append(Q(StoredPng(FScratch, Name, 1200)));
        Originals.push_back(ReadFileBytes(Paths.back().toStdString()));
    }
    Window.AddFiles(Paths);
    QString CaptionDuringRun;
    TPoller StopOnceBusy([&] {
        if (Window.GetStatus(0) != Compressing) {
            return false;
        }
        CaptionDuringRun = Window.CompressButton->text();
        Window.CompressButton->click();
        return true;
    });

    Window.ToggleRun();

    EXPECT_EQ(CaptionDuringRun, "&Stop...");
    EXPECT_EQ(Statuses(), QStringList({"", "", ""}));
    for (int Row = 0; Row < 3; ++Row) {
        EXPECT_EQ(ReadFileBytes(Paths[Row].toStdString()), Originals[Row]);
        EXPECT_FALSE(FileExists(BackupFileName(Paths[Row].toStdString())));
    }
    EXPECT_EQ(Window.CompressButton->text(), "&Compress...");
    EXPECT_TRUE(Window.CompressButton->isEnabled());
    EXPECT_TRUE(Window.AddButton->isEnabled());
}

class TFailingFileTest : public TMainFormTest, public ::testing::WithParamInterface<uint32_t> {};

// A file the codec refuses is reported with its reason, and the worker goes on.
TEST_P(TFailingFileTest, FailedFileIsFinalAndTheOthersAreCompressed) {
    TTindrelMainForm& Window = Form(GetParam());
    const std::string Bad = TextFile("bad.png");
    std::string Reason;
    try {
        TPngImage Image;
        Image.LoadFromFile(Bad);
    } catch (const std::exception& Error) {
        Reason = Error.what();
    }
    ASSERT_FALSE(Reason.empty());
    Window.AddFiles({Q(StoredPng(FScratch, "a.png")), Q(Bad), Q(StoredPng(FScratch, "b.png")),
                     Q(StoredPng(FScratch, "c.png"))});

    Window.ToggleRun();

    EXPECT_EQ(Statuses(), QStringList({"Done", "Failed", "Done", "Done"}));
    for (int Column = 0; Column < 6; ++Column) {
        EXPECT_EQ(Window.PngListView->topLevelItem(1)->toolTip(Column), Q(Reason));
    }
    EXPECT_EQ(ReadFileBytes(Bad), AsBytes("not a picture"));
    EXPECT_EQ(Window.PendingCount(), 0);
    Window.ToggleRun();
    EXPECT_EQ(Window.WorkerCount(), 0);
    EXPECT_EQ(Window.GetStatus(1), "Failed");
}

INSTANTIATE_TEST_SUITE_P(Processors, TFailingFileTest, ::testing::Values(1u, 3u));

struct TWorkerCountCase {
    uint32_t Processors;
    int Pending;
    int Workers;
};

class TWorkerCountTest : public TMainFormTest,
                         public ::testing::WithParamInterface<TWorkerCountCase> {};

TEST_P(TWorkerCountTest, RunStartsOneWorkerPerProcessorAtMostSixtyFour) {
    TTindrelMainForm& Window = Form(GetParam().Processors);
    QStringList Missing;
    for (int Index = 0; Index < GetParam().Pending; ++Index) {
        Missing.append(Q(FScratch / ("missing" + std::to_string(Index) + ".png")));
    }
    Window.AddFiles(Missing);
    Window.ToggleRun();
    EXPECT_EQ(Window.WorkerCount(), GetParam().Workers);
    EXPECT_EQ(Window.PendingCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TWorkerCountTest,
                         ::testing::Values(TWorkerCountCase{1, 5, 1}, TWorkerCountCase{3, 5, 3},
                                           TWorkerCountCase{3, 2, 2}, TWorkerCountCase{8, 0, 0},
                                           TWorkerCountCase{128, 70, 64}));

TEST_F(TMainFormTest, ClaimedRowIsScrolledIntoView) {
    TTindrelMainForm& Window = Form(1);
    Window.show();
    QStringList Missing;
    for (int Index = 0; Index < 200; ++Index) {
        Missing.append(Q(FScratch / ("missing" + std::to_string(1000 + Index) + ".png")));
    }
    Window.AddFiles(Missing);
    QTreeWidgetItem* Last = Window.PngListView->topLevelItem(199);
    const QRect Viewport = Window.PngListView->viewport()->rect();
    ASSERT_FALSE(Viewport.intersects(Window.PngListView->visualItemRect(Last)));
    Window.ToggleRun();
    EXPECT_TRUE(Viewport.intersects(Window.PngListView->visualItemRect(Last)));
}

TEST_F(TMainFormTest, AutoCompressRunsAfterEveryBatchEvenWithoutNewRows) {
    TTindrelMainForm& Window = Form();
    const QString File = Q(StoredPng(FScratch, "a.png"));
    Window.AddFiles({File});
    ASSERT_EQ(Statuses(), QStringList({""}));
    Window.AutoCheckBox->setChecked(true);
    Window.AddFiles({File, File.toUpper()});
    EXPECT_EQ(Window.PngListView->topLevelItemCount(), 1);
    EXPECT_EQ(Statuses(), QStringList({"Done"}));
    EXPECT_TRUE(Window.SummaryLabel->text().startsWith("1 file done, "))
        << Window.SummaryLabel->text().toStdString();
}

TEST_F(TMainFormTest, AddFilesKeepsPngFilesNotYetListed) {
    TTindrelMainForm& Window = Form();
    Window.AddFiles({"/x/Pics/a.png", u"/x/Pics/ä.png"_qs});
    Window.AddFiles({"/X/PICS/A.PNG", u"/x/Pics/Ä.png"_qs, "/x/photo.png.bak", "/x/photo.jpg",
                     "/x/dir.d/noext", "/x/Pics/b.PnG", "/x/Pics/b.PnG", "/x/.png"});
    QStringList Names;
    for (int Row = 0; Row < Window.PngListView->topLevelItemCount(); ++Row) {
        Names.append(Window.GetFilename(Row));
        EXPECT_EQ(Cell(Row, 1), QString::number(Row + 1));
        EXPECT_EQ(Cell(Row, 3), "0");
        EXPECT_EQ(Window.GetStatus(Row), "");
    }
    // Only rows listed before the batch count as duplicates.
    EXPECT_EQ(Names, QStringList({"/x/Pics/a.png", u"/x/Pics/ä.png"_qs, u"/x/Pics/Ä.png"_qs,
                                  "/x/Pics/b.PnG", "/x/Pics/b.PnG", "/x/.png"}));
}

TEST_F(TMainFormTest, FolderAddsThePngFilesBelowItInPathOrder) {
    TTindrelMainForm& Window = Form();
    StoredPng(FScratch, "shots.png/sub/c.PNG");
    StoredPng(FScratch, "shots.png/b.png");
    TextFile("shots.png/notes.txt");
    const std::string Single = StoredPng(FScratch, "single.png");
    Window.AddFiles({Q(FScratch / "shots.png"), Q(Single)});
    ASSERT_EQ(Window.PngListView->topLevelItemCount(), 3);
    EXPECT_EQ(Window.GetFilename(0), Q(FScratch / "shots.png/b.png"));
    EXPECT_EQ(Window.GetFilename(1), Q(FScratch / "shots.png/sub/c.PNG"));
    EXPECT_EQ(Window.GetFilename(2), Q(Single));
    EXPECT_EQ(Cell(2, 3), QLocale().toString(qlonglong(ReadFileBytes(Single).size())));
}

TEST_F(TMainFormTest, DroppedFilesAreAddedInOrderAndRefusedDuringARun) {
    TTindrelMainForm& Window = Form(1);
    const std::string First = StoredPng(FScratch, "z.png");
    const std::string Second = StoredPng(FScratch, "a.png");
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Q(First)), QUrl::fromLocalFile(Q(TextFile("t.txt"))),
                  QUrl("https://example.com/x.png"), QUrl::fromLocalFile(Q(Second))});
    ASSERT_TRUE(Window.acceptDrops());
    QDragEnterEvent Enter(QPoint(50, 50), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Window, &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(50, 50), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Window, &Drop);
    QCoreApplication::processEvents();
    ASSERT_EQ(Window.PngListView->topLevelItemCount(), 2);
    EXPECT_EQ(Window.GetFilename(0), Q(First));
    EXPECT_EQ(Window.GetFilename(1), Q(Second));

    bool AcceptedDuringRun = true;
    bool DropsOnDuringRun = true;
    TPoller TryDropWhileBusy([&] {
        if (!Window.Running()) {
            return false;
        }
        DropsOnDuringRun = Window.acceptDrops();
        QDragEnterEvent Busy(QPoint(50, 50), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Window, &Busy);
        AcceptedDuringRun = Busy.isAccepted();
        return true;
    });
    Window.ToggleRun();
    EXPECT_FALSE(DropsOnDuringRun);
    EXPECT_FALSE(AcceptedDuringRun);
    EXPECT_TRUE(Window.acceptDrops());
}

TEST_F(TMainFormTest, ControlStatesFollowRowsSelectionAndRun) {
    TTindrelMainForm& Window = Form();
    EXPECT_TRUE(Window.AddButton->isEnabled());
    EXPECT_FALSE(Window.DeleteButton->isEnabled());
    EXPECT_FALSE(Window.CleanUpButton->isEnabled());
    EXPECT_FALSE(Window.CompressButton->isEnabled());
    Window.AddFiles({"/x/1.png", "/x/2.png", "/x/3.png", "/x/4.png", "/x/5.png"});
    EXPECT_FALSE(Window.DeleteButton->isEnabled());
    EXPECT_TRUE(Window.CleanUpButton->isEnabled());
    EXPECT_TRUE(Window.CompressButton->isEnabled());

    Window.PngListView->topLevelItem(1)->setSelected(true);
    Window.PngListView->topLevelItem(3)->setSelected(true);
    EXPECT_TRUE(Window.DeleteButton->isEnabled());
    Window.DeleteButton->click();
    ASSERT_EQ(Window.PngListView->topLevelItemCount(), 3);
    EXPECT_EQ(Window.GetFilename(1), "/x/3.png");
    EXPECT_EQ(Cell(2, 1), "3");
    EXPECT_FALSE(Window.DeleteButton->isEnabled());

    // The Delete key in the list does the same.
    Window.PngListView->topLevelItem(0)->setSelected(true);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Window.PngListView->setFocus();
    QTest::keyClick(Window.PngListView, Qt::Key_Delete);
    ASSERT_EQ(Window.PngListView->topLevelItemCount(), 2);
    EXPECT_EQ(Cell(0, 1), "1");
    EXPECT_EQ(Window.GetFilename(0), "/x/3.png");

    Window.CleanUpButton->click();
    EXPECT_EQ(Window.PngListView->topLevelItemCount(), 0);
    EXPECT_TRUE(Window.AddButton->isEnabled());
    EXPECT_FALSE(Window.DeleteButton->isEnabled());
    EXPECT_FALSE(Window.CleanUpButton->isEnabled());
    EXPECT_FALSE(Window.CompressButton->isEnabled());
}

TEST_F(TMainFormTest, ControlsDuringARun) {
    TTindrelMainForm& Window = Form(1);
    Window.AddFiles({Q(StoredPng(FScratch, "a.png", 600)), Q(StoredPng(FScratch, "b.png", 600))});
    Window.PngListView->topLevelItem(1)->setSelected(true);
    std::vector<bool> Enabled;
    TPoller LookWhileBusy([&] {
        if (!Window.Running()) {
            return false;
        }
        for (QWidget* Control : std::initializer_list<QWidget*>{
                 Window.AddButton, Window.DeleteButton, Window.CleanUpButton, Window.AutoCheckBox,
                 Window.BackupCheckBox, Window.EffortComboBox, Window.CompressButton,
                 Window.ExitButton, Window.AboutButton, Window.PngListView}) {
            Enabled.push_back(Control->isEnabled());
        }
        return true;
    });
    Window.ToggleRun();
    // The list, redrawn at its own pace during the run, draws every change again.
    EXPECT_TRUE(Window.PngListView->viewport()->updatesEnabled());
    EXPECT_EQ(Enabled, std::vector<bool>(
                           {false, false, false, false, false, false, true, true, true, true}));
}

TEST_F(TMainFormTest, NumbersUseTheLocaleGroupSeparator) {
    struct TCase {
        QLocale Locale;
        QString Million;
        QString Thousand;
    };
    for (const TCase& Case :
         {TCase{QLocale(QLocale::English, QLocale::UnitedStates), "1,234,567", "1,000"},
          TCase{QLocale(QLocale::German, QLocale::Germany), "1.234.567", "1.000"}}) {
        QLocale::setDefault(Case.Locale);
        TTindrelMainForm& Window = Form();
        QStringList Paths;
        for (int Index = 0; Index < 1000; ++Index) {
            Paths.append(QStringLiteral("/x/%1.png").arg(Index));
        }
        Window.AddFiles(Paths);
        Window.SetSize(0, 1234567);
        Window.SetCompressed(0, 1234567);
        EXPECT_EQ(Cell(0, 3), Case.Million);
        EXPECT_EQ(Cell(0, 5), Case.Million);
        EXPECT_EQ(Cell(999, 1), Case.Thousand);
        Window.SetSize(1, 0);
        Window.SetCompressed(1, 0);
        EXPECT_EQ(Cell(1, 3), "0");
        EXPECT_EQ(Cell(1, 5), "");
    }
}

TEST_F(TMainFormTest, ListHasSixColumnsWithTheirWidthsAndAlignments) {
    TTindrelMainForm& Window = Form();
    Window.resize(800, 600);
    Window.show();
    QHeaderView* Header = Window.PngListView->header();
    ASSERT_EQ(Window.PngListView->columnCount(), 6);
    const QTreeWidgetItem* Captions = Window.PngListView->headerItem();
    EXPECT_EQ(Captions->text(0), "");
    EXPECT_EQ(Captions->text(1), "#");
    EXPECT_EQ(Captions->text(2), "Filename");
    EXPECT_EQ(Captions->text(3), "Size");
    EXPECT_EQ(Captions->text(4), "Status");
    EXPECT_EQ(Captions->text(5), "Compressed");
    EXPECT_EQ(Header->sectionSize(0), 1);
    EXPECT_EQ(Header->sectionSize(1), 40);
    EXPECT_EQ(Header->sectionSize(3), 100);
    EXPECT_EQ(Header->sectionSize(4), 100);
    EXPECT_EQ(Header->sectionSize(5), 100);
    EXPECT_EQ(Header->length(), Window.PngListView->viewport()->width());
    Window.AddFiles({"/x/a.png"});
    const QTreeWidgetItem* Row = Window.PngListView->topLevelItem(0);
    for (const int Column : {1, 3, 5}) {
        EXPECT_TRUE(Row->textAlignment(Column) & Qt::AlignRight) << Column;
    }
    EXPECT_FALSE(Row->textAlignment(2) & Qt::AlignRight);
}

struct TLayoutCase {
    QSize Client;
    int ButtonLeft;
    QSize List;
    QPoint Exit;
    int AboutTop;
    QPoint Compress;
    int CheckBoxTop;
};

class TLayoutTest : public TMainFormTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(TLayoutTest, ControlsKeepTheirMargins) {
    const TLayoutCase& Case = GetParam();
    TTindrelMainForm& Window = Form();
    Window.show();
    Window.resize(Case.Client);
    for (QWidget* Button : std::initializer_list<QWidget*>{
             Window.AddButton, Window.DeleteButton, Window.CleanUpButton, Window.AboutButton}) {
        EXPECT_EQ(Button->x(), Case.ButtonLeft) << Button->objectName().toStdString();
    }
    EXPECT_EQ(Window.AddButton->y(), 40);
    EXPECT_EQ(Window.DeleteButton->y(), 72);
    EXPECT_EQ(Window.CleanUpButton->y(), 104);
    EXPECT_EQ(Window.PngListView->geometry(), QRect(QPoint(16, 40), Case.List));
    EXPECT_EQ(Window.ExitButton->pos(), Case.Exit);
    EXPECT_EQ(Window.AboutButton->y(), Case.AboutTop);
    EXPECT_EQ(Window.CompressButton->pos(), Case.Compress);
    EXPECT_EQ(Window.BackupCheckBox->pos(), QPoint(16, Case.CheckBoxTop));
    EXPECT_EQ(Window.AutoCheckBox->pos(), QPoint(136, Case.CheckBoxTop));
    EXPECT_EQ(Window.InfoLabel->pos(), QPoint(16, 16));
    // The effort box sits on the bottom row without touching the specified controls.
    EXPECT_LE(Window.EffortComboBox->geometry().right() + 8, Window.CompressButton->x());
    EXPECT_GT(Window.EffortComboBox->x(), Window.AutoCheckBox->geometry().right());
    EXPECT_LE(std::abs(Window.EffortComboBox->geometry().center().y() -
                       Window.ExitButton->geometry().center().y()),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TLayoutTest,
    ::testing::Values(TLayoutCase{{600, 368}, 554, {530, 271}, {449, 327}, 325, {344, 327}, 331},
                      TLayoutCase{{800, 600}, 754, {730, 503}, {649, 559}, 557, {544, 559}, 563},
                      TLayoutCase{{500, 300}, 554, {530, 271}, {449, 327}, 325, {344, 327}, 331}));

TEST_F(TMainFormTest, FirstStartCentresTheWindowWithBothOptionsOn) {
    TTindrelMainForm Window;
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Window.SettingsFile(), Q(SettingsPath()));
    EXPECT_EQ(Window.size(), QSize(600, 368));
    EXPECT_EQ(Window.pos(), QPoint((Screen.width() - 600) / 2, (Screen.height() - 368) / 2));
    EXPECT_FALSE(Window.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(Window.BackupCheckBox->isChecked());
    EXPECT_TRUE(Window.AutoCheckBox->isChecked());
}

struct TSettingsCase {
    const char* Text;
    QPoint Position;
    QSize Size;
    bool Maximized;
    bool Backup;
    bool Auto;
};

class TLoadSettingsTest : public TMainFormTest,
                          public ::testing::WithParamInterface<TSettingsCase> {};

// The offscreen screen is 800 x 800.
TEST_P(TLoadSettingsTest, StoredValuesAreAppliedOnTheScreen) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 800));
    std::filesystem::create_directories(FScratch / "config/Tindrel");
    WriteFileBytes(SettingsPath(), AsBytes(GetParam().Text));
    TTindrelMainForm Window;
    EXPECT_EQ(Window.pos(), GetParam().Position);
    EXPECT_EQ(Window.size(), GetParam().Size);
    EXPECT_EQ(bool(Window.windowState() & Qt::WindowMaximized), GetParam().Maximized);
    EXPECT_EQ(Window.BackupCheckBox->isChecked(), GetParam().Backup);
    EXPECT_EQ(Window.AutoCheckBox->isChecked(), GetParam().Auto);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TLoadSettingsTest,
    ::testing::Values(
        TSettingsCase{"[Tindrel]\nLeft=10\nTop=20\nWidth=640\nHeight=400\nCreate Backup=0\n"
                      "Auto Compress=0\n",
                      {10, 20},
                      {640, 400},
                      false,
                      false,
                      false},
        // The right and bottom edges are kept on the screen; a negative left is kept.
        TSettingsCase{"[Tindrel]\nLeft=3000\nTop=-20\nWidth=700\nHeight=500\n",
                      {100, -20},
                      {700, 500},
                      false,
                      true,
                      true},
        TSettingsCase{"[Tindrel]\nLeft=-50\nTop=500\nWidth=620\nHeight=400\n",
                      {-50, 400},
                      {620, 400},
                      false,
                      true,
                      true},
        TSettingsCase{"[Tindrel]\nMaximized=2\nLeft=abc\nTop=5\nCreate Backup=7\n",
                      {100, 5},
                      {600, 368},
                      true,
                      true,
                      true},
        // A stored size below the minimum gives the minimum client size.
        TSettingsCase{"[TINDREL]\nwidth=100\nheight=50\nLeft=0\nTop=0\n",
                      {0, 0},
                      {600, 368},
                      false,
                      true,
                      true}));

// The window system adds a frame once the window is shown; the stored outer
// size still holds, so a window does not grow at every start.
TEST_F(TMainFormTest, StoredOuterSizeHoldsOnceTheFrameIsKnown) {
    std::filesystem::create_directories(FScratch / "config/Tindrel");
    WriteFileBytes(SettingsPath(), AsBytes("[Tindrel]\nLeft=10\nTop=20\nWidth=640\nHeight=400\n"));
    TTindrelMainForm Window;
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    ASSERT_NE(Window.frameGeometry().size(), Window.size()) << "no frame to test with";
    EXPECT_EQ(Window.frameGeometry(), QRect(10, 20, 640, 400));
    Window.SaveSettings();
    const tovu::TTovuIniFile Ini = tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8");
    EXPECT_EQ(Ini.ReadInteger(u"Tindrel", u"Width", 0), 640);
    EXPECT_EQ(Ini.ReadInteger(u"Tindrel", u"Height", 0), 400);
}

TEST_F(TMainFormTest, SavingWritesEveryKeyAndKeepsBoundsWhileMaximized) {
    {
        TTindrelMainForm& Window = Form();
        Window.move(30, 40);
        Window.resize(650, 420);
        Window.BackupCheckBox->setChecked(false);
        Window.SaveSettings();
    }
    const auto Ini = [this] {
        return tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8");
    };
    const auto Value = [&](const char16_t* Key) {
        return Ini().ReadInteger(u"Tindrel", Key, -999);
    };
    EXPECT_EQ(Value(u"Maximized"), 0);
    EXPECT_EQ(Value(u"Left"), 30);
    EXPECT_EQ(Value(u"Top"), 40);
    EXPECT_EQ(Value(u"Width"), 650);
    EXPECT_EQ(Value(u"Height"), 420);
    EXPECT_EQ(Value(u"Create Backup"), 0);
    EXPECT_EQ(Value(u"Auto Compress"), 0);

    TTindrelMainForm& Window = Form();
    EXPECT_EQ(Window.geometry(), QRect(30, 40, 650, 420));
    Window.showMaximized();
    ASSERT_TRUE(Window.isMaximized());
    Window.AutoCheckBox->setChecked(true);
    Window.SaveSettings();
    EXPECT_EQ(Value(u"Maximized"), 1);
    EXPECT_EQ(Value(u"Left"), 30);
    EXPECT_EQ(Value(u"Width"), 650);
    EXPECT_EQ(Value(u"Auto Compress"), 1);
}

// The settings folder lies below a regular file, so even root cannot write it.
TEST_F(TMainFormTest, UnwritableSettingsKeepTheWindowOpenAndShowTheError) {
    WriteFileBytes(FScratch / "config", AsBytes("a file, not a folder"));
    TTindrelMainForm& Window = Form();
    Window.show();
    EXPECT_FALSE(Window.close());
    EXPECT_TRUE(Window.isVisible());
    EXPECT_EQ(TakeShownErrors(), QStringList({"Unable to write to " + Q(SettingsPath())}));
}

TEST_F(TMainFormTest, CloseDuringARunLetsTheRunFinishThenEndsTheProgram) {
    TTindrelMainForm& Window = Form(1);
    Window.show();
    QStringList Paths;
    for (const char* Name : {"a.png", "b.png", "c.png"}) {
        Paths.append(Q(StoredPng(FScratch, Name, 500)));
    }
    Window.AddFiles(Paths);
    std::vector<int> LeftWritten;
    bool VisibleAfterClose = false;
    int Step = 0;
    TPoller CloseTwice([&] {
        if (Step == 0 && Window.GetStatus(0) == Compressing) {
            Window.move(11, 12);
            Window.close();
        } else if (Step == 1 && Window.GetStatus(1) == Compressing) {
            Window.move(21, 22);
            Window.close();
        } else {
            return Step == 2;
        }
        VisibleAfterClose = Window.isVisible();
        LeftWritten.push_back(tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8")
                                  .ReadInteger(u"Tindrel", u"Left", -1));
        return ++Step == 2;
    });
    QStringList AtTheEnd;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &Window, [&] { AtTheEnd = Statuses(); });

    RunInEventLoop([&] { Window.ToggleRun(); });

    EXPECT_TRUE(VisibleAfterClose);
    EXPECT_EQ(LeftWritten, std::vector<int>({11, 21}));
    EXPECT_EQ(AtTheEnd, QStringList({"Done", "Done", "Done"}));
    EXPECT_FALSE(Window.isVisible());
    EXPECT_TRUE(TakeShownErrors().isEmpty());
}

TEST_F(TMainFormTest, ExitDuringARunStopsAtTheNextCheckThenEndsTheProgram) {
    TTindrelMainForm& Window = Form(1);
    Window.show();
    QStringList Paths;
    std::vector<Bytes> Originals;
    for (const char* Name : {"a.png", "b.png"}) {
        Paths.append(Q(StoredPng(FScratch, Name, 1200)));
        Originals.push_back(ReadFileBytes(Paths.back().toStdString()));
    }
    Window.AddFiles(Paths);
    TPoller ExitOnceBusy([&] {
        if (Window.GetStatus(0) != Compressing) {
            return false;
        }
        Window.ExitButton->click();
        return true;
    });

    RunInEventLoop([&] { Window.ToggleRun(); });

    EXPECT_FALSE(Window.isVisible());
    EXPECT_EQ(Statuses(), QStringList({"", ""}));
    EXPECT_EQ(ReadFileBytes(Paths[0].toStdString()), Originals[0]);
    EXPECT_EQ(ReadFileBytes(Paths[1].toStdString()), Originals[1]);
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

TEST_F(TMainFormTest, ExitWhileIdleEndsTheProgramAfterWritingTheSettings) {
    TTindrelMainForm& Window = Form();
    Window.show();
    RunInEventLoop([&] { Window.ExitButton->click(); });
    EXPECT_FALSE(Window.isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

TEST_F(TMainFormTest, LanguageFileRenamesColumnsAndStatusesWithoutChangingPending) {
    std::filesystem::create_directories(FScratch / "program/Languages");
    WriteFileBytes(FScratch / "program/Languages/0407.ini",
                   AsBytes("[TTindrelMainForm]\nColumn#3.Caption=Gr\xC3\xB6\xC3\x9F"
                           "e\nStatusDone=Fertig\nCompressButton.Caption=&Los\n"));
    ASSERT_TRUE(LoadLanguageFrom(FScratch / "program", 0x0407, "UTF-8"));
    TTindrelMainForm& Window = Form();
    EXPECT_EQ(Window.PngListView->headerItem()->text(3), u"Größe"_qs);
    EXPECT_EQ(Window.PngListView->headerItem()->text(2), "Filename");
    EXPECT_EQ(Window.CompressButton->text(), "&Los");
    Window.AddFiles({Q(StoredPng(FScratch, "a.png"))});
    Window.ToggleRun();
    EXPECT_EQ(Window.GetStatus(0), "Fertig");
    EXPECT_EQ(Window.PendingCount(), 0);
}

TEST_F(TMainFormTest, SpeedButtonsShowTheirNormalDisabledAndPressedPictures) {
    TTindrelMainForm& Window = Form();
    Window.show();
    for (QToolButton* Button :
         {Window.AddButton, Window.DeleteButton, Window.CleanUpButton, Window.AboutButton}) {
        SCOPED_TRACE(Button->objectName().toStdString());
        EXPECT_EQ(Button->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(Button->autoRaise());
        const QImage Normal = Button->icon().pixmap(20, QIcon::Normal).toImage();
        const QImage Disabled = Button->icon().pixmap(20, QIcon::Disabled).toImage();
        ASSERT_FALSE(Normal.isNull());
        EXPECT_NE(Normal, Disabled);
        // The signals a press and a release give, without the click's command.
        emit Button->pressed();
        const QImage Pressed = Button->icon().pixmap(20, QIcon::Normal).toImage();
        emit Button->released();
        EXPECT_NE(Pressed, Normal);
        EXPECT_EQ(Button->icon().pixmap(20, QIcon::Normal).toImage(), Normal);
    }
    EXPECT_EQ(Window.AddButton->toolTip(), "Add");
    EXPECT_EQ(Window.AboutButton->toolTip(), "About...");
}

// Each dialog is closed by a poller as soon as it is the active modal window.
TEST_F(TMainFormTest, AboutButtonAndCtrlOOpenTheirDialogs) {
    TTindrelMainForm& Window = Form();
    Window.show();
    QString Opened;
    {
        TPoller CloseAbout([&Opened] {
            QWidget* Modal = QApplication::activeModalWidget();
            if (Modal == nullptr) {
                return false;
            }
            Opened = Modal->metaObject()->className();
            Modal->close();
            return true;
        });
        Window.AboutButton->click();
    }
    EXPECT_EQ(Opened, "TTindrelAboutForm");

    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Opened.clear();
    bool Preview = false;
    const std::string File = StoredPng(FScratch, "preview.png", 64);
    TPoller CloseOpenDialog([&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (Dialog == nullptr) {
            return false;
        }
        Opened = Dialog->objectName();
        emit Dialog->currentChanged(Q(File));
        const auto* Label = Dialog->findChild<QLabel*>("PreviewLabel");
        Preview = Label != nullptr && Label->isVisible() && !Label->pixmap().isNull();
        Dialog->reject();
        return true;
    });
    QTest::keyClick(&Window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Opened, "OpenDialog");
    EXPECT_TRUE(Preview);
    EXPECT_EQ(Window.PngListView->topLevelItemCount(), 0);
    EXPECT_TRUE(Window.OpenDialog->isSizeGripEnabled());
    EXPECT_EQ(Window.OpenDialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(Window.OpenDialog->nameFilters(), QStringList({"Portable Network Graphics (*.png)"}));
}

TEST_F(TMainFormTest, EffortIsRememberedAndHandedToEveryWorker) {
    std::filesystem::create_directories(FScratch / "config/Tindrel");
    for (const auto& [Line, Index] : std::initializer_list<std::pair<const char*, int>>{
             {"Effort=strong", 1}, {"Effort=max", 2}, {"Effort=turbo", 0}, {"", 0}}) {
        WriteFileBytes(SettingsPath(), AsBytes(std::string("[Tindrel]\n") + Line + "\n"));
        const TTindrelMainForm Window;
        EXPECT_EQ(Window.EffortComboBox->currentIndex(), Index) << Line;
    }
    TTindrelMainForm& Window = Form(1);
    Window.EffortComboBox->setCurrentIndex(1);
    Window.SaveSettings();
    EXPECT_EQ(tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8")
                  .ReadString(u"Tindrel", u"Effort", u""),
              u"strong");

    const std::string Standard = StoredPng(FScratch, "standard.png", 64);
    const std::string Strong = StoredPng(FScratch, "strong.png", 64);
    const Bytes Original = ReadFileBytes(Standard);
    Window.EffortComboBox->setCurrentIndex(0);
    Window.AddFiles({Q(Standard)});
    Window.ToggleRun();
    Window.EffortComboBox->setCurrentIndex(1);
    Window.AddFiles({Q(Strong)});
    Window.ToggleRun();
    EXPECT_EQ(Statuses(), QStringList({"Done", "Done"}));
    EXPECT_LT(ReadFileBytes(Strong).size(), ReadFileBytes(Standard).size());
    EXPECT_EQ(DecodeWithLibpngAsRgba(ReadFileBytes(Strong)), DecodeWithLibpngAsRgba(Original));
}
