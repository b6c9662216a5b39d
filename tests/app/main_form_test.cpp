// The main window driven as a user drives it, on real files: runs with several
// workers, stops, progress and totals, failures, the row menu, settings and layout.
#include "frmTindrelAbout.h"
#include "frmTindrelMain.h"

#include "app_test_environment.h"
#include "path_display.h"
#include "png_codec.h"
#include "png_files.h"
#include "png_image.h"
#include "test_images.h"
#include "tindrel_application.h"
#include "tovu_ini.h"
#include "unitTovuLanguages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

// Stands in for the desktop's file manager.
class TFolderOpener : public QObject {
    Q_OBJECT

public:
    // While this object lives, file URLs opened through QDesktopServices reach Open instead of a
    // real program. The slot is found by its name at run time, so a rename must change this string
    // too.
    TFolderOpener() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    // The registration is process-wide; leaving it would keep later tests from reaching the
    // desktop's own handling, which the test without a folder program depends on.
    ~TFolderOpener() override { QDesktopServices::unsetUrlHandler("file"); }

    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& Url) { Opened.append(Url); }
};

namespace {

// Pollers compare a row's status with this text to catch the moment a worker has claimed it. It is
// the built-in English wording, so it suits tests that load no language file.
const QString Compressing = QStringLiteral("Compressing...");

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

// Calls Check every few milliseconds, from inside whatever loop runs, until it
// returns true.
class TPoller : public QObject {
public:
    // The timer fires in whatever event loop is running, which lets a test act while ToggleRun or
    // a modal dialog has not yet returned. Checks capture locals by reference, so declare the
    // poller after them; it is then destroyed first.
    explicit TPoller(std::function<bool()> Check) : FCheck(std::move(Check)) {
        FTimer.callOnTimeout(this, [this] {
            if (FCheck()) {
                // A check that returns true is done for good. One that returns false goes on being
                // called until the poller leaves its scope, which observers use to watch a whole
                // run.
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
    // The environment is prepared before a window exists, because the constructor already reads
    // the settings. The fixed locale makes the expected numbers independent of the machine, for
    // example 1,234,567 with commas.
    void SetUp() override {
        PngCodecStartup();
        TovuLanguagesShutdown();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FScratch / "config"));
        // The result is dropped on purpose: messages left by an earlier test must not be counted
        // in this one.
        TakeShownErrors();
    }
    // The window goes first, while its settings folder variable and locale still stand; the
    // process-wide state is put back after it. The scratch folder, a member, outlives all of this.
    void TearDown() override {
        FForm.reset();
        TovuLanguagesShutdown();
        qunsetenv("XDG_CONFIG_HOME");
        QLocale::setDefault(QLocale::system());
    }

    // Each call builds a new window and then destroys the previous one, so a reference from an
    // earlier call must not be used again. The new window reads whatever settings are stored at
    // that moment. Auto Compress is switched off so that AddFiles leaves rows pending until a test
    // starts the run.
    TTindrelMainForm& Form(uint32_t Processors = 2) {
        FForm = std::make_unique<TTindrelMainForm>();
        FForm->AutoCheckBox->setChecked(false);
        FForm->SetProcessorCount(Processors);
        return *FForm;
    }

    // Has to agree with the XDG_CONFIG_HOME value set in SetUp, since tests write this file before
    // a window reads it and read it after a window has saved.
    std::string SettingsPath() { return FScratch / "config/Tindrel/Settings.ini"; }

    // Loads a German language file of this UTF-8 text, as if it stood beside the program.
    void UseLanguageFile(const std::string& Text) {
        // Call this before Form. A failed ASSERT leaves this helper but not the test, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        std::filesystem::create_directories(FScratch / "program/Languages");
        WriteFileBytes(FScratch / "program/Languages/0407.ini", AsBytes(Text));
        ASSERT_TRUE(LoadLanguageFrom(FScratch / "program", 0x0407, "UTF-8"));
    }

    // A run replaces the files it compresses, so tests work on a copy and the picture suite itself
    // stays unchanged.
    std::string SuiteCopy(const std::string& Name) {
        const std::string path = FScratch / Name;
        WriteFileBytes(path, ReadFileBytes(PngSuiteDir() + "/" + Name));
        return path;
    }
    // An empty file, which a run fails at once.
    QString Empty(const std::string& Name) {
        // Name may hold folders, such as "x/Pics/a.png"; the missing ones are made on the way.
        const std::string path = FScratch / Name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, {});
        return Q(path);
    }
    // Unlike Empty, this makes no folders, so a folder in Name must already exist. The text lacks
    // the PNG signature, and a run therefore fails the file as not being a PNG.
    std::string TextFile(const std::string& Name) {
        const std::string path = FScratch / Name;
        WriteFileBytes(path, AsBytes("not a picture"));
        return path;
    }

    // The rows' status words, without the reasons after them.
    QStringList Statuses() const {
        // Keeps what stands before the first colon: "Failed: not a PNG file" gives "Failed". A
        // pending row has an empty status and gives an empty string, so the result has one entry
        // per row.
        QStringList texts;
        for (int row = 0; row < FForm->PngListView->topLevelItemCount(); ++row) {
            texts.append(FForm->GetStatus(row).section(u':', 0, 0));
        }
        return texts;
    }
    // The columns are 0 without a caption, 1 the row number, 2 the file name, 3 the size, 4 the
    // status and 5 the compressed size. Sizes are text in the locale's format, not numbers.
    QString Cell(int Row, int Column) const {
        return FForm->PngListView->topLevelItem(Row)->text(Column);
    }

    TScratchFolder FScratch;
    std::unique_ptr<TTindrelMainForm> FForm;
};

// Runs Action once the application's own loop runs, and returns when that loop ends.
void RunInEventLoop(const std::function<void()>& Action) {
    // A timer of zero waits until exec below is handling events. Called directly, an Action that
    // ends the program would ask a loop to quit that has not started yet.
    QTimer::singleShot(0, Action);
    // A run that never ends fails the test instead of hanging it.
    QTimer guard;
    // The guard is a local, so it is cancelled when the loop ends in time. If it fires after two
    // minutes, it records a failure and also leaves the loop, so the test can go on to its checks.
    guard.setSingleShot(true);
    guard.callOnTimeout([] {
        ADD_FAILURE() << "the program did not end";
        QCoreApplication::exit(1);
    });
    guard.start(120000);
    QApplication::exec();
}

// The saving a done row shows after its status, in per cent of its size when added.
QString ShownSaving(const TTindrelMainForm& Window, int Row) {
    // The per cent text is a data item of the status column, apart from the text GetStatus
    // returns. A row without it gives an empty string, which is what tests expect of failed,
    // skipped and waiting rows.
    return Window.PngListView->topLevelItem(Row)->data(4, Qt::UserRole + 5).toString();
}

// The sign is the typographic minus U+2212, not a hyphen. Saving 250 bytes of 1000 gives "−25.0%";
// Before must not be zero.
QString Percent(int64_t Saved, int64_t Before) {
    return QStringLiteral("\u2212%1%")
        .arg(QLocale().toString(100.0 * double(Saved) / double(Before), 'f', 1));
}

} // namespace

// Mixes generated pictures, which are known to shrink, with suite pictures that may end either as
// done or as skipped. The loop therefore checks each row against the outcome its status reports.
TEST_F(TMainFormTest, RunCompressesEveryPendingFileWithSeveralWorkers) {
    TTindrelMainForm& window = Form(3);
    const std::vector<std::string> files = {StoredPng(FScratch, "a.png"), SuiteCopy("basn2c08.png"),
                                            StoredPng(FScratch, "b.png"), SuiteCopy("basi0g04.png"),
                                            SuiteCopy("tbrn2c08.png")};
    QStringList paths;
    std::vector<TBytes> originals;
    for (const std::string& file : files) {
        paths.append(Q(file));
        // Read before the run, because a done file is replaced and its old bytes are then found
        // only in the backup.
        originals.push_back(ReadFileBytes(file));
    }
    window.AddFiles(paths);
    ASSERT_EQ(window.PendingCount(), 5);

    // ToggleRun handles events while the workers are busy and returns when the run has ended, so
    // the results can be checked directly after it.
    window.ToggleRun();

    EXPECT_EQ(window.WorkerCount(), 3);
    EXPECT_FALSE(window.Running());
    int done = 0;
    for (size_t row = 0; row < files.size(); ++row) {
        SCOPED_TRACE(files[row]);
        const QString status = window.GetStatus(static_cast<int>(row));
        const TBytes now = ReadFileBytes(files[row]);
        // libpng serves as an independent decoder. The pixels must match for done and skipped
        // files alike, whatever colour type or filter the new encoding uses.
        EXPECT_EQ(DecodeWithLibpngAsRgba(now), DecodeWithLibpngAsRgba(originals[row]));
        const std::string backup = BackupFileName(files[row]);
        if (status == "Done") {
            ++done;
            EXPECT_LT(now.size(), originals[row].size());
            EXPECT_EQ(Cell(static_cast<int>(row), 5), QLocale().toString(qlonglong(now.size())));
            EXPECT_TRUE(FileExists(backup));
            // The backup must hold the original byte for byte, not merely the same picture.
            EXPECT_EQ(ReadFileBytes(backup), originals[row]);
            EXPECT_FALSE(window.PngListView->topLevelItem(int(row))->toolTip(5).isEmpty());
            EXPECT_EQ(ShownSaving(window, int(row)),
                      Percent(int64_t(originals[row].size() - now.size()),
                              int64_t(originals[row].size())));
        } else {
            // A skipped file leaves no trace: its bytes are the same, no backup is made and the
            // Compressed column stays empty.
            EXPECT_EQ(status, "Skipped: already smaller");
            EXPECT_EQ(now, originals[row]);
            EXPECT_FALSE(FileExists(backup));
            EXPECT_EQ(Cell(static_cast<int>(row), 5), QString());
        }
    }
    // The two generated pictures always become smaller, so two is the least count that holds
    // whatever happens to the three suite pictures.
    EXPECT_GE(done, 2);
    EXPECT_TRUE(window.SummaryText().startsWith(QString::number(done) + " done, "))
        << window.SummaryText().toStdString();
    EXPECT_EQ(window.CompressButton->text(), "&Compress...");
    EXPECT_FALSE(window.CompressButton->isEnabled());
}

// What the files on disk say the summary must show: the saving of every
// file replaced since its backup, against the size of every finished file.
QString ExpectedSummary(int Done, int Skipped, int Failed, int64_t Saved, int64_t Before) {
    // Sizes use SI units with one decimal, and a no-break space keeps number and unit together.
    // Saving 1500 of 6000 bytes gives "1.5 kB saved (25.0%)". Before must be above zero, so this
    // fits lists with at least one finished file.
    return QStringLiteral("%1 done, %2 skipped, %3 failed: %4 saved (%5%)")
        .arg(Done)
        .arg(Skipped)
        .arg(Failed)
        .arg(QLocale()
                 .formattedDataSize(Saved, 1, QLocale::DataSizeSIFormat)
                 .replace(u' ', QChar::Nbsp))
        .arg(QLocale().toString(100.0 * double(Saved) / double(Before), 'f', 1));
}

// Throws when the file does not exist, so calling it on a backup name also demands that the backup
// was made.
int64_t FileSize(const std::string& Path) {
    return static_cast<int64_t>(std::filesystem::file_size(Path));
}

// Follows one list through two runs, a deletion and a clean-up. The expected totals are worked out
// from the files and backups on disk rather than from what the window reports about itself.
TEST_F(TMainFormTest, ProgressDuringARunAndTotalsOverTheListAfterIt) {
    TTindrelMainForm& window = Form(1);
    const std::string a = StoredPng(FScratch, "a.png", 300);
    // The failing file stands between two good ones. It counts as a file of the run and as one
    // failure, but its size is not part of the per cent.
    const std::string bad = TextFile("bad.png");
    const std::string b = StoredPng(FScratch, "b.png", 200);
    window.AddFiles({Q(a), Q(bad), Q(b)});
    QStringList seen;
    bool barShown = false;
    int barMaximum = 0;
    // Returns false throughout, so it samples until the test ends. A summary is stored only when
    // it differs from the last one, which keeps the very first text of the run at the front.
    TPoller watch([&] {
        if (window.Running()) {
            barShown = window.RunProgressBar->isVisible();
            barMaximum = window.RunProgressBar->maximum();
            if (seen.isEmpty() || seen.back() != window.SummaryText()) {
                seen.append(window.SummaryText());
            }
        }
        return false;
    });
    // The window must be shown, because isVisible is false for the progress bar of a hidden
    // window.
    window.show();
    window.ToggleRun();

    EXPECT_TRUE(barShown);
    // The bar's maximum is the number of files in the run, with the failing one included.
    EXPECT_EQ(barMaximum, 3);
    EXPECT_FALSE(window.RunProgressBar->isVisible());
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.front(), QStringLiteral("0 of 3 files, 0\u00A0bytes saved"));
    // The backup has the size before the run and the file the size after it, so their difference
    // is the saving.
    const int64_t savedA = FileSize(BackupFileName(a)) - FileSize(a);
    const int64_t savedB = FileSize(BackupFileName(b)) - FileSize(b);
    const int64_t before = FileSize(BackupFileName(a)) + FileSize(BackupFileName(b));
    EXPECT_EQ(window.SummaryText(), ExpectedSummary(2, 0, 1, savedA + savedB, before));
    // The list, not the run, is what the totals add up.
    const std::string c = StoredPng(FScratch, "c.png", 100);
    window.AddFiles({Q(c)});
    // Only the new row is pending here, yet three done files and the earlier failure must appear
    // in the summary.
    window.ToggleRun();
    const int64_t savedC = FileSize(BackupFileName(c)) - FileSize(c);
    EXPECT_EQ(window.SummaryText(), ExpectedSummary(3, 0, 1, savedA + savedB + savedC,
                                                    before + FileSize(BackupFileName(c))));
    EXPECT_EQ(window.focusWidget(), window.PngListView);
    // Where the summary does not fit, it is shortened and whole in its tooltip.
    window.SummaryLabel->parentWidget()->resize(600, 368);
    const QString shown = window.SummaryLabel->text();
    EXPECT_LE(window.SummaryLabel->fontMetrics().horizontalAdvance(shown),
              window.SummaryLabel->width());
    // Whether the text fits depends on the font of the machine, so the ellipsis and the tooltip
    // are demanded only when the text was in fact shortened.
    if (shown != window.SummaryText()) {
        EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
        EXPECT_EQ(window.SummaryLabel->toolTip(), window.SummaryText());
    }

