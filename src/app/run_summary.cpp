// The run's totals and the texts that show them: summary, progress, time left and caption.
#include "run_summary.h"

#include "frmTovuBase.h"
#include "row_result.h"
#include "work_list.h"

#include <QStringList>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Seconds before the time left is shown: the first files say little about the pace.
constexpr double SecondsBeforeEstimate = 2;
// How often, at most, the texts change during a run.
constexpr int ProgressInterval = 100;

} // namespace

TRunSummary::TRunSummary(const TTovuFormServices& Texts, QObject* Parent)
    : QObject(Parent), FTexts(Texts) {}

void TRunSummary::RecordOutcome(QTreeWidgetItem* Row, TCompressOutcome Outcome, TEffort Effort) {
    Row->setData(0, OutcomeRole, static_cast<int>(Outcome));
    Row->setData(0, EffortRole, static_cast<int>(Effort));
    CountRow(Row, 1);
}

void TRunSummary::ForgetOutcome(QTreeWidgetItem* Row) {
    CountRow(Row, -1);
    ClearRowResult(Row);
    Tell();
}

void TRunSummary::RemoveRow(const QTreeWidgetItem* Row) {
    FLeftByStop = 0;
    CountRow(Row, -1);
    Tell();
}

void TRunSummary::Clear() {
    FTotals = {};
    FLeftByStop = 0;
    Tell();
}

// Counted against the size when added, so that a second, stronger pass adds
// to what the first saved.
void TRunSummary::CountRow(const QTreeWidgetItem* Row, int Sign) {
    const QVariant outcome = Row->data(0, OutcomeRole);
    if (!outcome.isValid()) {
        return;
    }
    const auto kind = static_cast<TCompressOutcome>(outcome.toInt());
    const int64_t original = Row->data(colSize, OriginalSizeRole).toLongLong();
    const int64_t size = kind == coDone ? Row->data(colCompressed, NewSizeRole).toLongLong()
                                        : Row->data(colSize, SizeRole).toLongLong();
    FTotals.Count(kind, original, size, Sign);
    if (kind != coFailed) {
        FTotals.AtEffort[Row->data(0, EffortRole).toInt()] += Sign;
    }
}

int TRunSummary::WeakerRowCount(TEffort Effort) const {
    return std::accumulate(FTotals.AtEffort.begin(),
                           FTotals.AtEffort.begin() + static_cast<int>(Effort), 0);
}

void TRunSummary::StartRun(int Files) {
    FRunning = true;
    FRunTotal = Files;
    FRunFinished = 0;
    FLeftByStop = 0;
    FRunClock.start();
    Tell();
}

void TRunSummary::AddToRun(int Files) {
    FRunTotal += Files;
    Tell();
}

void TRunSummary::FileFinished() {
    ++FRunFinished;
    FBehind = true;
    CatchUp();
}

void TRunSummary::SetClosing() {
    FClosing = true;
    Tell();
}

void TRunSummary::EndRun(int Left) {
    FRunning = false;
    FLeftByStop = Left;
    Tell();
}

// What the user did is told at once; the run's results, at most every
// ProgressInterval, and those held back at the next call after it.
void TRunSummary::Tell() {
    FBehind = false;
    FTold.start();
    emit Changed();
}

void TRunSummary::CatchUp() {
    if (!FBehind || (FRunning && FTold.isValid() && !FTold.hasExpired(ProgressInterval))) {
        return;
    }
    Tell();
}

double TRunSummary::RunSeconds() const {
    return FRunClock.isValid() ? static_cast<double>(FRunClock.elapsed()) / 1000 : 0;
}

// The totals of the list's finished rows; nothing while none is finished.
// After a stop it says first how many files were left as they were.
QString TRunSummary::SummaryText() const {
    if (FRunning) {
        return ProgressText();
    }
    QStringList parts;
    if (FLeftByStop > 0) {
        parts.append(FTexts.TranslateText("StoppedText", "Stopped; %1 files left as they were.")
                         .arg(FormatNumber(FLeftByStop)));
    }
    if (FTotals.Finished() > 0) {
        parts.append(
            FTexts.TranslateText("SummaryText", "%1 done, %2 skipped, %3 failed: %4 saved (%5%)")
                .arg(FormatNumber(FTotals.Done), FormatNumber(FTotals.Skipped),
                     FormatNumber(FTotals.Failed), FormatDataSize(FTotals.Saved()),
                     FormatPercent(FTotals.Saved(), FTotals.BytesBefore)));
    }
    return parts.join(u' ');
}

// After a close the bar alone shows the progress; the summary says why
// the window is still there.
QString TRunSummary::ProgressText() const {
    if (FClosing) {
        return FTexts.TranslateText("ClosingText",
                                    "Tindrel closes when the run ends; Stop ends the run sooner");
    }
    return FTexts.TranslateText("ProgressText", "%1 of %2 files, %3 saved")
               .arg(FormatNumber(FRunFinished), FormatNumber(FRunTotal),
                    FormatDataSize(FTotals.Saved())) +
           TimeLeftText();
}

// At the pace so far, once it is known: every worker has finished a file and
// the run has gone on for a while.
QString TRunSummary::TimeLeftText() const {
    if (FRunFinished == 0 || FRunFinished < FWorkerCount || FRunFinished >= FRunTotal) {
        return QString();
    }
    const double seconds = RunSeconds();
    if (seconds < SecondsBeforeEstimate) {
        return QString();
    }
    const double left = seconds * (FRunTotal - FRunFinished) / FRunFinished;
    return FTexts.TranslateText("TimeLeftText", ", about %1 left").arg(DurationText(left));
}

// Task bars show the window's caption.
QString TRunSummary::Caption(const QString& Idle) const {
    if (!FRunning) {
        return Idle;
    }
    const int percent =
        FRunTotal > 0 ? static_cast<int>(int64_t(FRunFinished) * 100 / FRunTotal) : 0;
    return FTexts.TranslateText("ProgressCaption", QStringLiteral("%1% \u2013 Tindrel"))
        .arg(percent);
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
