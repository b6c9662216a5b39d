// The totals of the list's finished rows and the texts that show them: savings, summary, progress,
// time left and caption.
#include "run_totals.h"

#include "frmTindrelMain.h"
#include "work_list.h"

#include <QFontMetrics>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

namespace {

// Seconds before the time left is shown: the first files say little about the pace.
constexpr double SecondsBeforeEstimate = 2;

} // namespace

void TStatusDelegate::initStyleOption(QStyleOptionViewItem* Option,
                                      const QModelIndex& Index) const {
    QStyledItemDelegate::initStyleOption(Option, Index);
    const QString saving = Index.data(SavingRole).toString();
    if (!saving.isEmpty()) {
        Option->text += QStringLiteral("  ") + saving;
    }
}

// What the file saved since it was added, in bytes in the hint and in per
// cent after the status; nothing where it is no smaller.
void TTindrelMainForm::ShowSaving(int Index, int64_t NewSize) {
    QTreeWidgetItem* row = PngListView->topLevelItem(Index);
    const int64_t original = row->data(colSize, OriginalSizeRole).toLongLong();
    const int64_t saved = original - NewSize;
    if (saved <= 0) {
        return;
    }
    const QString percent = FormatPercent(saved, original);
    row->setToolTip(
        colCompressed,
        TranslateText("CompressedHint", "%1 bytes saved (%2%)").arg(FormatNumber(saved), percent));
    row->setData(colStatus, SavingRole,
                 TranslateText("SavingText", QStringLiteral("\u2212%1%")).arg(percent));
}

// The row's outcome and the effort of the active run join the totals.
void TTindrelMainForm::RecordOutcome(int Index, TCompressOutcome Outcome) {
    QTreeWidgetItem* row = PngListView->topLevelItem(Index);
    row->setData(0, OutcomeRole, static_cast<int>(Outcome));
    row->setData(0, EffortRole, static_cast<int>(SelectedEffort()));
    CountRow(row, 1);
}

// The row leaves the totals and is no longer finished.
void TTindrelMainForm::ForgetOutcome(QTreeWidgetItem* Row) {
    CountRow(Row, -1);
    Row->setData(0, OutcomeRole, QVariant());
    Row->setData(colStatus, SavingRole, QVariant());
    for (int column = 0; column < ColumnCount; ++column) {
        Row->setToolTip(column, QString());
    }
}

// Adds a finished row to the totals (Sign 1) or takes it out (Sign -1).
void TTindrelMainForm::CountRow(const QTreeWidgetItem* Row, int Sign) {
    const QVariant outcome = Row->data(0, OutcomeRole);
    if (!outcome.isValid()) {
        return;
    }
    const auto kind = static_cast<TCompressOutcome>(outcome.toInt());
    // Counted against the size when added, so that a second, stronger pass
    // adds to what the first saved.
    const int64_t original = Row->data(colSize, OriginalSizeRole).toLongLong();
    const int64_t size = kind == coDone ? Row->data(colCompressed, NewSizeRole).toLongLong()
                                        : Row->data(colSize, SizeRole).toLongLong();
    FTotals.Count(kind, original, size, Sign);
    if (kind != coFailed) {
        FTotals.AtEffort[Row->data(0, EffortRole).toInt()] += Sign;
    }
}

// Done and skipped rows compressed at a weaker effort than the chosen one.
int TTindrelMainForm::WeakerRowCount() const {
    const int chosen = static_cast<int>(SelectedEffort());
    return std::accumulate(FTotals.AtEffort.begin(), FTotals.AtEffort.begin() + chosen, 0);
}

// Rows done or skipped at a weaker effort become pending, for a second pass.
void TTindrelMainForm::RequeueWeakerRows() {
    if (WeakerRowCount() == 0) {
        return;
    }
    const int chosen = static_cast<int>(SelectedEffort());
    TUpdateBracket bracket(PngListView);
    for (int index = 0; index < PngListView->topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = PngListView->topLevelItem(index);
        const QVariant outcome = row->data(0, OutcomeRole);
        if (outcome.isValid() && outcome.toInt() != coFailed &&
            row->data(0, EffortRole).toInt() < chosen) {
            // A done file is as large as the run left it.
            if (outcome.toInt() == coDone) {
                SetSize(index, row->data(colCompressed, NewSizeRole).toLongLong());
            }
            ForgetOutcome(row);
            SetStatus(index, QString());
            SetCompressed(index, 0);
        }
    }
}