    // Rows 0 and 1 are the done a.png and the failed bad.png. Their deletion must take one done
    // file and the one failure out of the totals, leaving b and c.
    window.PngListView->topLevelItem(0)->setSelected(true);
    window.PngListView->topLevelItem(1)->setSelected(true);
    window.DeleteButton->click();
    EXPECT_EQ(window.SummaryText(),
              ExpectedSummary(2, 0, 0, savedB + savedC,
                              FileSize(BackupFileName(b)) + FileSize(BackupFileName(c))));
    // The row that moved up into the first deleted place is selected.
    ASSERT_EQ(window.PngListView->selectedItems().size(), 1);
    EXPECT_EQ(window.PngListView->selectedItems().front()->text(2), Q(b));
    window.CleanUpButton->click();
    EXPECT_EQ(window.SummaryText(), QString());
    EXPECT_EQ(window.Totals().Done, 0);
}

// A row finished at one effort is compressed again when a stronger one is
// chosen; while it waits it shows the file's size as the first pass left it,
// and the totals and its per cent count from its size when it was added.
TEST_F(TMainFormTest, StrongerEffortCompressesFinishedRowsAgain) {
    // One worker takes the rows one after the other, so row 1 is still waiting while row 0 is
    // compressed a second time and its waiting state can be seen.
    TTindrelMainForm& window = Form(1);
    const std::string a = StoredPng(FScratch, "a.png", 64);
    const std::string b = StoredPng(FScratch, "b.png", 80);
    const std::string bad = TextFile("bad.png");
    const TBytes original = ReadFileBytes(a);
    const int64_t originalA = FileSize(a);
    const int64_t originalB = FileSize(b);
    window.AddFiles({Q(a), Q(b), Q(bad)});
    window.ToggleRun();
    ASSERT_EQ(Statuses(), QStringList({"Done", "Done", "Failed"}));
    const int64_t afterStandardA = FileSize(a);
    const int64_t afterStandardB = FileSize(b);
    EXPECT_EQ(ShownSaving(window, 0), Percent(originalA - afterStandardA, originalA));
    EXPECT_EQ(ShownSaving(window, 2), QString());
    EXPECT_FALSE(window.CompressButton->isEnabled());
    // Index 1 is stronger than index 0, so the finished rows count as work again. Going back to 0
    // withdraws that, which shows that the choice alone decides and nothing is lost by trying it.
    window.EffortComboBox->setCurrentIndex(1);
    EXPECT_TRUE(window.CompressButton->isEnabled());
    window.EffortComboBox->setCurrentIndex(0);
    EXPECT_FALSE(window.CompressButton->isEnabled());
    window.EffortComboBox->setCurrentIndex(1);

    QString waitingSize;
    QString waitingSaving = QStringLiteral("not seen");
    // An empty status during the run means that row 1 has not been claimed. The saving starts as
    // "not seen", so a poller that never caught the row cannot pass for a row with no saving.
    TPoller watch([&] {
        if (window.Running() && window.GetStatus(1).isEmpty()) {
            waitingSize = Cell(1, 3);
            waitingSaving = ShownSaving(window, 1);
        }
        return !waitingSize.isEmpty();
    });
    // This click starts a run, so it returns only when that run has ended; the poller above works
    // meanwhile.
    window.CompressButton->click();

    // The failed row is final; the done ones start from their sizes after the first pass.
    EXPECT_EQ(Statuses(), QStringList({"Done", "Done", "Failed"}));
    EXPECT_EQ(window.WorkerCount(), 1);
    EXPECT_EQ(waitingSize, QLocale().toString(qlonglong(afterStandardB)));
    EXPECT_EQ(waitingSaving, QString());
    EXPECT_EQ(Cell(0, 3), QLocale().toString(qlonglong(afterStandardA)));
    EXPECT_LT(FileSize(a), afterStandardA);
    EXPECT_EQ(Cell(0, 5), QLocale().toString(qlonglong(FileSize(a))));
    // The row's per cent agrees with its Size and Compressed columns; the
    // summary counts from the sizes when the files were added.
    EXPECT_EQ(ShownSaving(window, 0), Percent(afterStandardA - FileSize(a), afterStandardA));
    // Percent returns the text with its sign and per cent mark, and the hint has its own mark and
    // no sign. mid(1) and chopped(1) cut both ends: "−10.0%" becomes "10.0".
    EXPECT_EQ(window.PngListView->topLevelItem(0)->toolTip(5),
              QStringLiteral("%1 bytes saved (%2%)")
                  .arg(QLocale().toString(qlonglong(afterStandardA - FileSize(a))),
                       Percent(afterStandardA - FileSize(a), afterStandardA).mid(1).chopped(1)));
    EXPECT_EQ(DecodeWithLibpngAsRgba(ReadFileBytes(a)), DecodeWithLibpngAsRgba(original));
    // The backup is the file as it was before the first pass.
    EXPECT_EQ(ReadFileBytes(BackupFileName(a)), original);
    EXPECT_EQ(window.SummaryText(),
              ExpectedSummary(2, 0, 1, originalA + originalB - FileSize(a) - FileSize(b),
                              originalA + originalB));
    EXPECT_FALSE(window.CompressButton->isEnabled());
    // A weaker choice does not make rows pending that a stronger effort has finished.
    window.EffortComboBox->setCurrentIndex(0);
    EXPECT_FALSE(window.CompressButton->isEnabled());
}

// With a single worker the stop hits one row in the middle of its work and two that were never
// claimed, and both kinds must come back as pending.
TEST_F(TMainFormTest, StopLeavesAbandonedRowsPendingAndTheirFilesUntouched) {
    TTindrelMainForm& window = Form(1);
    QStringList paths;
    std::vector<TBytes> originals;
    // Pictures of 1200 pixels a side keep the worker busy long enough for the poller to see the
    // first row being compressed and to stop it.
    for (const char* name : {"big1.png", "big2.png", "big3.png"}) {
        paths.append(Q(StoredPng(FScratch, name, 1200)));
        originals.push_back(ReadFileBytes(paths.back().toStdString()));
    }
    window.AddFiles(paths);
    QString captionDuringRun;
    QString titleDuringRun;
    TPoller stopOnceBusy([&] {
        if (window.GetStatus(0) != Compressing) {
            return false;
        }
        // The texts are read before the click, since after it the window no longer shows an
        // ordinary running state.
        captionDuringRun = window.CompressButton->text();
        titleDuringRun = window.windowTitle();
        window.CompressButton->click();
        return true;
    });

    window.ToggleRun();

    EXPECT_EQ(captionDuringRun, "&Stop...");
    EXPECT_EQ(titleDuringRun, u"0% \u2013 Tindrel"_qs);
    EXPECT_EQ(window.windowTitle(), "Tindrel 3.0.1");
    EXPECT_EQ(Statuses(), QStringList({"", "", ""}));
    // The row the stop abandoned says why it is pending again; the others were never begun.
    EXPECT_EQ(window.PngListView->topLevelItem(0)->toolTip(4),
              "<p>Stopped before it was finished; the file was left as it was</p>");
    EXPECT_EQ(window.PngListView->topLevelItem(1)->toolTip(4), QString());
    // A stopped file has neither new content nor a backup, so nothing of the abandoned work is
    // left beside it.
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(ReadFileBytes(paths[row].toStdString()), originals[row]);
        EXPECT_FALSE(FileExists(BackupFileName(paths[row].toStdString())));
    }
    EXPECT_EQ(window.CompressButton->text(), "&Compress...");
    EXPECT_TRUE(window.CompressButton->isEnabled());
    EXPECT_TRUE(window.AddButton->isEnabled());
    EXPECT_EQ(window.SummaryText(), "Stopped; 3 files left as they were.");
    // The stop's count holds until the list changes.
    window.PngListView->topLevelItem(2)->setSelected(true);
    // Removing a row replaces the stop message. None of the remaining files is finished, so the
    // summary becomes empty instead of showing zeros.
    window.DeleteButton->click();
    EXPECT_EQ(window.SummaryText(), QString());
}

// Results reach the list in batches: every row still ends with its own
// status, sizes and hint, and the totals add up over all of them.
TEST_F(TMainFormTest, BatchedResultsLeaveEveryRowWithItsOwnStatusAndSizes) {
    TTindrelMainForm& window = Form(3);
    window.show();
    QStringList paths;
    std::vector<TBytes> originals;
    for (int index = 0; index < 120; ++index) {
        const std::string name = "f" + std::to_string(1000 + index) + ".png";
        // Every 25th file, from index 7 on, is not a picture: 7, 32, 57, 82 and 107, which makes
        // the five failures expected below. The sides of the others run from 16 to 24 pixels, so
        // sizes mixed up between neighbouring rows show.
        paths.append(index % 25 == 7 ? Q(TextFile(name))
                                     : Q(StoredPng(FScratch, name, 16 + index % 9)));
        originals.push_back(ReadFileBytes(paths.back().toStdString()));
    }
    window.AddFiles(paths);
    int highestShown = 0;
    // Keeps the highest value the bar ever showed. Counting a result twice while batches are
    // applied would push it beyond the number of files.
    TPoller watch([&] {
        highestShown = std::max(highestShown, window.RunProgressBar->value());
        return false;
    });

    window.ToggleRun();

    int done = 0;
    int failed = 0;
    int64_t saved = 0;
    int64_t before = 0;
    // The expected totals are added up from the disk row by row, and the same loop checks the
    // row's own cells, so a result written to a wrong row fails here.
    for (int row = 0; row < paths.size(); ++row) {
        SCOPED_TRACE(paths[row].toStdString());
        const std::string path = paths[row].toStdString();
        const int64_t original = static_cast<int64_t>(originals[row].size());
        EXPECT_EQ(Cell(row, 3), QLocale().toString(qlonglong(original)));
        if (row % 25 == 7) {
            ++failed;
            EXPECT_EQ(window.GetStatus(row), "Failed: not a PNG file");
            EXPECT_EQ(Cell(row, 5), "");
            EXPECT_EQ(ReadFileBytes(path), originals[row]);
            continue;
        }
        ++done;
        saved += original - FileSize(path);
        before += original;
        EXPECT_EQ(window.GetStatus(row), "Done");
        EXPECT_EQ(Cell(row, 5), QLocale().toString(qlonglong(FileSize(path))));
        // The hint goes on with the per cent, so only its beginning with the saved bytes is
        // compared.
        EXPECT_TRUE(window.PngListView->topLevelItem(row)->toolTip(5).startsWith(
            QLocale().toString(qlonglong(original - FileSize(path))) + " bytes saved"));
        EXPECT_EQ(ReadFileBytes(BackupFileName(path)), originals[row]);
    }
    EXPECT_EQ(failed, 5);
    EXPECT_EQ(window.SummaryText(), ExpectedSummary(done, 0, failed, saved, before));
    EXPECT_LE(highestShown, static_cast<int>(paths.size()));
}

// A stop with several workers and many short files: the last claims and
// results still reach the list, no row stays claimed, and the next run takes
// exactly the rows left.
TEST_F(TMainFormTest, StopWithSeveralWorkersLeavesEveryRowDoneOrPending) {
    // Two workers can both hold claims or finished results when the stop comes, a state that one
    // worker cannot produce to the same degree.
    TTindrelMainForm& window = Form(2);
    QStringList paths;
    std::vector<TBytes> originals;
    for (int index = 0; index < 150; ++index) {
        paths.append(Q(StoredPng(FScratch, "s" + std::to_string(100 + index) + ".png", 80)));
        originals.push_back(ReadFileBytes(paths.back().toStdString()));
    }
    window.AddFiles(paths);
    // Waits for three finished files, so that the stop falls into the middle of the list with
    // results already on their way.
    TPoller stopAfterAFew([&] {
        if (window.Totals().Done < 3) {
            return false;
        }
        window.CompressButton->click();
        return true;
    });

    window.ToggleRun();

    // More than three may be done, because files can still finish between the click and the end of
    // the run. The pending count is therefore compared with the actual number.
    const int doneFirst = window.Totals().Done;
    EXPECT_GE(doneFirst, 3);
    EXPECT_EQ(window.PendingCount(), paths.size() - doneFirst);
    // If the machine finished all 150 files before the stop, nothing would have been tested, so
    // that case fails with its own message.
    ASSERT_GT(window.PendingCount(), 0) << "the run ended before the stop";
    for (int row = 0; row < paths.size(); ++row) {
        const std::string path = paths[row].toStdString();
        const QString status = window.GetStatus(row);
        ASSERT_TRUE(status.isEmpty() || status == "Done") << row << status.toStdString();
        // Ties the list to the disk for each row: a backup exists exactly when the row is done,
        // and the bytes are unchanged exactly when it is pending.
        EXPECT_EQ(FileExists(BackupFileName(path)), status == "Done") << row;
        EXPECT_EQ(ReadFileBytes(path) == originals[row], status.isEmpty()) << row;
    }

    // Takes up the rows the stop left. A row still marked as claimed would be missed here and
    // would show in the counts that follow.
    window.ToggleRun();

    EXPECT_EQ(window.PendingCount(), 0);
    EXPECT_EQ(window.Totals().Done, paths.size());
    EXPECT_EQ(Statuses(), QStringList(paths.size(), "Done"));
}

