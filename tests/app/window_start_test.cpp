// Where the window starts and whether its texts show whole at its smallest
// size. Registered twice: at scale 1 and with QT_SCALE_FACTOR=2, where the
// same screen offers half as many pixels.
#include "frmTindrelMain.h"
#include "tindrel_application.h"

#include "app_test_environment.h"
#include "tovu_ini.h"
#include "unitTovuLanguages.h"
#include "work_list.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextLayout>
#include <QTreeView>

#include <algorithm>
#include <string>

namespace {

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Windows on a settings folder of the test's own.
class TWindowStartTest : public TOwnSettingsTest {
protected:
    int Stored(const char16_t* Key) const {
        return tovu::TTovuIniFile::FromFileOrEmpty(SettingsPath(), "UTF-8")
            .ReadInteger(u"Tindrel", Key, -9999);
    }
    QRect StoredBounds() const {
        return QRect(Stored(u"Left"), Stored(u"Top"), Stored(u"Width"), Stored(u"Height"));
    }
};

// Shown, framed and placed, as at a start of the program.
void ShowAsStarted(TTindrelMainForm& Window) {
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    ASSERT_NE(Window.frameGeometry().size(), Window.size()) << "no frame to test with";
    QTest::qWait(20);
}

} // namespace

// The screen's origin and a task bar at its top, 30 pixels high.
TEST(StartBounds, ShrinkWhatDoesNotFitAndKeepTheRightAndBottomEdgesOnTheScreen) {
    const QRect screen(0, 0, 1600, 1000);
    const QRect available(0, 30, 1600, 970);
    const struct {
        QRect Stored;
        QRect Expected;
    } cases[] = {
        {{100, 100, 700, 450}, {100, 100, 700, 450}},
        // Too wide and too high: the whole available area.
        {{-401, -20, 2396, 1574}, {0, 30, 1600, 970}},
        // Too wide only: its height and top stay, the bottom edge rule aside.
        {{200, 50, 1800, 400}, {0, 50, 1600, 400}},
        {{200, 700, 800, 1200}, {200, 30, 800, 970}},
        // Windows that fit keep a negative place, as for a screen on that side.
        {{-50, -20, 620, 400}, {-50, -20, 620, 400}},
        {{3000, 900, 616, 400}, {984, 600, 616, 400}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(StartBounds(screen, available, testCase.Stored), testCase.Expected)
            << testCase.Stored.x() << "," << testCase.Stored.y() << " " << testCase.Stored.width()
            << "x" << testCase.Stored.height();
    }
}

TEST(DurationText, WholeSecondsRoundedUpInHoursMinutesAndSeconds) {
    EXPECT_EQ(DurationText(0), "0 s");
    EXPECT_EQ(DurationText(44.2), "45 s");
    EXPECT_EQ(DurationText(200), "3 min 20 s");
    EXPECT_EQ(DurationText(3900), "1 h 05 min");
}

// No settings: centred in the available area at the smallest size, frame and all.
TEST_F(TWindowStartTest, FirstStartIsCentredFrameIncluded) {
    TTindrelMainForm window;
    ShowAsStarted(window);
    const QRect frame = window.frameGeometry();
    // The bottom row may ask a few pixels more than the design width.
    EXPECT_GE(window.width(), 600);
    EXPECT_LT(window.width(), 620);
    EXPECT_EQ(window.height(), 368);
    EXPECT_LE(std::abs(frame.center().x() - Available().center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - Available().center().y()), 1);
    EXPECT_TRUE(Available().contains(frame));
}

// Stored at scale 1 on a large screen, larger than this one: the window
// takes the whole available area, title bar and all.
TEST_F(TWindowStartTest, StoredBoundsLargerThanTheScreenAreShrunkToIt) {
    WriteSettings("Left=-401\nTop=-20\nWidth=2396\nHeight=1574\n");
    TTindrelMainForm window;
    ShowAsStarted(window);
    EXPECT_EQ(window.frameGeometry(), Available());
    window.SaveSettings();
    EXPECT_EQ(StoredBounds(), Available());
}

// Saved and started again, three times: the stored bounds do not move. (The
// offscreen screen pushes a window whose client area would start left of or
// above it back onto the screen, so negative places are checked before showing.)
TEST_F(TWindowStartTest, BoundsDoNotDriftOverStarts) {
    for (const std::string& stored :
         {std::string(), std::string("Left=30\nTop=40\nWidth=620\nHeight=400\n")}) {
        SCOPED_TRACE(stored);
        WriteSettings(stored);
        QRect first;
        for (int start = 0; start < 3; ++start) {
            TTindrelMainForm window;
            ShowAsStarted(window);
            window.SaveSettings();
            if (start == 0) {
                first = StoredBounds();
            }
            EXPECT_EQ(StoredBounds(), first) << "start " << start + 1;
            EXPECT_EQ(window.frameGeometry(), first);
        }
        if (!stored.empty()) {
            EXPECT_EQ(first, QRect(30, 40, 620, 400));
        }
    }
}

class TTextsFitTest : public TWindowStartTest, public ::testing::WithParamInterface<uint32_t> {};

// Whether Text, wrapped at its words, fits in the label as laid out.
::testing::AssertionResult FitsIn(const QLabel* Label, const QString& Text) {
    const QRect needed = Label->fontMetrics().boundingRect(QRect(0, 0, Label->width(), 10000),
                                                           Qt::TextWordWrap, Text);
    if (needed.width() <= Label->width() && needed.height() <= Label->height()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << '"' << Text.toStdString() << "\" needs " << needed.width() << "x" << needed.height()
           << ", has " << Label->width() << "x" << Label->height();
}

// At the smallest size, in English and German: the longest summary, progress
// and closing texts show whole beside the caption, and every caption of a
// control fits its control.
TEST_P(TTextsFitTest, EveryTextShowsWholeAtTheSmallestSize) {
    const bool german = GetParam() == 0x0407;
    ASSERT_EQ(LoadLanguage(GetParam()), german);
    QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany)
                               : QLocale(QLocale::English, QLocale::UnitedStates));
    TTindrelMainForm window;
    ShowAsStarted(window);
    window.resize(window.minimumSize());
    const QLocale locale;
    const auto number = [&locale](int Value) { return locale.toString(Value); };
    const QString saved = locale.formattedDataSize(75400, 1, QLocale::DataSizeSIFormat);
    const QString summary =
        window.TranslateText("SummaryText", "%1 done, %2 skipped, %3 failed: %4 saved (%5%)")
            .arg(number(1000), number(2000), number(2), saved, locale.toString(12.3, 'f', 1));
    window.SetSummary(summary);
    EXPECT_TRUE(FitsIn(window.SummaryLabel, summary));
    EXPECT_EQ(window.SummaryLabel->text(), summary);

    // Laid out again with the bar that a run shows.
    window.RunProgressBar->setVisible(true);
    window.resize(window.minimumSize() + QSize(100, 100));
    window.resize(window.minimumSize());
    const QString progress =
        window.TranslateText("ProgressText", "%1 of %2 files, %3 saved")
            .arg(number(2278), number(3000), saved) +
        window.TranslateText("TimeLeftText", ", about %1 left").arg(DurationText(3599));
    const QString closing = window.TranslateText(
        "ClosingText", "Tindrel closes when the run ends; Stop ends the run sooner");
    for (const QString& text : {progress, closing}) {
        window.SetSummary(text);
        EXPECT_TRUE(FitsIn(window.SummaryLabel, text));
        EXPECT_EQ(window.SummaryLabel->text(), text);
        EXPECT_FALSE(window.SummaryLabel->geometry().intersects(window.RunProgressBar->geometry()));
    }
    for (const QAbstractButton* control : window.findChildren<QAbstractButton*>()) {
        if (!control->text().isEmpty() && control->isVisible()) {
            EXPECT_LE(control->sizeHint().width(), control->width())
                << control->objectName().toStdString();
        }
    }
    EXPECT_LT(window.BackupCheckBox->geometry().right(), window.AutoCheckBox->x());
    EXPECT_LT(window.AutoCheckBox->geometry().right(), window.EffortComboBox->x());
    // The effort box's label shows whole right above the box, below the list.
    const QLabel* effortLabel = window.EffortLabel;
    EXPECT_TRUE(effortLabel->isVisible());
    EXPECT_LE(effortLabel->sizeHint().width(), effortLabel->width());
    EXPECT_LE(effortLabel->sizeHint().height(), effortLabel->height());
    EXPECT_EQ(effortLabel->x(), window.EffortComboBox->x());
    EXPECT_EQ(effortLabel->geometry().bottom() + 1, window.EffortComboBox->y());
    EXPECT_GE(effortLabel->y(), window.PngListView->geometry().bottom() + 1);
    EXPECT_LT(window.AutoCheckBox->geometry().right(), effortLabel->x());
    EXPECT_LT(effortLabel->geometry().right(), window.CompressButton->x());
    EXPECT_LE(window.InfoLabel->sizeHint().width(), window.InfoLabel->width());
    EXPECT_LE(window.InfoLabel->geometry().right(), window.SummaryLabel->x());
    EXPECT_LE(window.SummaryLabel->geometry().bottom(), window.PngListView->y());
}