void TTindrelMainForm::ShowProgress() {
    FProgressShown.start();
    FProgressBehind = false;
    RunProgressBar->setMaximum(std::max(FRunTotal, 1));
    RunProgressBar->setValue(FRunFinished);
    ShowProgressInCaption();
    // After a close the bar alone shows the progress; the summary says why
    // the window is still there.
    if (FCloseAfterRun) {
        SetSummary(TranslateText("ClosingText",
                                 "Tindrel closes when the run ends; Stop ends the run sooner"));
        return;
    }
    SetSummary(TranslateText("ProgressText", "%1 of %2 files, %3 saved")
                   .arg(FormatNumber(FRunFinished), FormatNumber(FRunTotal),
                        FormatDataSize(FTotals.Saved())) +
               TimeLeftText());
}

// At the pace so far, once it is known: every worker has finished a file and
// the run has gone on for a while.
QString TTindrelMainForm::TimeLeftText() const {
    if (!FRunClock.isValid() || FRunFinished == 0 || FRunFinished < FWorkerCount ||
        FRunFinished >= FRunTotal) {
        return QString();
    }
    const double seconds = static_cast<double>(FRunClock.elapsed()) / 1000;
    if (seconds < SecondsBeforeEstimate) {
        return QString();
    }
    const double left = seconds * (FRunTotal - FRunFinished) / FRunFinished;
    return TranslateText("TimeLeftText", ", about %1 left").arg(DurationText(left));
}

// Task bars show the window's caption: during a run it starts with the
// files finished in per cent.
void TTindrelMainForm::ShowProgressInCaption() {
    if (!FRunning) {
        setWindowTitle(FCaption);
        return;
    }
    const int percent =
        FRunTotal > 0 ? static_cast<int>(int64_t(FRunFinished) * 100 / FRunTotal) : 0;
    setWindowTitle(
        TranslateText("ProgressCaption", QStringLiteral("%1% \u2013 Tindrel")).arg(percent));
}

// The totals of the list's finished rows; nothing while none is finished.
void TTindrelMainForm::ShowSummary() {
    if (FRunning) {
        ShowProgress();
        return;
    }
    if (FTotals.Finished() == 0) {
        SetSummary(QString());
        return;
    }
    SetSummary(TranslateText("SummaryText", "%1 done, %2 skipped, %3 failed: %4 saved (%5%)")
                   .arg(FormatNumber(FTotals.Done), FormatNumber(FTotals.Skipped),
                        FormatNumber(FTotals.Failed), FormatDataSize(FTotals.Saved()),
                        FormatPercent(FTotals.Saved(), FTotals.BytesBefore)));
}

void TTindrelMainForm::SetSummary(const QString& Text) {
    FSummaryText = Text;
    ShowSummaryText();
}

// A summary longer than its room, as in a language with long words at the
// smallest window, ends in an ellipsis and is whole in its tooltip.
void TTindrelMainForm::ShowSummaryText() {
    const QFontMetrics metrics = SummaryLabel->fontMetrics();
    const QRect needed = metrics.boundingRect(QRect(0, 0, SummaryLabel->width(), INT_MAX / 2),
                                              Qt::TextWordWrap, FSummaryText);
    const QString shown =
        needed.width() <= SummaryLabel->width() && needed.height() <= SummaryLabel->height()
            ? FSummaryText
            : metrics.elidedText(FSummaryText, Qt::ElideRight, SummaryLabel->width());
    SummaryLabel->setText(shown);
    SummaryLabel->setToolTip(shown == FSummaryText ? QString() : FSummaryText);
}

void TTindrelMainForm::ShowRunProgressBar(bool Visible) {
    RunProgressBar->setVisible(Visible);
    PlaceSummary();
}

QString DurationText(double Seconds) {
    constexpr int64_t Minute = 60;
    constexpr int64_t Hour = 60 * Minute;
    const auto seconds = static_cast<int64_t>(std::ceil(std::max(Seconds, 0.0)));
    if (seconds >= Hour) {
        return QStringLiteral("%1 h %2 min")
            .arg(seconds / Hour)
            .arg(seconds % Hour / Minute, 2, 10, QLatin1Char('0'));
    }
    if (seconds >= Minute) {
        return QStringLiteral("%1 min %2 s").arg(seconds / Minute).arg(seconds % Minute);
    }
    return QStringLiteral("%1 s").arg(seconds);
}