// The parameter is the processor count, so the same failure is tried with a lone worker, which
// must go on to the next file, and with several.
class TFailingFileTest : public TMainFormTest, public ::testing::WithParamInterface<uint32_t> {};

// A file the codec refuses is reported with its reason, and the worker goes on.
TEST_P(TFailingFileTest, FailedFileIsFinalAndTheOthersAreCompressed) {
    TTindrelMainForm& window = Form(GetParam());
    const std::string bad = TextFile("bad.png");
    std::string reason;
    // The expected reason comes from the codec itself by loading the same file, so the test does
    // not repeat its wording and still demands that the window passes it on unchanged.
    try {
        TPngImage image;
        image.LoadFromFile(bad);
    } catch (const std::exception& error) {
        reason = error.what();
    }
    // An empty reason would mean the file was loaded after all, and the hint checks would then
    // compare almost nothing.
    ASSERT_FALSE(reason.empty());
    window.AddFiles({Q(StoredPng(FScratch, "a.png")), Q(bad), Q(StoredPng(FScratch, "b.png")),
                     Q(StoredPng(FScratch, "c.png"))});

    window.ToggleRun();

    EXPECT_EQ(Statuses(), QStringList({"Done", "Failed", "Done", "Done"}));
    for (const int column : {0, 1, 2, 3, 5}) {
        // Rich text, so that a long reason wraps.
        EXPECT_EQ(window.PngListView->topLevelItem(1)->toolTip(column),
                  "<p>" + Q(reason).toHtmlEscaped() + "</p>");
    }
    // The status column's hint adds the status text in a paragraph of its own before the reason,
    // since the column may be too narrow for it.
    EXPECT_EQ(window.PngListView->topLevelItem(1)->toolTip(4),
              "<p>Failed: not a PNG file</p><p>" + Q(reason).toHtmlEscaped() + "</p>");
    EXPECT_EQ(ReadFileBytes(bad), AsBytes("not a picture"));
    EXPECT_EQ(window.PendingCount(), 0);
    // A failed row is not tried again: with nothing pending the run starts no worker, and the
    // status stays as it was.
    window.ToggleRun();
    EXPECT_EQ(window.WorkerCount(), 0);
    EXPECT_EQ(window.GetStatus(1), "Failed: not a PNG file");
}

INSTANTIATE_TEST_SUITE_P(Processors, TFailingFileTest, ::testing::Values(1u, 3u));

// Workers is the smallest of the processors, the pending files and 64: three processors with two
// files give 2, and 128 processors with 70 files give 64.
struct TWorkerCountCase {
    uint32_t Processors;
    int Pending;
    int Workers;
};

class TWorkerCountTest : public TMainFormTest,
                         public ::testing::WithParamInterface<TWorkerCountCase> {};

// Empty files fail at once, so even the case with 70 files is quick. The worker count can still be
// read after the run, and failed rows no longer count as pending.
TEST_P(TWorkerCountTest, RunStartsOneWorkerPerProcessorAtMostSixtyFour) {
    TTindrelMainForm& window = Form(GetParam().Processors);
    QStringList empty;
    for (int index = 0; index < GetParam().Pending; ++index) {
        empty.append(Empty("empty" + std::to_string(index) + ".png"));
    }
    window.AddFiles(empty);
    window.ToggleRun();
    EXPECT_EQ(window.WorkerCount(), GetParam().Workers);
    EXPECT_EQ(window.PendingCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TWorkerCountTest,
                         ::testing::Values(TWorkerCountCase{1, 5, 1}, TWorkerCountCase{3, 5, 3},
                                           TWorkerCountCase{3, 2, 2}, TWorkerCountCase{8, 0, 0},
                                           TWorkerCountCase{128, 70, 64}));

TEST_F(TMainFormTest, ClaimedRowIsScrolledIntoView) {
    TTindrelMainForm& window = Form(1);
    window.show();
    QStringList empty;
    // Two hundred rows are far more than the window can show, which puts the last one below the
    // visible part.
    for (int index = 0; index < 200; ++index) {
        empty.append(Empty("empty" + std::to_string(1000 + index) + ".png"));
    }
    window.AddFiles(empty);
    QTreeWidgetItem* last = window.PngListView->topLevelItem(199);
    const QRect viewport = window.PngListView->viewport()->rect();
    // If the last row were visible from the start, the check after the run would hold without any
    // scrolling.
    ASSERT_FALSE(viewport.intersects(window.PngListView->visualItemRect(last)));
    window.ToggleRun();
    EXPECT_TRUE(viewport.intersects(window.PngListView->visualItemRect(last)));
}

// With Create Backup on, a folder at a picture's backup name stays, and the
// picture's original goes to the next backup name, which its hint names; a
// name as long as the file system allows is compressed with backups off.
TEST_F(TMainFormTest, BackupNameTakenByAFolderIsPassedOverAndLongestNamesAreDone) {
    TTindrelMainForm& window = Form();
    const std::string blocked = StoredPng(FScratch, "blocked.png", 600);
    // The folder occupies the first backup name, so the original has to go to "blocked.png.1.bak".
    // The folder must be neither replaced nor written into.
    std::filesystem::create_directory(FScratch / "blocked.png.bak");
    const TBytes original = ReadFileBytes(blocked);
    window.BackupCheckBox->setChecked(true);
    window.AddFiles({Q(blocked)});
    window.ToggleRun();
    ASSERT_EQ(Statuses(), QStringList({"Done"}));
    EXPECT_TRUE(window.PngListView->topLevelItem(0)->toolTip(4).contains("blocked.png.1.bak"));
    EXPECT_EQ(ReadFileBytes(blocked + ".1.bak"), original);
    EXPECT_TRUE(std::filesystem::is_directory(FScratch / "blocked.png.bak"));

    // The name has exactly NAME_MAX bytes: where that is 255, 251 letters and ".png". No backup
    // suffix fits behind it, which is why backups are switched off before this file is added.
    const std::string longest = StoredPng(FScratch, std::string(NAME_MAX - 4, 'n') + ".png", 600);
    const TBytes before = ReadFileBytes(longest);
    window.BackupCheckBox->setChecked(false);
    window.AddFiles({Q(longest)});
    window.ToggleRun();
    // Both rows are in the list; the first was finished by the earlier run and keeps its status.
    ASSERT_EQ(Statuses(), QStringList({"Done", "Done"}));
    EXPECT_LT(ReadFileBytes(longest).size(), before.size());
}

// A pipe named like a picture fails at once with the reason instead of
// holding a worker for ever, so that Stop ends the run; the pipe stays a
// pipe and the pictures after it stay as they were.
TEST_F(TMainFormTest, PipeFailsAtOnceAndStopEndsTheRun) {
    TTindrelMainForm& window = Form(1);
    const std::string pipe = FScratch / "p.png";
    // Nothing ever writes to this pipe, so a worker that simply opened it for reading would wait
    // without end.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    QStringList paths = {Q(pipe)};
    std::vector<TBytes> originals;
    for (const char* name : {"big1.png", "big2.png"}) {
        paths.append(Q(StoredPng(FScratch, name, 1200)));
        originals.push_back(ReadFileBytes(paths.back().toStdString()));
    }
    window.AddFiles(paths);
    // A status that is not empty means the pipe has been claimed or has already failed. Either way
    // the run has begun and the stop must end it.
    TPoller stopOnceBegun([&] {
        if (window.GetStatus(0).isEmpty()) {
            return false;
        }
        window.CompressButton->click();
        return true;
    });

    window.ToggleRun();

    EXPECT_EQ(Statuses(), QStringList({"Failed", "", ""}));
    EXPECT_TRUE(window.PngListView->topLevelItem(0)->toolTip(0).contains("not a regular file"));
    struct stat info {};
    // lstat looks at the name itself, so the check proves that the pipe was not replaced by a
    // regular file.
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Row 0 is the pipe, which has no stored original, so row 1 belongs to originals[0].
    for (int row = 1; row < 3; ++row) {
        EXPECT_EQ(ReadFileBytes(paths[row].toStdString()), originals[row - 1]);
    }
}

// A file with another hard link is done, and its status hint says that the
// other name keeps the old content.
TEST_F(TMainFormTest, OtherHardLinksAreNamedInTheStatusHint) {
    TTindrelMainForm& window = Form();
    const std::string file = StoredPng(FScratch, "linked.png", 200);
    const TBytes original = ReadFileBytes(file);
    // The second name is made before the run. Compressing puts a new file at the first name, so
    // the twin goes on pointing to the old content and the disk space is not freed.
    ASSERT_EQ(::link(file.c_str(), (FScratch / "twin.png").c_str()), 0);
    window.AddFiles({Q(file)});
    window.ToggleRun();
    ASSERT_EQ(Statuses(), QStringList({"Done"}));
    EXPECT_TRUE(window.PngListView->topLevelItem(0)->toolTip(4).contains(
        "It has 1 other hard link, which keeps the old content."));
    EXPECT_EQ(ReadFileBytes(FScratch / "twin.png"), original);
}

TEST_F(TMainFormTest, AutoCompressRunsAfterEveryBatchEvenWithoutNewRows) {
    // Auto Compress is turned on only after the first batch, so a row is already waiting when a
    // batch arrives that adds nothing.
    TTindrelMainForm& window = Form();
    const QString file = Q(StoredPng(FScratch, "a.png"));
    window.AddFiles({file});
    ASSERT_EQ(Statuses(), QStringList({""}));
    window.AutoCheckBox->setChecked(true);
    // The same path and its upper-case form both count as already listed. The batch gives no new
    // row, but it must still start the run for the row that waits.
    window.AddFiles({file, file.toUpper()});
    EXPECT_EQ(window.PngListView->topLevelItemCount(), 1);
    EXPECT_EQ(Statuses(), QStringList({"Done"}));
    EXPECT_TRUE(window.SummaryText().startsWith("1 done, 0 skipped, 0 failed: "))
        << window.SummaryText().toStdString();
}

// Keep dates: a replaced file keeps its modification time; without it the file is new.
TEST_F(TMainFormTest, KeepDatesKeepsTheTimesOfReplacedFiles) {
    TTindrelMainForm& window = Form();
    // The first entry is the access time and the second the modification time. Both lie far in the
    // past, so a newly written file cannot have them by chance.
    const struct timespec past[2] = {{1000000000, 0}, {1200000000, 0}};
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "new");
        const std::string file = StoredPng(FScratch, keep ? "kept.png" : "new.png", 600);
        // The times have to be set before AddFiles, because Auto Compress is on and the file is
        // replaced before that call returns.
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
        window.PreserveCheckBox->setChecked(keep);
        window.AutoCheckBox->setChecked(true);
        window.AddFiles({Q(file)});
        ASSERT_EQ(Statuses().last(), "Done");
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // Works in both directions: with the option on the old time must still be there, and with
        // it off the time must differ.
        EXPECT_EQ(info.st_mtim.tv_sec == past[1].tv_sec, keep);
    }
}

// Names are compared without regard to the case of ASCII letters, so X/PICS/A.PNG repeats
// x/Pics/a.png. The two umlaut names differ only in case as well, but count as two files.
TEST_F(TMainFormTest, AddFilesKeepsPngFilesNotYetListed) {
    TTindrelMainForm& window = Form();
    const QString a = Empty("x/Pics/a.png");
    const QString aUmlaut = Empty("x/Pics/ä.png");
    const QString capitalUmlaut = Empty("x/Pics/Ä.png");
    const QString b = Empty("x/Pics/b.PnG");
    // A name that consists of nothing but the extension is still taken as a PNG file.
    const QString bare = Empty("x/.png");
    window.AddFiles({a, aUmlaut});
    window.AddFiles({Empty("X/PICS/A.PNG"), capitalUmlaut, Empty("x/photo.png.bak"),
                     Empty("x/photo.jpg"), Empty("x/dir.d/noext"), b, b, bare});
    QStringList names;
    for (int row = 0; row < window.PngListView->topLevelItemCount(); ++row) {
        names.append(window.GetFilename(row));
        // Column 1 counts from one without gaps, so the entries left out of the batch must not use
        // up a number.
        EXPECT_EQ(Cell(row, 1), QString::number(row + 1));
        EXPECT_EQ(Cell(row, 3), "0");
        EXPECT_EQ(window.GetStatus(row), "");
    }
    // Rows listed before the batch and earlier paths of the batch count as duplicates.
    EXPECT_EQ(names, QStringList({a, aUmlaut, capitalUmlaut, b, bare}));
    // All the paths passed in exist. Files of another type and duplicates are left out silently;
    // the message is kept for paths that name nothing.
    EXPECT_EQ(window.findChild<QMessageBox*>("MissingMessage"), nullptr);
}

// Paths that name nothing are not listed; one message names them all.
TEST_F(TMainFormTest, PathsThatDoNotExistAreNamedInOneMessage) {
    TTindrelMainForm& window = Form();
    window.show();
    const QString a = Empty("a.png");
    const QString gone = Q(FScratch / "gone.png");
    const QString goneFolder = Q(FScratch / "gone-folder");
    // The link exists but its target does not, so it names no file and belongs with the missing
    // paths.
    std::filesystem::create_symlink(FScratch / "nowhere.png", FScratch / "dangling.png");
    window.AddFiles({gone, a, goneFolder, Q(FScratch / "dangling.png"), Q(FScratch / "gone.txt")});
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 1);
    EXPECT_EQ(window.GetFilename(0), a);
    const auto* message = window.findChild<QMessageBox*>("MissingMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), "These paths do not exist and were not added:");
    // The paths appear in the order they were passed. gone.txt is among them although it would not
    // be added anyway, because it is missing rather than of the wrong type.
    EXPECT_EQ(
        message->informativeText(),
        QStringList({gone, goneFolder, Q(FScratch / "dangling.png"), Q(FScratch / "gone.txt")})
            .join('\n'));
}

