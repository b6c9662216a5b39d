#pragma once

// The run's totals and the texts that show them, as a model the main window
// observes: what the list's finished rows add up to, a run's progress and
// time left, the caption during a run, and the summary after it or a stop.

#include "compress_run.h"
#include "effort.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <array>

class QTreeWidgetItem;
class TTovuFormServices;

constexpr int EffortCount = static_cast<int>(TEffort::efMax) + 1;

// What the list's finished rows add up to; the bytes before are the files'
// sizes when they were added.
struct TListTotals : TRunTotals {
    // Done and skipped rows by the effort they were compressed at.
    std::array<int, EffortCount> AtEffort{};
};

class TRunSummary : public QObject {
    Q_OBJECT

public:
    // The texts come from the window's language section.
    explicit TRunSummary(const TTovuFormServices& Texts, QObject* Parent = nullptr);

    const TListTotals& Totals() const { return FTotals; }
    // The row's outcome, reached at Effort, joins the totals.
    void RecordOutcome(QTreeWidgetItem* Row, TCompressOutcome Outcome, TEffort Effort);
    // The row leaves the totals and holds no result any more.
    void ForgetOutcome(QTreeWidgetItem* Row);
    // A removed row leaves the totals, and a stop's count of files left no longer holds.
    void RemoveRow(const QTreeWidgetItem* Row);
    // The list was emptied.
    void Clear();
    // Done and skipped rows compressed at an effort weaker than Effort.
    int WeakerRowCount(TEffort Effort) const;

    // A run of Files files begins, with Workers workers.
    void StartRun(int Files);
    void SetWorkerCount(int Workers) { FWorkerCount = Workers; }
    // Rows joined the active run.
    void AddToRun(int Files);
    // A file of the run has its result.
    void FileFinished();
    // A close was asked during the run, which the program waits for.
    void SetClosing();
    // The run ended; a stop left Left of its files as they were.
    void EndRun(int Left);
    // Tells the changes the run held back since the last telling.
    void CatchUp();

    bool Running() const { return FRunning; }
    int RunTotal() const { return FRunTotal; }
    int RunFinished() const { return FRunFinished; }
    // Seconds since the active or last run began.
    double RunSeconds() const;
    QString SummaryText() const;
    // The window's caption: during a run it starts with the share of files finished.
    QString Caption(const QString& Idle) const;

signals:
    // The totals, the summary, the progress or the caption changed; during a
    // run at most every few tenths of a second.
    void Changed();

private:
    void CountRow(const QTreeWidgetItem* Row, int Sign);
    void Tell();
    QString ProgressText() const;
    QString TimeLeftText() const;

    const TTovuFormServices& FTexts;
    TListTotals FTotals;
    bool FRunning = false;
    bool FClosing = false;
    int FRunTotal = 0;
    int FRunFinished = 0;
    int FWorkerCount = 0;
    // Files of the last run a stop left as they were.
    int FLeftByStop = 0;
    QElapsedTimer FRunClock;
    // When the changes were last told, and whether some are held back.
    QElapsedTimer FTold;
    bool FBehind = false;
};

// "1 h 05 min", "3 min 20 s", "45 s": whole seconds, rounded up.
QString DurationText(double Seconds);