INSTANTIATE_TEST_SUITE_P(Languages, TTextsFitTest, ::testing::Values(0x0409u, 0x0407u));

// Whether the combo box's edit field has room for its current text.
::testing::AssertionResult ShowsWhole(const QComboBox* Box) {
    QStyleOptionComboBox option;
    option.initFrom(Box);
    const int room =
        Box->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, Box)
            .width();
    const int needed = Box->fontMetrics().horizontalAdvance(Box->currentText());
    if (needed <= room) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << '"' << Box->currentText().toStdString() << "\" needs " << needed << ", has " << room;
}

// The width of the file list in Dialog, shown on the folder.
int ListWidth(QFileDialog& Dialog, const QString& Folder) {
    Dialog.setDirectory(Folder);
    Dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    const auto* view = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    return view == nullptr ? 0 : view->width();
}

// The open dialog, in Qt's own translation, lies within the screen; where
// the screen has room, its picture preview takes none from the file list;
// its type box shows its filter whole.
TEST_P(TTextsFitTest, OpenDialogFitsThePreviewBesideTheListWithinTheScreen) {
    const QLocale language = GetParam() == 0x0407
                                 ? QLocale(QLocale::German, QLocale::Germany)
                                 : QLocale(QLocale::English, QLocale::UnitedStates);
    ASSERT_EQ(LoadLanguage(GetParam()), GetParam() == 0x0407);
    QLocale::setDefault(language);
    auto* application = qobject_cast<TTindrelApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    ASSERT_EQ(application->InstallQtTranslation(language), GetParam() == 0x0407);
    const QString folder = QString::fromStdString(FScratch.Path());
    TTindrelMainForm window;
    ShowAsStarted(window);
    QFileDialog plain(&window);
    plain.setOptions(window.OpenDialog->options());
    const int plainList = ListWidth(plain, folder);
    plain.reject();

    QFileDialog* dialog = window.OpenDialog;
    const int list = ListWidth(*dialog, folder);
    if (dialog->sizeHint().width() * 2 <= Available().width()) {
        EXPECT_GE(list, plainList);
    }
    EXPECT_TRUE(Available().contains(dialog->frameGeometry()))
        << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
    const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_TRUE(ShowsWhole(types));
    dialog->reject();
    application->InstallQtTranslation(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The lines Text wraps into at its words in Width.
QStringList WrappedLines(const QString& Text, const QFont& Font, int Width) {
    QTextLayout layout(Text, Font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(Width);
        lines.append(Text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// However narrow the summary, a size saved stays whole on one line, in
// English and German.
TEST_P(TTextsFitTest, SavedSizeIsNeverBrokenBetweenNumberAndUnit) {
    ASSERT_EQ(LoadLanguage(GetParam()), GetParam() == 0x0407);
    QLocale::setDefault(GetParam() == 0x0407 ? QLocale(QLocale::German, QLocale::Germany)
                                             : QLocale(QLocale::English, QLocale::UnitedStates));
    TTindrelMainForm window;
    const QString saved = FormatDataSize(1700);
    const QString summary =
        window.TranslateText("SummaryText", "%1 done, %2 skipped, %3 failed: %4 saved (%5%)")
            .arg(FormatNumber(1), FormatNumber(0), FormatNumber(0), saved, FormatPercent(17, 100));
    const QFont font = window.SummaryLabel->font();
    for (int width = 20; width <= 400; ++width) {
        const QStringList lines = WrappedLines(summary, font, width);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const QString& Line) { return Line.contains(saved); }))
            << width << ": " << lines.join(u'|').toStdString();
    }
}