TEST_F(TMainFormTest, AFileAndItsFolderInOneBatchGiveOneRowEach) {
    TTindrelMainForm& window = Form();
    const QString a = Q(StoredPng(FScratch, "pics/a.png"));
    const QString b = Q(StoredPng(FScratch, "pics/b.png"));
    // The file is named by itself and again through its folder. It keeps its first place, and the
    // folder contributes just the file that is not yet listed.
    window.AddFiles({a, Q(FScratch / "pics")});
    QStringList names;
    for (int row = 0; row < window.PngListView->topLevelItemCount(); ++row)
        names.append(window.GetFilename(row));
    EXPECT_EQ(names, QStringList({a, b}));
}

TEST_F(TMainFormTest, FolderAddsThePngFilesBelowItInPathOrder) {
    TTindrelMainForm& window = Form();
    // The folder itself is called shots.png, so it must be recognised as a folder before its name
    // is taken for a picture's. The extension of c.PNG is accepted in upper case.
    StoredPng(FScratch, "shots.png/sub/c.PNG");
    StoredPng(FScratch, "shots.png/b.png");
    TextFile("shots.png/notes.txt");
    const std::string single = StoredPng(FScratch, "single.png");
    // A link in a dropped folder is left alone, wherever it points.
    ASSERT_EQ(::symlink(single.c_str(), (FScratch / "shots.png/link.png").c_str()), 0);
    window.AddFiles({Q(FScratch / "shots.png"), Q(single)});
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 3);
    // Path order puts b.png before sub/c.PNG, although c.PNG was created first.
    EXPECT_EQ(window.GetFilename(0), Q(FScratch / "shots.png/b.png"));
    EXPECT_EQ(window.GetFilename(1), Q(FScratch / "shots.png/sub/c.PNG"));
    EXPECT_EQ(window.GetFilename(2), Q(single));
    EXPECT_EQ(Cell(2, 3), QLocale().toString(qlonglong(ReadFileBytes(single).size())));
}

// First drops files on the idle window, then drops again while a run is busy. The events are sent
// directly, so no real drag is needed.
TEST_F(TMainFormTest, DroppedFilesAreAddedInOrderAndJoinARunningRun) {
    TTindrelMainForm& window = Form(1);
    // Large enough that the run is still busy with it when the late drop comes.
    const std::string first = StoredPng(FScratch, "z.png", 600);
    const std::string second = StoredPng(FScratch, "a.png");
    QMimeData data;
    // The drop also holds a text file and a web address. Neither may give a row, and the two
    // pictures must keep their order around them.
    data.setUrls({QUrl::fromLocalFile(Q(first)), QUrl::fromLocalFile(Q(TextFile("t.txt"))),
                  QUrl("https://example.com/x.png"), QUrl::fromLocalFile(Q(second))});
    ASSERT_TRUE(window.acceptDrops());
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    // The rows are looked for after one round of event handling, so a drop may be taken up after
    // its event has returned.
    QCoreApplication::processEvents();
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 2);
    EXPECT_EQ(window.GetFilename(0), Q(first));
    EXPECT_EQ(window.GetFilename(1), Q(second));

    // During a run a drop is taken, and its rows are compressed by the same run.
    const std::string late = StoredPng(FScratch, "late.png");
    QMimeData lateData;
    // The late drop repeats the file being compressed, which must not get a second row; the list
    // therefore grows to three and not to four. The data is declared outside the poller so that it
    // lives through the whole run.
    lateData.setUrls({QUrl::fromLocalFile(Q(late)), QUrl::fromLocalFile(Q(first))});
    bool acceptedDuringRun = false;
    TPoller dropWhileBusy([&] {
        if (!window.Running()) {
            return false;
        }
        QDragEnterEvent busy(QPoint(50, 50), Qt::CopyAction, &lateData, Qt::LeftButton,
                             Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &busy);
        acceptedDuringRun = busy.isAccepted();
        QDropEvent lateDrop(QPointF(50, 50), Qt::CopyAction, &lateData, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &lateDrop);
        return true;
    });
    // Returns only after the late file has been compressed too, since its row joins the run in
    // progress.
    window.ToggleRun();
    EXPECT_TRUE(acceptedDuringRun);
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 3);
    EXPECT_EQ(window.GetFilename(2), Q(late));
    EXPECT_EQ(Statuses(), QStringList({"Done", "Done", "Done"}));
    EXPECT_TRUE(window.SummaryText().startsWith("3 done, "));
}

TEST_F(TMainFormTest, ControlStatesFollowRowsSelectionAndRun) {
    TTindrelMainForm& window = Form();
    EXPECT_TRUE(window.AddButton->isEnabled());
    EXPECT_FALSE(window.DeleteButton->isEnabled());
    EXPECT_FALSE(window.CleanUpButton->isEnabled());
    EXPECT_FALSE(window.CompressButton->isEnabled());
    QStringList five;
    for (const char* name : {"1.png", "2.png", "3.png", "4.png", "5.png"}) {
        five.append(Empty(name));
    }
    window.AddFiles(five);
    EXPECT_FALSE(window.DeleteButton->isEnabled());
    EXPECT_TRUE(window.CleanUpButton->isEnabled());
    EXPECT_TRUE(window.CompressButton->isEnabled());

    // Rows 1 and 3 are 2.png and 4.png. After the deletion the list holds 1, 3 and 5, so 3.png
    // stands at row 1 and the last number is 3.
    window.PngListView->topLevelItem(1)->setSelected(true);
    window.PngListView->topLevelItem(3)->setSelected(true);
    EXPECT_TRUE(window.DeleteButton->isEnabled());
    window.DeleteButton->click();
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 3);
    EXPECT_EQ(window.GetFilename(1), five[2]);
    EXPECT_EQ(Cell(2, 1), "3");
    // The row that took the first deleted place is selected, so Delete goes on.
    ASSERT_EQ(window.PngListView->selectedItems().size(), 1);
    EXPECT_EQ(window.PngListView->selectedItems().front()->text(2), five[2]);
    EXPECT_TRUE(window.DeleteButton->isEnabled());

    // The Delete key in the list does the same; past the last row the one above is selected.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.PngListView->setFocus();
    // Deletes 3.png at row 1, and 5.png moves up into its place and is selected. The second press
    // deletes that last row, so the selection has to move up to row 0.
    QTest::keyClick(window.PngListView, Qt::Key_Delete);
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 2);
    EXPECT_EQ(Cell(1, 1), "2");
    EXPECT_EQ(window.GetFilename(1), five[4]);
    QTest::keyClick(window.PngListView, Qt::Key_Delete);
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 1);
    EXPECT_TRUE(window.PngListView->topLevelItem(0)->isSelected());
    // With a row left but none selected, Delete has nothing to act on and must be disabled.
    window.PngListView->clearSelection();
    EXPECT_FALSE(window.DeleteButton->isEnabled());

    window.CleanUpButton->click();
    EXPECT_EQ(window.PngListView->topLevelItemCount(), 0);
    EXPECT_TRUE(window.AddButton->isEnabled());
    EXPECT_FALSE(window.DeleteButton->isEnabled());
    EXPECT_FALSE(window.CleanUpButton->isEnabled());
    EXPECT_FALSE(window.CompressButton->isEnabled());
}

TEST_F(TMainFormTest, ControlsDuringARun) {
    TTindrelMainForm& window = Form(1);
    window.AddFiles({Q(StoredPng(FScratch, "a.png", 600)), Q(StoredPng(FScratch, "b.png", 600))});
    // A row is selected before the run, so a disabled Delete button during the run is due to the
    // run and not to an empty selection.
    window.PngListView->topLevelItem(1)->setSelected(true);
    std::vector<bool> enabled;
    // Takes one sample, in the order of this list: the seven controls that change the rows or the
    // options are off; Compress, which now stops the run, Exit, About and the list stay on.
    TPoller lookWhileBusy([&] {
        if (!window.Running()) {
            return false;
        }
        for (QWidget* control : std::initializer_list<QWidget*>{
                 window.AddButton, window.DeleteButton, window.CleanUpButton, window.SavingsButton,
                 window.AutoCheckBox, window.BackupCheckBox, window.EffortComboBox,
                 window.CompressButton, window.ExitButton, window.AboutButton,
                 window.PngListView}) {
            enabled.push_back(control->isEnabled());
        }
        return true;
    });
    window.ToggleRun();
    // The list, redrawn at its own pace during the run, draws every change again.
    EXPECT_TRUE(window.PngListView->viewport()->updatesEnabled());
    EXPECT_EQ(enabled, std::vector<bool>({false, false, false, false, false, false, false, true,
                                          true, true, true}));
}

TEST_F(TMainFormTest, NumbersUseTheLocaleGroupSeparator) {
    struct TCase {
        QLocale Locale;
        QString Million;
        QString Thousand;
    };
    for (const TCase& testCase :
         {TCase{QLocale(QLocale::English, QLocale::UnitedStates), "1,234,567", "1,000"},
          TCase{QLocale(QLocale::German, QLocale::Germany), "1.234.567", "1.000"}}) {
        // The default locale is set before the window is built and its rows are added. The second
        // round uses the same thousand files again, and TearDown puts the system locale back.
        QLocale::setDefault(testCase.Locale);
        TTindrelMainForm& window = Form();
        QStringList paths;
        for (int index = 0; index < 1000; ++index) {
            paths.append(Empty(std::to_string(index) + ".png"));
        }
        window.AddFiles(paths);
        // The sizes are set directly on a row, as no file of that length is needed to test the
        // format.
        window.SetSize(0, 1234567);
        window.SetCompressed(0, 1234567);
        EXPECT_EQ(Cell(0, 3), testCase.Million);
        EXPECT_EQ(Cell(0, 5), testCase.Million);
        EXPECT_EQ(Cell(999, 1), testCase.Thousand);
        // A size of zero is a real value and shows as "0", while a compressed size of zero means
        // there is none yet and shows as an empty cell.
        window.SetSize(1, 0);
        window.SetCompressed(1, 0);
        EXPECT_EQ(Cell(1, 3), "0");
        EXPECT_EQ(Cell(1, 5), "");
    }
}

// Past 10,000 rows the "#" column widens so that the largest number, with
// the item's text margins on both sides, is shown whole.
TEST_F(TMainFormTest, NumberColumnShowsTheWholeLargestNumber) {
    TTindrelMainForm& window = Form();
    window.resize(800, 600);
    window.show();
    QStringList paths;
    // One row more than ten thousand gives the first six-character number, "10,001", which is
    // wider than what the normal column was made for.
    for (int index = 0; index < 10001; ++index) {
        paths.append(Empty(std::to_string(index) + ".png"));
    }
    window.AddFiles(paths);
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 10001);
    EXPECT_EQ(Cell(10000, 1), "10,001");
    QStyle* style = window.PngListView->style();
    // The style's focus frame margin plus one pixel is taken as the space an item leaves beside
    // its text; it is counted once on each side below.
    const int margin =
        style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, window.PngListView) + 1;
    const int textWidth = window.PngListView->fontMetrics().horizontalAdvance(Cell(10000, 1));
    EXPECT_GE(window.PngListView->header()->sectionSize(1), textWidth + 2 * margin);
}

// A batch that brings the vertical scroll bar leaves the Filename column
// exactly the room beside the other columns once AddFiles returns, before
// any event is handled.
TEST_F(TMainFormTest, FilenameColumnFillsTheRoomLeftWhenTheScrollBarAppears) {
    TTindrelMainForm& window = Form();
    window.AutoCheckBox->setChecked(false);
    window.show();
    QHeaderView* header = window.PngListView->header();
    QStringList paths;
    for (int index = 0; index < 50; ++index) {
        paths.append(Empty(std::to_string(index) + ".png"));
    }
    window.AddFiles(paths);
    ASSERT_TRUE(window.PngListView->verticalScrollBar()->isVisible());
    // The header's length is the sum of all column widths. If it were more than the viewport's
    // width, a horizontal scroll bar would be needed; if less, a strip would stay empty.
    EXPECT_EQ(header->length(), window.PngListView->viewport()->width());
    // Called directly, so that the widths are checked with no event handled after the scroll bar
    // has gone again.
    window.CleanUpButtonClick();
    EXPECT_FALSE(window.PngListView->verticalScrollBar()->isVisible());
    EXPECT_EQ(header->length(), window.PngListView->viewport()->width());
}

TEST_F(TMainFormTest, ListHasSixColumnsWithTheirWidthsAndAlignments) {
    TTindrelMainForm& window = Form();
    window.resize(800, 600);
    window.show();
    QHeaderView* header = window.PngListView->header();
    ASSERT_EQ(window.PngListView->columnCount(), 6);
    const QTreeWidgetItem* captions = window.PngListView->headerItem();
    EXPECT_EQ(captions->text(0), "");
    EXPECT_EQ(captions->text(1), "#");
    EXPECT_EQ(captions->text(2), "Filename");
    EXPECT_EQ(captions->text(3), "Size");
    EXPECT_EQ(captions->text(4), "Status");
    EXPECT_EQ(captions->text(5), "Compressed");
    EXPECT_EQ(header->sectionSize(0), 1);
    EXPECT_EQ(header->sectionSize(1), 40);
    EXPECT_EQ(header->sectionSize(3), 100);
    EXPECT_EQ(header->sectionSize(4), 100);
    EXPECT_EQ(header->sectionSize(5), 100);
    // Five widths are fixed, so this equality gives the Filename column whatever room is left
    // beside them.
    EXPECT_EQ(header->length(), window.PngListView->viewport()->width());
    window.AddFiles({Empty("a.png")});
    const QTreeWidgetItem* row = window.PngListView->topLevelItem(0);
    for (const int column : {1, 3, 5}) {
        EXPECT_TRUE(row->textAlignment(column) & Qt::AlignRight) << column;
    }
    EXPECT_FALSE(row->textAlignment(2) & Qt::AlignRight);
}

// Positions expected for a requested client size. The right-hand buttons stay 46 pixels from the
// right edge, 600 - 46 = 554 and 800 - 46 = 754; the list is 70 narrower and 97 lower than the
// window.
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
    const TLayoutCase& testCase = GetParam();
    TTindrelMainForm& window = Form();
    // The design's font, 8 points at 96 dots an inch, with which the bottom
    // row fits the minimum width; a larger one widens the window instead.
    QFont designFont = window.font();
    designFont.setPixelSize(11);
    window.setFont(designFont);
    window.show();
    // The requested size may be below the minimum, as in the case of 500 x 300. The window then
    // takes its minimum size, and the expected positions are those for 600 x 368.
    window.resize(testCase.Client);
    for (QWidget* button : std::initializer_list<QWidget*>{
             window.AddButton, window.DeleteButton, window.CleanUpButton, window.SavingsButton,
             window.AboutButton}) {
        // These five buttons form one column, so they share their left edge.
        EXPECT_EQ(button->x(), testCase.ButtonLeft) << button->objectName().toStdString();
    }
    EXPECT_EQ(window.AddButton->y(), 40);
    EXPECT_EQ(window.DeleteButton->y(), 72);
    EXPECT_EQ(window.CleanUpButton->y(), 104);
    EXPECT_EQ(window.SavingsButton->y(), 136);
    EXPECT_EQ(window.PngListView->geometry(), QRect(QPoint(16, 40), testCase.List));
    EXPECT_EQ(window.ExitButton->pos(), testCase.Exit);
    EXPECT_EQ(window.AboutButton->y(), testCase.AboutTop);
    EXPECT_EQ(window.CompressButton->pos(), testCase.Compress);
    EXPECT_EQ(window.BackupCheckBox->pos(), QPoint(16, testCase.CheckBoxTop));
    EXPECT_EQ(window.AutoCheckBox->pos(), QPoint(136, testCase.CheckBoxTop));
    EXPECT_EQ(window.InfoLabel->pos(), QPoint(16, 16));
    // The effort box sits on the bottom row without touching the specified controls.
    EXPECT_LE(window.EffortComboBox->geometry().right() + 8, window.CompressButton->x());
    EXPECT_GT(window.EffortComboBox->x(), window.AutoCheckBox->geometry().right());
    // Half a pixel is lost when a centre is computed for an odd height, so one pixel of difference
    // is allowed.
    EXPECT_LE(std::abs(window.EffortComboBox->geometry().center().y() -
                       window.ExitButton->geometry().center().y()),
              1);
    // Its label follows it, right above it and below the list.
    EXPECT_EQ(window.EffortLabel->x(), window.EffortComboBox->x());
    // QRect's bottom is the last row of pixels inside the rectangle; adding one gives the first
    // row below it, where the box must begin.
    EXPECT_EQ(window.EffortLabel->geometry().bottom() + 1, window.EffortComboBox->y());
    EXPECT_GT(window.EffortLabel->y(), window.PngListView->geometry().bottom());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TLayoutTest,
    ::testing::Values(TLayoutCase{{600, 368}, 554, {530, 271}, {449, 327}, 325, {344, 327}, 331},
                      TLayoutCase{{800, 600}, 754, {730, 503}, {649, 559}, 557, {544, 559}, 563},
                      TLayoutCase{{500, 300}, 554, {530, 271}, {449, 327}, 325, {344, 327}, 331}));

TEST_F(TMainFormTest, FirstStartCentresTheWindowWithBothOptionsOn) {
    // Built directly and not through Form, which would switch Auto Compress off and hide the
    // default this test looks for. No settings file exists yet.
    TTindrelMainForm window;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window.SettingsFile(), Q(SettingsPath()));
    EXPECT_EQ(window.size(), QSize(600, 368));
    EXPECT_EQ(window.pos(), QPoint((screen.width() - 600) / 2, (screen.height() - 368) / 2));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(window.BackupCheckBox->isChecked());
    EXPECT_TRUE(window.AutoCheckBox->isChecked());
}

// Text is the settings file and the other members are the window expected from it. Preserve has a
// default, so cases that do not store the option can leave it out.
struct TSettingsCase {
    const char* Text;
    QPoint Position;
    QSize Size;
    bool Maximized;
    bool Backup;
    bool Auto;
    bool Preserve = false;
};

class TLoadSettingsTest : public TMainFormTest,
                          public ::testing::WithParamInterface<TSettingsCase> {};

// The offscreen screen is 800 x 800.
TEST_P(TLoadSettingsTest, StoredValuesAreAppliedOnTheScreen) {
    // The expected positions below are worked out for this screen, so another size is reported
    // here instead of as wrong positions.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(800, 800));
    std::filesystem::create_directories(FScratch / "config/Tindrel");
    // The file has to be written before the window is constructed, as this is when the settings
    // are read and applied.
    WriteFileBytes(SettingsPath(), AsBytes(GetParam().Text));
    TTindrelMainForm window;
    EXPECT_EQ(window.pos(), GetParam().Position);
    EXPECT_EQ(window.size(), GetParam().Size);
    EXPECT_EQ(bool(window.windowState() & Qt::WindowMaximized), GetParam().Maximized);
    EXPECT_EQ(window.BackupCheckBox->isChecked(), GetParam().Backup);
    EXPECT_EQ(window.AutoCheckBox->isChecked(), GetParam().Auto);
    EXPECT_EQ(window.PreserveCheckBox->isChecked(), GetParam().Preserve);
}

// On a screen of 800, Left=3000 with a width of 700 is moved to 800 - 700 = 100, and Top=500 with
// a height of 400 to 400. Left=abc is no number and gives the centred (800 - 600) / 2 = 100.
// Numbers other than 0 switch an option on, and section and key names match in either case.
INSTANTIATE_TEST_SUITE_P(
    Files, TLoadSettingsTest,
    ::testing::Values(
        TSettingsCase{"[Tindrel]\nLeft=10\nTop=20\nWidth=640\nHeight=400\nCreate Backup=0\n"
                      "Auto Compress=0\nPreserve Dates=1\n",
                      {10, 20},
                      {640, 400},
                      false,
                      false,
                      false,
                      true},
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
    TTindrelMainForm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Without a frame the inner and outer sizes would be equal, and the check that follows could
    // not tell which of them was stored.
    ASSERT_NE(window.frameGeometry().size(), window.size()) << "no frame to test with";
    EXPECT_EQ(window.frameGeometry(), QRect(10, 20, 640, 400));
    // Saving must write the outer size again. Writing the inner size, or adding the frame once
    // more, would change the window a little at each start.
    window.SaveSettings();
    const tovu::TTovuIniFile ini = tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8");
    EXPECT_EQ(ini.ReadInteger(u"Tindrel", u"Width", 0), 640);
    EXPECT_EQ(ini.ReadInteger(u"Tindrel", u"Height", 0), 400);
}

// Started maximized, the window is restored to the bounds stored at the last normal close.
TEST_F(TMainFormTest, MaximizedStartRestoresToTheStoredBounds) {
    std::filesystem::create_directories(FScratch / "config/Tindrel");
    WriteFileBytes(SettingsPath(), AsBytes("[Tindrel]\nMaximized=1\nLeft=10\nTop=20\nWidth=640\n"
                                           "Height=400\n"));
    TTindrelMainForm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.isMaximized());
    window.showNormal();
    // Gives the change of window state a moment to be handled before the bounds are read.
    QTest::qWait(50);
    EXPECT_EQ(window.frameGeometry(), QRect(10, 20, 640, 400));
}

TEST_F(TMainFormTest, SavingWritesEveryKeyAndKeepsBoundsWhileMaximized) {
    {
        TTindrelMainForm& window = Form();
        window.move(30, 40);
        window.resize(650, 420);
        window.BackupCheckBox->setChecked(false);
        window.SaveSettings();
    }
    // Reads the file anew at each call, so the same two helpers serve the checks after the first
    // and after the second save.
    const auto ini = [this] {
        return tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8");
    };
    const auto value = [&](const char16_t* Key) {
        // The default is a value the window does not store here, so a missing key is not mistaken
        // for a stored 0.
        return ini().ReadInteger(u"Tindrel", Key, -999);
    };
    EXPECT_EQ(value(u"Maximized"), 0);
    EXPECT_EQ(value(u"Left"), 30);
    EXPECT_EQ(value(u"Top"), 40);
    EXPECT_EQ(value(u"Width"), 650);
    EXPECT_EQ(value(u"Height"), 420);
    EXPECT_EQ(value(u"Create Backup"), 0);
    EXPECT_EQ(value(u"Auto Compress"), 0);
    EXPECT_EQ(value(u"Preserve Dates"), 0);

    // The second window starts from the file the first one saved, so this also proves that saving
    // and loading agree. The reference from the first block is no longer valid after this call.
    TTindrelMainForm& window = Form();
    EXPECT_EQ(window.geometry(), QRect(30, 40, 650, 420));
    window.showMaximized();
    ASSERT_TRUE(window.isMaximized());
    window.AutoCheckBox->setChecked(true);
    window.PreserveCheckBox->setChecked(true);
    // Saved while maximized: the flag and the options change, but Left and Width must stay 30 and
    // 650. The bounds of the full screen would otherwise replace the size to restore to.
    window.SaveSettings();
    EXPECT_EQ(value(u"Preserve Dates"), 1);
    EXPECT_EQ(value(u"Maximized"), 1);
    EXPECT_EQ(value(u"Left"), 30);
    EXPECT_EQ(value(u"Width"), 650);
    EXPECT_EQ(value(u"Auto Compress"), 1);
}

// The settings folder lies below a regular file, so even root cannot write it.
TEST_F(TMainFormTest, UnwritableSettingsKeepTheWindowOpenAndShowTheError) {
    // A file now stands where the settings path needs a folder, so the settings cannot be stored.
    WriteFileBytes(FScratch / "config", AsBytes("a file, not a folder"));
    TTindrelMainForm& window = Form();
    window.show();
    // close returns false when the window refuses to close. The user keeps the window and is told
    // why the settings were not stored.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(TakeShownErrors(), QStringList({"Unable to write to " + Q(SettingsPath())}));
}

TEST_F(TMainFormTest, CloseDuringARunLetsTheRunFinishThenEndsTheProgram) {
    TTindrelMainForm& window = Form(1);
    window.show();
    QStringList paths;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        paths.append(Q(StoredPng(FScratch, name, 600)));
    }
    window.AddFiles(paths);
    std::vector<int> leftWritten;
    bool visibleAfterClose = false;
    QString summaryAfterClose;
    bool barAfterClose = false;
    int step = 0;
    // Works in two steps: the first close comes once the run has begun, the second after at least
    // one file is done. Until then step 1 returns false and waits. Both closes must leave the
    // window open and the run going.
    TPoller closeTwice([&] {
        if (step == 0 && window.Running()) {
            // The window is moved to another place before each close, so the stored Left, 11 and
            // then 21, proves that both closes wrote the settings.
            window.move(11, 12);
            window.close();
        } else if (step == 1 && window.Totals().Done > 0) {
            window.move(21, 22);
            window.close();
        } else {
            return step == 2;
        }
        visibleAfterClose = window.isVisible();
        summaryAfterClose = window.SummaryText();
        barAfterClose = window.RunProgressBar->isVisible();
        leftWritten.push_back(tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8")
                                  .ReadInteger(u"Tindrel", u"Left", -1));
        return ++step == 2;
    });
    QStringList atTheEnd;
    // The statuses are taken at the moment the program quits. Reading them after the loop would
    // not prove that the files were finished first.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [&] { atTheEnd = Statuses(); });

    // The run starts inside the application's own loop, because this test is about that loop
    // ending by itself when the run is over.
    RunInEventLoop([&] { window.ToggleRun(); });

    EXPECT_TRUE(visibleAfterClose);
    // The window says why it is still there.
    EXPECT_EQ(summaryAfterClose, "Tindrel closes when the run ends; Stop ends the run sooner");
    EXPECT_TRUE(barAfterClose);
    EXPECT_EQ(leftWritten, std::vector<int>({11, 21}));
    EXPECT_EQ(atTheEnd, QStringList({"Done", "Done", "Done", "Done"}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(TakeShownErrors().isEmpty());
}

TEST_F(TMainFormTest, ExitDuringARunStopsAtTheNextCheckThenEndsTheProgram) {
    TTindrelMainForm& window = Form(1);
    window.show();
    QStringList paths;
    std::vector<TBytes> originals;
    for (const char* name : {"a.png", "b.png"}) {
        paths.append(Q(StoredPng(FScratch, name, 1200)));
        originals.push_back(ReadFileBytes(paths.back().toStdString()));
    }
    window.AddFiles(paths);
    // Waits until the first file is being compressed, so that Exit has a file to abandon.
    TPoller exitOnceBusy([&] {
        if (window.GetStatus(0) != Compressing) {
            return false;
        }
        // Exit differs from closing the window: it stops the run instead of letting it finish, so
        // both rows end pending and their files stay unchanged.
        window.ExitButton->click();
        return true;
    });

    RunInEventLoop([&] { window.ToggleRun(); });

    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Statuses(), QStringList({"", ""}));
    EXPECT_EQ(ReadFileBytes(paths[0].toStdString()), originals[0]);
    EXPECT_EQ(ReadFileBytes(paths[1].toStdString()), originals[1]);
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

TEST_F(TMainFormTest, ExitWhileIdleEndsTheProgramAfterWritingTheSettings) {
    TTindrelMainForm& window = Form();
    window.show();
    // The click is made inside the running loop, which it has to end; the guard of RunInEventLoop
    // reports a program that stays.
    RunInEventLoop([&] { window.ExitButton->click(); });
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(std::filesystem::exists(SettingsPath()));
}

TEST_F(TMainFormTest, LanguageFileRenamesColumnsAndStatusesWithoutChangingPending) {
    // The literal is split after \x9F because a hex escape takes as many hex digits as follow, and
    // the "e" of the caption would be read as one of them.
    ASSERT_NO_FATAL_FAILURE(
        UseLanguageFile("[TTindrelMainForm]\nColumn#3.Caption=Gr\xC3\xB6\xC3\x9F"
                        "e\nStatusDone=Fertig\nCompressButton.Caption=&Los\n"));
    TTindrelMainForm& window = Form();
    EXPECT_EQ(window.PngListView->headerItem()->text(3), u"Größe"_qs);
    // The file has no entry for this column, so the built-in caption remains.
    EXPECT_EQ(window.PngListView->headerItem()->text(2), "Filename");
    EXPECT_EQ(window.CompressButton->text(), "&Los");
    window.AddFiles({Q(StoredPng(FScratch, "a.png"))});
    window.ToggleRun();
    EXPECT_EQ(window.GetStatus(0), "Fertig");
    // The status now reads "Fertig". Whether a row is finished must not be judged by its text, or
    // a translated row would count as pending again.
    EXPECT_EQ(window.PendingCount(), 0);
}

// A label longer than the effort box widens the box, and the window with
// it, so that the label never reaches over Compress.
TEST_F(TMainFormTest, LongEffortLabelWidensItsBox) {
    ASSERT_NO_FATAL_FAILURE(UseLanguageFile(
        "[TTindrelMainForm]\nEffortLabel.Caption=How hard to &work on every file:\n"));
    TTindrelMainForm& window = Form();
    window.show();
    // The label is tested at the smallest size the window allows, where the bottom row is
    // tightest. That minimum must itself have grown beyond 600.
    window.resize(window.minimumSize());
    EXPECT_GT(window.width(), 600);
    EXPECT_LE(window.EffortLabel->sizeHint().width(), window.EffortLabel->width());
    EXPECT_LE(window.EffortLabel->geometry().right(), window.EffortComboBox->geometry().right());
    EXPECT_LT(window.EffortComboBox->geometry().right(), window.CompressButton->x());
}

TEST_F(TMainFormTest, SpeedButtonsShowTheirNormalDisabledAndPressedPictures) {
    TTindrelMainForm& window = Form();
    window.show();
    for (QToolButton* button : {window.AddButton, window.DeleteButton, window.CleanUpButton,
                                window.SavingsButton, window.AboutButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
        EXPECT_TRUE(button->autoRaise());
        // Drawn at 20 pixels in two modes. The pictures are compared as images, since two pixmaps
        // with equal content are still separate objects.
        const QImage normal = button->icon().pixmap(20, QIcon::Normal).toImage();
        const QImage disabled = button->icon().pixmap(20, QIcon::Disabled).toImage();
        ASSERT_FALSE(normal.isNull());
        EXPECT_NE(normal, disabled);
        // The signals a press and a release give, without the click's command.
        emit button->pressed();
        // While the button is held, its pressed picture is found under the normal mode, so the
        // icon itself is exchanged; the release has to put the first one back.
        const QImage pressed = button->icon().pixmap(20, QIcon::Normal).toImage();
        emit button->released();
        EXPECT_NE(pressed, normal);
        EXPECT_EQ(button->icon().pixmap(20, QIcon::Normal).toImage(), normal);
    }
    EXPECT_EQ(window.AddButton->toolTip(), "Add (Ctrl+O)");
    EXPECT_EQ(window.AboutButton->toolTip(), "About... (F1)");
}

// Every command can be reached without a mouse.
TEST_F(TMainFormTest, TabReachesEveryControlAndKeysReachEveryCommand) {
    TTindrelMainForm& window = Form();
    window.AddFiles({Empty("1.png"), Empty("2.png")});
    // A selected row keeps the Delete button enabled. Disabled, it would be left out of the tab
    // order and the list below would not match.
    window.PngListView->topLevelItem(0)->setSelected(true);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.PngListView->setFocus();
    QStringList order;
    // Twelve steps for twelve controls: each name is noted before Tab is pressed, so after the
    // last step the focus must be back at the list where it began.
    for (int step = 0; step < 12; ++step) {
        order.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order,
              QStringList({"PngListView", "AddButton", "DeleteButton", "CleanUpButton",
                           "SavingsButton", "BackupCheckBox", "AutoCheckBox", "EffortComboBox",
                           "PreserveCheckBox", "CompressButton", "ExitButton", "AboutButton"}));
    EXPECT_EQ(QApplication::focusWidget(), window.PngListView);

    // The effort box, whose label names it, is reached by the label's key.
    EXPECT_EQ(window.EffortLabel->text(), "&Effort:");
    // The ampersand in "&Effort:" makes Alt+E the label's key, and the key gives the focus to the
    // box the label belongs to.
    QTest::keyClick(&window, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.EffortComboBox);

    // Space on a focused side button runs its command.
    window.DeleteButton->setFocus();
    // Row 0 is still selected, so the command leaves one of the two rows.
    QTest::keyClick(window.DeleteButton, Qt::Key_Space);
    EXPECT_EQ(window.PngListView->topLevelItemCount(), 1);

    QTest::keyClick(&window, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.PngListView->topLevelItemCount(), 0);
    EXPECT_EQ(window.CleanUpButton->toolTip(), "Clean up (Ctrl+Shift+Del)");
}

// Each dialog is closed by a poller as soon as it is the active modal window.
TEST_F(TMainFormTest, AboutButtonF1AndCtrlOOpenTheirDialogs) {
    TTindrelMainForm& window = Form();
    window.show();
    QString opened;
    const std::function<void()> openAbout[] = {[&window] { window.AboutButton->click(); },
                                               [&window] { QTest::keyClick(&window, Qt::Key_F1); }};
    for (const auto& open : openAbout) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        opened.clear();
        // The poller has to exist before the dialog is opened, because open returns only when the
        // dialog has been closed, and nobody else would close it.
        TPoller closeAbout([&opened] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                return false;
            }
            opened = modal->metaObject()->className();
            modal->close();
            return true;
        });
        open();
        EXPECT_EQ(opened, "TTindrelAboutForm");
    }

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    opened.clear();
    bool preview = false;
    const std::string file = StoredPng(FScratch, "preview.png", 64);
    // qobject_cast gives null both when no modal window is open and when it is of another class,
    // so the poller just waits in either case.
    TPoller closeOpenDialog([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return false;
        }
        opened = dialog->objectName();
        // Sends the signal the dialog gives when a file is highlighted, so the preview can be
        // checked without finding the file in the dialog's own list.
        emit dialog->currentChanged(Q(file));
        const auto* label = dialog->findChild<QLabel*>("PreviewLabel");
        preview = label != nullptr && label->isVisible() && !label->pixmap().isNull();
        // Rejecting the dialog must leave the list empty, although a file had been highlighted.
        dialog->reject();
        return true;
    });
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, "OpenDialog");
    EXPECT_TRUE(preview);
    EXPECT_EQ(window.PngListView->topLevelItemCount(), 0);
    EXPECT_TRUE(window.OpenDialog->isSizeGripEnabled());
    EXPECT_EQ(window.OpenDialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(window.OpenDialog->nameFilters(), QStringList({"Portable Network Graphics (*.png)"}));
}

TEST_F(TMainFormTest, EffortIsRememberedAndHandedToEveryWorker) {
    std::filesystem::create_directories(FScratch / "config/Tindrel");
    // The words map to the indexes of the effort box. An unknown word such as "turbo" and a
    // missing key both fall back to index 0.
    for (const auto& [Line, Index] : std::initializer_list<std::pair<const char*, int>>{
             {"Effort=strong", 1}, {"Effort=max", 2}, {"Effort=turbo", 0}, {"", 0}}) {
        WriteFileBytes(SettingsPath(), AsBytes(std::string("[Tindrel]\n") + Line + "\n"));
        const TTindrelMainForm window;
        EXPECT_EQ(window.EffortComboBox->currentIndex(), Index) << Line;
    }
    TTindrelMainForm& window = Form(1);
    window.EffortComboBox->setCurrentIndex(1);
    window.SaveSettings();
    // The effort is stored as a word and not as an index, so a change in the order of the box
    // would not alter what a stored setting means.
    EXPECT_EQ(tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8")
                  .ReadString(u"Tindrel", u"Effort", u""),
              u"strong");

    // Both files are made with the same side and so hold the same picture. That makes their
    // compressed sizes comparable and lets one original serve for both.
    const std::string standard = StoredPng(FScratch, "standard.png", 64);
    const std::string strong = StoredPng(FScratch, "strong.png", 64);
    const TBytes original = ReadFileBytes(standard);
    window.EffortComboBox->setCurrentIndex(0);
    window.AddFiles({Q(standard)});
    window.ToggleRun();
    const size_t standardSize = ReadFileBytes(standard).size();
    window.EffortComboBox->setCurrentIndex(1);
    window.AddFiles({Q(strong)});
    window.ToggleRun();
    EXPECT_EQ(Statuses(), QStringList({"Done", "Done"}));
    // A smaller result shows that the choice reached the worker; the comparison of pixels after it
    // shows that the picture was not changed to get there.
    EXPECT_LT(ReadFileBytes(strong).size(), standardSize);
    EXPECT_EQ(DecodeWithLibpngAsRgba(ReadFileBytes(strong)), DecodeWithLibpngAsRgba(original));
}

// The menu of the selected rows, as the Menu key opens it on the list.
QMenu* OpenRowMenu(TTindrelMainForm& Window) {
    const QPoint place(10, 10);
    // The event is marked as coming from the keyboard but is sent to the viewport, where the list
    // expects its context menu events.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, place,
                              Window.PngListView->viewport()->mapToGlobal(place));
    QCoreApplication::sendEvent(Window.PngListView->viewport(), &menuKey);
    auto* menu = Window.PngListView->findChild<QMenu*>("RowMenu");
    // The menu object can exist without being shown, so a hidden menu counts as none. Callers use
    // null to see that nothing was offered.
    return menu != nullptr && menu->isVisible() ? menu : nullptr;
}

// The values are the positions of the actions in the row menu and index menu->actions(), so their
// order must follow the menu's.
enum TRowMenuItem { rmOpenFolder, rmCopyPath, rmRestore, rmRemove };

// The first row listed also becomes the current one, so Rows must not be empty. The order matters:
// {1, 0} selects the same rows as {0, 1} but makes row 1 current.
void SelectOnly(TTindrelMainForm& Window, std::initializer_list<int> Rows) {
    Window.PngListView->clearSelection();
    for (const int row : Rows) {
        Window.PngListView->topLevelItem(row)->setSelected(true);
    }
    // NoUpdate keeps the selection just made; by default, setting the current item would select
    // that item instead.
    Window.PngListView->setCurrentItem(Window.PngListView->topLevelItem(*Rows.begin()), 0,
                                       QItemSelectionModel::NoUpdate);
}

// Sets up one row with a backup, one without and one whose backup name is a link, so that the
// menu's actions can be tried on mixed selections.
TEST_F(TMainFormTest, RowMenuOpensFoldersCopiesPathsRestoresAndRemoves) {
    TTindrelMainForm& window = Form(1);
    window.show();
    const std::string a = StoredPng(FScratch, "one/a.png");
    const TBytes original = ReadFileBytes(a);
    window.AddFiles({Q(a)});
    window.ToggleRun();
    // Backups are switched off after a.png, so it stays the one row whose original can be
    // restored.
    window.BackupCheckBox->setChecked(false);
    const std::string b = StoredPng(FScratch, "two/b.png");
    // A backup name that is a link is never read, wherever it points.
    const std::string c = StoredPng(FScratch, "two/c.png");
    std::filesystem::create_symlink(a, BackupFileName(c));
    window.AddFiles({Q(b), Q(c)});
    window.ToggleRun();
    ASSERT_EQ(Statuses(), QStringList({"Done", "Done", "Done"}));
    ASSERT_FALSE(FileExists(BackupFileName(b)));

    EXPECT_EQ(OpenRowMenu(window), nullptr) << "no row selected";
    SelectOnly(window, {1, 0});
    QMenu* menu = OpenRowMenu(window);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    // Restore is offered although row 1 has no backup: one row that can be restored is enough.
    EXPECT_TRUE(items[rmRestore]->isEnabled());
    EXPECT_TRUE(items[rmRemove]->isEnabled());
    menu->close();
    items[rmCopyPath]->trigger();
    // The paths are copied in list order, a before b, although row 1 was selected first.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(a + "\n" + b));
    {
        TFolderOpener opener;
        items[rmOpenFolder]->trigger();
        // One folder is opened, that of the current row 1, although the selected rows lie in two
        // folders.
        EXPECT_EQ(opener.Opened, QList<QUrl>({QUrl::fromLocalFile(Q(FScratch / "two"))}));
    }

    // Row 1 has no backup and row 2 only a link at its backup name; chosen alone, neither may
    // offer Restore.
    for (const int row : {1, 2}) {
        SelectOnly(window, {row});
        ASSERT_NE(OpenRowMenu(window), nullptr);
        EXPECT_FALSE(items[rmRestore]->isEnabled()) << row;
        menu->close();
    }

    // With all three rows selected, only row 0 has something to restore. The others must keep
    // their files and their status.
    SelectOnly(window, {0, 1, 2});
    ASSERT_NE(OpenRowMenu(window), nullptr);
    menu->close();
    items[rmRestore]->trigger();
    EXPECT_EQ(ReadFileBytes(a), original);
    // Restoring copies the backup and leaves it in place, so the original can be restored again
    // after another run.
    EXPECT_EQ(ReadFileBytes(BackupFileName(a)), original);
    EXPECT_EQ(Statuses(), QStringList({"", "Done", "Done"}));
    EXPECT_EQ(Cell(0, 3), QLocale().toString(qlonglong(original.size())));
    EXPECT_EQ(Cell(0, 5), QString());
    // The restored row is pending again and no longer counts in the totals, and its Compressed
    // cell is emptied.
    EXPECT_EQ(window.Totals().Done, 2);
    EXPECT_TRUE(window.SummaryText().startsWith("2 done, ")) << window.SummaryText().toStdString();
    EXPECT_TRUE(window.CompressButton->isEnabled());

    SelectOnly(window, {1});
    ASSERT_NE(OpenRowMenu(window), nullptr);
    menu->close();
    items[rmRemove]->trigger();
    EXPECT_EQ(window.PngListView->topLevelItemCount(), 2);
    EXPECT_EQ(window.GetFilename(1), Q(c));
    EXPECT_TRUE(window.SummaryText().startsWith("1 done, "));
}

// During a run the rows keep their places, and a row being compressed keeps its file.
TEST_F(TMainFormTest, RowMenuDuringARunLeavesRowsAndFilesBeingCompressedAlone) {
    // The list holds a finished row and one being compressed, so both states can be looked at in a
    // single run.
    TTindrelMainForm& window = Form(1);
    window.show();
    const std::string done = StoredPng(FScratch, "done.png");
    window.AddFiles({Q(done)});
    window.ToggleRun();
    window.AddFiles({Q(StoredPng(FScratch, "big.png", 1200))});
    std::vector<bool> enabled;
    QString afterRestore;
    TPoller lookWhileBusy([&] {
        if (window.GetStatus(1) != Compressing) {
            return false;
        }
        // Notes two values per row, Restore and then Remove. The busy row 1 gives false, false and
        // the done row 0 gives true, false, since no row may be removed during a run.
        for (const int row : {1, 0}) {
            SelectOnly(window, {row});
            QMenu* menu = OpenRowMenu(window);
            // Ends the polling when no menu came up. The list of noted values then stays short,
            // and the comparison after the run fails.
            if (menu == nullptr) {
                return true;
            }
            enabled.push_back(menu->actions()[rmRestore]->isEnabled());
            enabled.push_back(menu->actions()[rmRemove]->isEnabled());
            menu->close();
        }
        // The restored row is taken by the same run.
        window.PngListView->findChild<QMenu*>("RowMenu")->actions()[rmRestore]->trigger();
        // The run began with one file. The restored row joins it, so the total becomes 2, and
        // nothing counts as finished or saved any more.
        afterRestore = window.SummaryText();
        return true;
    });
    window.ToggleRun();
    EXPECT_EQ(enabled, std::vector<bool>({false, false, true, false}));
    EXPECT_EQ(afterRestore, QStringLiteral("0 of 2 files, 0\u00A0bytes saved"));
    EXPECT_EQ(Statuses(), QStringList({"Done", "Done"}));
}

// A row still waiting in the run is taken back while its older backup is
// restored, and the same run then compresses the restored picture.
TEST_F(TMainFormTest, RestoringAWaitingRowDuringARunCompressesTheRestoredPicture) {
    // One worker is held by the large first picture, so the second row is surely still waiting
    // when it is restored.
    TTindrelMainForm& window = Form(1);
    window.show();
    const std::string big = StoredPng(FScratch, "big.png", 1200);
    const std::string waiting = StoredPng(FScratch, "waiting.png", 64);
    // The older picture has sides of 80 pixels and the waiting one of 64, so the checks below can
    // tell which of the two was compressed.
    std::filesystem::rename(StoredPng(FScratch, "older.png", 80), BackupFileName(waiting));
    const TBytes older = ReadFileBytes(BackupFileName(waiting));
    window.AddFiles({Q(big), Q(waiting)});
    bool offered = false;
    TPoller restoreWhileWaiting([&] {
        if (window.GetStatus(0) != Compressing) {
            return false;
        }
        SelectOnly(window, {1});
        QMenu* menu = OpenRowMenu(window);
        if (menu != nullptr) {
            offered = menu->actions()[rmRestore]->isEnabled();
            menu->actions()[rmRestore]->trigger();
            menu->close();
        }
        return true;
    });

    window.ToggleRun();

    EXPECT_TRUE(offered);
    EXPECT_EQ(Statuses(), QStringList({"Done", "Done"}));
    // The size column must show the restored file's size, not that of the picture the row was
    // added with.
    EXPECT_EQ(Cell(1, 3), QLocale().toString(qlonglong(older.size())));
    // The backup already held the restored picture, so the run that follows must leave it as it is
    // and not replace it.
    EXPECT_EQ(ReadFileBytes(BackupFileName(waiting)), older);
    EXPECT_EQ(DecodeWithLibpngAsRgba(ReadFileBytes(waiting)), DecodeWithLibpngAsRgba(older));
}

// Answers the next question box with the button, keeping its text and
// informative text.
class TQuestionAnswer {
public:
    // Create this before the action that asks, since the question box blocks that action until it
    // is answered. Without a question the poller keeps waiting and ends with this object.
    explicit TQuestionAnswer(QMessageBox::StandardButton Button)
        : FPoller([this, Button] {
              auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
              if (box == nullptr) {
                  return false;
              }
              // The object name is noted along with the text, so a test also sees which question
              // was asked.
              Asked.append(box->objectName() + ": " + box->text());
              box->button(Button)->click();
              return true;
          }) {}
    // Declared before the poller, which writes to it, so it is ready before the first check and is
    // destroyed after the poller. It stays empty when nothing was asked.
    QStringList Asked;

private:
    TPoller FPoller;
};

// The menu is closed before its action is triggered, so a question box that follows is not opened
// behind a menu still on screen.
void RestoreRows(TTindrelMainForm& Window, std::initializer_list<int> Rows) {
    SelectOnly(Window, Rows);
    QMenu* menu = OpenRowMenu(Window);
    ASSERT_NE(menu, nullptr);
    menu->close();
    menu->actions()[rmRestore]->trigger();
}

// A second picture put in a compressed file keeps its own backup, which the
// row's hint names, and a restore brings back that picture, not the first.
// A file changed since the window wrote it is restored only when the user
// says so, asked with the file and the backup named.
TEST_F(TMainFormTest, RestoreTakesThePicturesOwnBackupAndAsksWhenTheFileChanged) {
    // Three pictures' worth of states in turn: a changed file with the answer No, an unchanged
    // compressed file, and a changed file with the answer Yes.
    TTindrelMainForm& window = Form(1);
    window.show();
    const std::string a = StoredPng(FScratch, "a.png", 40);
    const TBytes first = ReadFileBytes(a);
    window.AddFiles({Q(a)});
    window.ToggleRun();
    ASSERT_EQ(Statuses(), QStringList({"Done"}));
    const TBytes second = ReadFileBytes(StoredPng(FScratch, "second.png", 56));
    // Overwrites the compressed file from outside, so it no longer is what the window wrote and a
    // restore would destroy the new picture.
    WriteFileBytes(a, second);
    {
        TQuestionAnswer answer(QMessageBox::No);
        RestoreRows(window, {0});
        EXPECT_EQ(answer.Asked, QStringList({Q("RestoreChangedMessage: \"" + a +
                                               "\" changed after it was "
                                               "compressed. Restore \"" +
                                               a + ".bak\" over it?")}));
    }
    EXPECT_EQ(ReadFileBytes(a), second);
    EXPECT_EQ(Statuses(), QStringList({"Done"}));

    // A new row for the same path: the file now holds the second picture while its first backup
    // name is taken by the first one. The new original therefore goes to ".1.bak".
    window.CleanUpButton->click();
    window.AddFiles({Q(a)});
    window.ToggleRun();
    ASSERT_EQ(Statuses(), QStringList({"Done"}));
    EXPECT_EQ(window.PngListView->topLevelItem(0)->toolTip(4),
              "<p>Done</p><p>" +
                  Q("The original is kept in \"" + a + ".1.bak\": \"" + a +
                    ".bak\" holds another picture.")
                      .toHtmlEscaped() +
                  "</p>");
    EXPECT_EQ(ReadFileBytes(a + ".bak"), first);
    EXPECT_EQ(ReadFileBytes(a + ".1.bak"), second);
    {
        // The answer is prepared but must not be needed. The file is as the window wrote it, so
        // restoring loses nothing and no question may come.
        TQuestionAnswer answer(QMessageBox::Yes);
        RestoreRows(window, {0});
        EXPECT_EQ(answer.Asked, QStringList());
    }
    EXPECT_EQ(ReadFileBytes(a), second);
    EXPECT_EQ(Statuses(), QStringList({""}));

    window.ToggleRun();
    ASSERT_EQ(Statuses(), QStringList({"Done"}));
    // The file is changed again, now with the first picture. After the answer Yes the second one
    // must return, from the backup that belongs to this row.
    WriteFileBytes(a, first);
    {
        TQuestionAnswer answer(QMessageBox::Yes);
        RestoreRows(window, {0});
        EXPECT_EQ(answer.Asked.size(), 1);
    }
    EXPECT_EQ(ReadFileBytes(a), second);
}

// A file the user may not write is skipped, and its row says why.
TEST_F(TMainFormTest, ReadOnlyRowSaysWhy) {
    TTindrelMainForm& window = Form(1);
    const std::string a = StoredPng(FScratch, "a.png", 40);
    const TBytes original = ReadFileBytes(a);
    // Takes away the write permission but leaves the file readable, so the row has to end as
    // skipped and not as failed.
    ASSERT_EQ(::chmod(a.c_str(), 0444), 0);
    window.AddFiles({Q(a)});
    window.ToggleRun();
    EXPECT_EQ(Statuses(), QStringList({"Skipped"}));
    EXPECT_EQ(window.PngListView->topLevelItem(0)->toolTip(4),
              "<p>Skipped: read-only</p><p>Read-only, so it was left as it was</p>");
    EXPECT_EQ(ReadFileBytes(a), original);
    // No backup may be made for a file that is not going to be replaced.
    EXPECT_FALSE(FileExists(a + ".bak"));
}

// A file no encoding makes smaller says so in its row, and the run's
// progress reaches the caption that task bars show.
TEST_F(TMainFormTest, SkippedRowSaysWhyAndTheCaptionShowsTheProgress) {
    TTindrelMainForm& window = Form(1);
    const std::string a = StoredPng(FScratch, "a.png", 64);
    // Long enough, even on a fast machine, for the progress after the first
    // file to be shown: the window shows it at most every 100 ms.
    const std::string b = StoredPng(FScratch, "b.png", 2400);
    // The first run brings a.png to the smallest size this effort finds, so that the next run has
    // a file it can only skip.
    window.AddFiles({Q(a)});
    window.ToggleRun();
    ASSERT_EQ(Statuses(), QStringList({"Done"}));
    // Already compressed, under a new row: nothing smaller is found.
    window.CleanUpButton->click();
    window.AddFiles({Q(a), Q(b)});
    QStringList titles;
    // Collects each new title until the test ends; two samples with the same title count once.
    TPoller watch([&] {
        if (titles.isEmpty() || titles.back() != window.windowTitle()) {
            titles.append(window.windowTitle());
        }
        return false;
    });
    // The run has two files, so the title goes from 0% to 50% when the first one is skipped.
    // Skipped files thus count as progress too.
    window.ToggleRun();

    EXPECT_EQ(Statuses(), QStringList({"Skipped", "Done"}));
    // Everywhere but on the path, which shows the whole path; the status's
    // hint holds its whole text, which the column may cut.
    for (const int column : {1, 3, 5}) {
        EXPECT_EQ(window.PngListView->topLevelItem(0)->toolTip(column),
                  "<p>Already smaller than any encoding this effort tries</p>");
    }
    EXPECT_EQ(window.PngListView->topLevelItem(0)->toolTip(4),
              "<p>Skipped: already smaller</p>"
              "<p>Already smaller than any encoding this effort tries</p>");
    // The path column has no hint text stored, as its hint is the path itself and is shown in
    // another way.
    EXPECT_EQ(window.PngListView->topLevelItem(0)->toolTip(2), QString());
    EXPECT_EQ(ShownSaving(window, 0), QString());
    EXPECT_EQ(window.PngListView->topLevelItem(1)->toolTip(4), "<p>Done</p>");
    EXPECT_TRUE(titles.contains(u"0% \u2013 Tindrel"_qs)) << titles.join(" | ").toStdString();
    EXPECT_TRUE(titles.contains(u"50% \u2013 Tindrel"_qs)) << titles.join(" | ").toStdString();
    EXPECT_EQ(window.windowTitle(), "Tindrel 3.0.1");
}

// Paths a second start hands over come in as a drop, and a minimised window comes forward.
TEST_F(TMainFormTest, HandedOverPathsBringTheWindowForward) {
    TTindrelMainForm& window = Form();
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    const std::string a = StoredPng(FScratch, "a.png");
    window.TakeHandedOverPaths({Q(a)});
    // The paths are handled like a drop, so the list is checked after a round of event handling.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 1);
    EXPECT_EQ(window.GetFilename(0), Q(a));
}

// Ctrl+Shift+O and the empty list's menu choose a folder, which is added as
// a dropped one: its PNG files below it, in path order, once each.
TEST_F(TMainFormTest, AddFolderAddsThePngFilesBelowItAsADropWould) {
    TTindrelMainForm& window = Form();
    window.show();
    EXPECT_EQ(window.PngListView->EmptyText(), "Drop PNG files or folders here, or press Ctrl+O");
    const std::string a = StoredPng(FScratch, "pictures/a.png");
    const std::string b = StoredPng(FScratch, "pictures/sub/b.PNG");
    // The last extension decides, so notes.png.txt is not a picture and must not be added.
    TextFile("pictures/notes.png.txt");
    QString opened;
    TPoller chooseFolder([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return false;
        }
        opened = dialog->objectName();
        // The dialog is put into the folder and the folder itself is then selected, so that
        // accepting it returns this folder.
        dialog->setDirectory(Q(FScratch / "pictures"));
        dialog->selectFile(Q(FScratch / "pictures"));
        // accept is protected in QFileDialog but public in its base class. The call through the
        // base still runs the dialog's own version, because the method is virtual.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    });
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);

    EXPECT_EQ(opened, "FolderDialog");
    EXPECT_EQ(window.FolderDialog->fileMode(), QFileDialog::Directory);
    ASSERT_EQ(window.PngListView->topLevelItemCount(), 2);
    EXPECT_EQ(window.GetFilename(0), Q(a));
    EXPECT_EQ(window.GetFilename(1), Q(b));

    // Right-clicking the list without a selection offers the same, also for files.
    window.PngListView->clearSelection();
    const QPoint place(10, 10);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, place,
                              window.PngListView->viewport()->mapToGlobal(place));
    QCoreApplication::sendEvent(window.PngListView->viewport(), &menuKey);
    // The menu belongs to the Add button and is shared with the list, which the last check of this
    // test confirms.
    auto* menu = window.AddButton->findChild<QMenu*>("AddMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList items;
    for (const QAction* item : menu->actions()) {
        items.append(item->text());
    }
    EXPECT_EQ(items, QStringList({"Add &files...", "Add f&older..."}));
    menu->close();
    EXPECT_EQ(window.AddButton->menu(), menu);
}

TEST(ShortenPath, KeepsTheFileNameVisibleAsLongAsItCan) {
    const QFontMetrics metrics(QApplication::font());
    const QString path = "/home/someone/pictures/holidays/2024/beach-at-noon.png";
    const QString name = "beach-at-noon.png";
    const int full = metrics.horizontalAdvance(path);
    EXPECT_EQ(ShortenPath(metrics, path, full), path);
    // Three widths: one pixel too narrow, half of the path, and just enough for an ellipsis
    // between two slashes and the name. In all of them the whole file name must survive.
    for (const int room : {full - 1, full / 2, metrics.horizontalAdvance("/…/" + name)}) {
        SCOPED_TRACE(room);
        const QString shown = ShortenPath(metrics, path, room);
        EXPECT_TRUE(shown.endsWith("/" + name)) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), room);
    }
    // Narrower than the name: the name itself, shortened in its middle.
    const QString tight = ShortenPath(metrics, path, metrics.horizontalAdvance(name) - 10);
    EXPECT_TRUE(tight.endsWith(".png")) << tight.toStdString();
    // At this width not even the name fits, so the folders are gone altogether and what is left
    // ends with the extension.
    EXPECT_FALSE(tight.contains('/'));
}

TEST_F(TMainFormTest, FilenameTooltipShowsTheWholePath) {
    TTindrelMainForm& window = Form();
    window.resize(600, 368);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString path = Empty("a-rather-long-folder-name/and-another-one/the-picture.png");
    window.AddFiles({path});
    const QRect cell = window.PngListView->visualItemRect(window.PngListView->topLevelItem(0));
    // A point five pixels into the Filename column at the height of the row; the tooltip depends
    // on the cell under the mouse.
    const QPoint inName(window.PngListView->header()->sectionPosition(2) + 5, cell.center().y());
    QHelpEvent help(QEvent::ToolTip, inName, window.PngListView->viewport()->mapToGlobal(inName));
    // Sending the help event directly avoids waiting for the delay after which a tooltip normally
    // appears.
    QCoreApplication::sendEvent(window.PngListView->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), path);
}

// High density and themes: sharp pictures, room for the effort's texts,
// tooltips that wrap, disabled texts that stay readable on a dark palette.
TEST_F(TMainFormTest, PicturesTextsAndColoursHoldOnDenseAndDarkScreens) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) {
        dark.setColor(role, QColor(0x30, 0x30, 0x30));
    }
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        dark.setColor(QPalette::Active, role, QColor(0xf0, 0xf0, 0xf0));
        // In this palette disabled text, 0x38, is hardly brighter than its background, 0x30. A
        // window that took the colour over unchanged would fail the check below.
        dark.setColor(QPalette::Disabled, role, QColor(0x38, 0x38, 0x38));
    }
    QApplication::setPalette(dark);
    TTindrelMainForm& window = Form();
    // The palette is restored as soon as the window is built, so that a failing check cannot leave
    // later tests with dark colours.
    QApplication::setPalette(before);
    const QColor disabled =
        window.CompressButton->palette().color(QPalette::Disabled, QPalette::ButtonText);
    // Asks for a lightness of at least 0x30 + 0x50 = 0x80, which is 128 of 255.
    EXPECT_GE(disabled.lightness() - 0x30, 0x50) << disabled.name().toStdString();

    // Each picture is drawn for pixel ratios 1 to 3 from its own strip, not scaled up.
    for (const qreal ratio : {1.0, 2.0, 3.0}) {
        // The size is in device pixels: 20, 40 and 60 for the three ratios. A smaller picture
        // would be stretched on a dense screen.
        const QPixmap picture = window.AddButton->icon().pixmap(QSize(20, 20), ratio);
        EXPECT_EQ(picture.size(), QSize(20, 20) * ratio);
    }
    window.show();
    window.EffortComboBox->setCurrentIndex(2);
    const QFontMetrics metrics(window.EffortComboBox->font());
    // The longest effort text must fit with 20 pixels to spare for what the box draws around it.
    EXPECT_GE(window.EffortComboBox->width(), metrics.horizontalAdvance("Maximum") + 20);
    EXPECT_LE(window.EffortComboBox->geometry().right() + 8, window.CompressButton->x());
    // Qt wraps tooltips that are rich text, while a long plain text would be shown on a single
    // line.
    EXPECT_TRUE(Qt::mightBeRichText(window.EffortComboBox->toolTip()));
    // At its smallest the window still leaves the effort box its width.
    window.resize(600, 368);
    EXPECT_GE(window.EffortComboBox->width(), metrics.horizontalAdvance("Maximum") + 20);
    EXPECT_LE(window.EffortComboBox->geometry().right() + 8, window.CompressButton->x());
    EXPECT_GT(window.EffortComboBox->x(), window.AutoCheckBox->geometry().right());
}

// Qt's own buttons speak the user's language.
TEST(QtTranslation, MessageBoxButtonsFollowTheLocale) {
    auto* application = qobject_cast<TTindrelApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    // The translation is installed before the message box is built, because the box takes its
    // button texts when the buttons are created.
    ASSERT_TRUE(application->InstallQtTranslation(QLocale(QLocale::German, QLocale::Germany)));
    QMessageBox german(QMessageBox::Warning, "", "", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(german.button(QMessageBox::Cancel)->text(), "Abbrechen");
    // English needs no translation, so the call returns false. It must also remove the German one,
    // which the second box shows.
    EXPECT_FALSE(
        application->InstallQtTranslation(QLocale(QLocale::English, QLocale::UnitedStates)));
    QMessageBox english(QMessageBox::Warning, "", "", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(english.button(QMessageBox::Cancel)->text(), "Cancel");
}

#include "main_form_test.moc"

// A skipped or failed row says why in its Status text, after the status
// word, in the language of the shipped language file; the column may cut
// the text, and its hint holds it whole.
struct TRowReasonCase {
    // One shipped language with the full status text expected for each kind of row, in UTF-8.
    uint32_t LocaleId;
    const char* Skipped;
    const char* NotPng;
    const char* Damaged;
    const char* Done;
};

// Found by GoogleTest when it prints a parameter: failures then name the case by its locale in
// hex, such as 407, and not as a dump of bytes.
void PrintTo(const TRowReasonCase& Case, std::ostream* Stream) {
    *Stream << std::hex << Case.LocaleId;
}

class TRowReasonTest : public TMainFormTest,
                       public ::testing::WithParamInterface<TRowReasonCase> {};

TEST_P(TRowReasonTest, SkippedAndFailedRowsSayWhyInTheirStatus) {
    const TRowReasonCase& testCase = GetParam();
    // For 0x0409 no file is expected to be loaded, so the call returns false and the built-in
    // English texts are used.
    ASSERT_EQ(LoadLanguage(testCase.LocaleId), testCase.LocaleId != 0x0409);
    TTindrelMainForm& window = Form(1);
    window.show();
    // The first run makes this file as small as it gets. Under a new row it is then the file that
    // is skipped as already smaller.
    const std::string small = StoredPng(FScratch, "small.png");
    window.AddFiles({Q(small)});
    window.ToggleRun();
    window.CleanUpButton->click();
    // This suite file has the form of a PNG but a wrong checksum, so it is refused as damaged and
    // not as some other kind of file.
    const std::string damaged = SuiteCopy("xcsn0g01.png");
    window.AddFiles(
        {Q(small), Q(TextFile("text.png")), Q(damaged), Q(StoredPng(FScratch, "b.png"))});
    window.ToggleRun();

    const QStringList expected = {Q(testCase.Skipped), Q(testCase.NotPng), Q(testCase.Damaged),
                                  Q(testCase.Done)};
    for (int row = 0; row < expected.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(window.GetStatus(row), expected[row]);
        // The hint begins with the complete status text in a paragraph of its own, escaped because
        // the hint is rich text.
        EXPECT_TRUE(window.PngListView->topLevelItem(row)->toolTip(4).startsWith(
            "<p>" + expected[row].toHtmlEscaped() + "</p>"));
    }
    // The failure's whole message follows in the hint.
    EXPECT_TRUE(window.PngListView->topLevelItem(2)->toolTip(4).contains("crc error"));
    // Every row is finished, whatever its text says.
    EXPECT_EQ(window.PendingCount(), 0);
    // The column shows the start of a text longer than itself.
    const QFontMetrics metrics = window.PngListView->fontMetrics();
    const QRect cell = window.PngListView->visualItemRect(window.PngListView->topLevelItem(2));
    // Makes sure the damaged text really is wider than its column, so the hint is needed to read
    // it whole.
    EXPECT_GT(metrics.horizontalAdvance(expected[2]), window.PngListView->columnWidth(4));
    EXPECT_GT(cell.height(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TRowReasonTest,
    ::testing::Values(TRowReasonCase{0x0409, "Skipped: already smaller", "Failed: not a PNG file",
                                     "Failed: damaged or unsupported", "Done"},
                      TRowReasonCase{
                          0x0407, "Übersprungen: schon kleiner", "Fehlgeschlagen: keine PNG-Datei",
                          "Fehlgeschlagen: beschädigt oder nicht unterstützt", "Fertig"}));

// Without a file manager or any other program for folders, the user is told
// that the folder could not be opened.
TEST_F(TMainFormTest, OpenFolderWithoutAProgramForFoldersSaysSo) {
    TTindrelMainForm& window = Form(1);
    window.show();
    const std::string a = StoredPng(FScratch, "one/a.png");
    window.AddFiles({Q(a)});
    SelectOnly(window, {0});
    // An empty folder as the whole search path hides the programs that could open a folder, and
    // without BROWSER there is no other choice left.
    std::filesystem::create_directories(FScratch / "empty-bin");
    const QByteArray path = qgetenv("PATH");
    const QByteArray browser = qgetenv("BROWSER");
    qputenv("PATH", QByteArray::fromStdString(FScratch / "empty-bin"));
    qunsetenv("BROWSER");
    QMenu* menu = OpenRowMenu(window);
    ASSERT_NE(menu, nullptr);
    menu->close();
    menu->actions()[rmOpenFolder]->trigger();
    // The search path is put back before the checks, because a failing ASSERT leaves the test at
    // once.
    qputenv("PATH", path);
    // An unset variable reads as empty, so it is set again only if it had a value; otherwise it
    // stays unset as it was.
    if (!browser.isEmpty()) {
        qputenv("BROWSER", browser);
    }

    // The message is found after the action has returned, so it is shown without blocking the
    // window.
    auto* message = window.findChild<QMessageBox*>("OpenFolderMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(message->text().contains(Q(FScratch / "one"))) << message->text().toStdString();
    EXPECT_EQ(message->icon(), QMessageBox::Warning);
    message->close();
}

// An empty list marks that it has the keyboard focus around its text.
TEST_F(TMainFormTest, EmptyListShowsAFocusMarkWithTheKeyboardFocus) {
    TTindrelMainForm& window = Form();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.AboutButton->setFocus();
    // The picture of the empty list without focus is the reference for both comparisons.
    const QImage without = window.PngListView->viewport()->grab().toImage();
    // The list is the first stop after the last control.
    QTest::keyClick(window.AboutButton, Qt::Key_Tab);
    ASSERT_TRUE(window.PngListView->hasFocus());
    const QImage with = window.PngListView->viewport()->grab().toImage();
    EXPECT_NE(with, without);
    window.ExitButton->setFocus(Qt::TabFocusReason);
    // With the focus on another control the mark must vanish completely, so the image has to equal
    // the reference again.
    EXPECT_EQ(window.PngListView->viewport()->grab().toImage(), without);
}
