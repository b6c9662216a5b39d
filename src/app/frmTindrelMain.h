#pragma once

// The main window: the work list of PNG files, the commands that fill and
// empty it, the compression run over worker threads, the layout and the
// settings file.

#include "effort.h"
#include "frmTovuBase.h"
#include "row_menu.h"
#include "run_summary.h"
#include "savings_menu.h"
#include "tindrel_thread.h"
#include "ui_frmTindrelMain.h"
#include "window_place.h"

#include <QSet>
#include <QStringList>

class QTreeWidgetItem;

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TTindrelMainForm : public TTovuBaseForm, public Ui::TTindrelMainForm {
    Q_OBJECT

public:
    explicit TTindrelMainForm(QWidget* Parent = nullptr);
    ~TTindrelMainForm() override;

    // Rows of the work list, by 0-based index; a row whose status is empty is pending.
    void SetNumber(int Index, int Value);
    QString GetFilename(int Index) const;
    void SetFilename(int Index, const QString& Value);
    void SetSize(int Index, int64_t Value);
    QString GetStatus(int Index) const;
    void SetStatus(int Index, const QString& Value);
    void SetCompressed(int Index, int64_t Value);
    int PendingCount() const;
    void Renumber();

    // Adds the paths as one batch: folders give the .png files below them.
    void AddFiles(const QStringList& Paths);
    // AddFiles once the event being handled is over, as for a drop.
    void OpenFiles(const QStringList& Paths);
    // Paths a second start of the program handed over: opened as a drop, and
    // the window comes forward, out of the task bar if it was minimised.
    void TakeHandedOverPaths(const QStringList& Paths);
    void UpdateControls();
    void RefreshList();
    // Starts a run and returns when it has ended, or asks the active run to stop.
    void ToggleRun();
    bool AllWorkersFinished() const;

    void LoadSettings();
    void SaveSettings();

    const QString& SettingsFile() const { return FSettingsFile; }
    uint32_t ProcessorCount() const { return FProcessorCount; }
    // The processor count the next run sizes itself by.
    void SetProcessorCount(uint32_t Count) { FProcessorCount = Count; }
    // Workers of the active run, or of the last one.
    int WorkerCount() const { return FWorkerCount; }
    bool Running() const { return FRunning; }
    const TListTotals& Totals() const { return FSummary.Totals(); }
    // A run that ends after this many seconds while the window is out of
    // sight is told to the desktop.
    void SetNoticeAfter(double Seconds) { FNoticeAfter = Seconds; }
    // The summary's whole text; the label shows it on up to two lines, and
    // shortened, with the whole text in its tooltip, only where it cannot fit.
    const QString& SummaryText() const { return FSummaryText; }
    void SetSummary(const QString& Text);

    void FormCreate(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void FormResize(QObject* Sender);
    void AddButtonClick();
    void AddFolderItemClick();
    void DeleteButtonClick();
    void CleanUpButtonClick();
    void CompressButtonClick();
    void ExitButtonClick();
    void AboutButtonClick();
    void PngListViewSelectItem();
    void EffortComboBoxChange();
    // The dropped items' local paths, in the order the drop gives them.
    void WMDropFiles(const QMimeData* Data);

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void FitNumberColumn();
    void ApplyRunEvents();
    void ShowClaims(const std::vector<int>& Rows);
    void ShowResult(int Row, const TFileResult& Result);
    void ShowSummary();
    void ShowSummaryText();

    void SetupList();
    void SetupSpeedButtons();
    void SetupShortcuts();
    void SetupOpenDialog();
    void SetupAddMenu();
    void FitOptionCaptions();
    int RequiredClientWidth() const;
    int EffortWidth() const;
    int EffortLeftLimit() const;
    void ConnectHandlers();
    void TranslateColumns();
    void TranslateEffortChoices();
    TEffort SelectedEffort() const;
    void SelectEffort(TEffort Effort);

    QTreeWidgetItem* NewRow(const QString& Path, int Number) const;
    void ListRows(const QList<QTreeWidgetItem*>& Rows);
    void QueueForRun(int Index);
    void QueueRow(int Index);
    void QueuePendingRows();
    QSet<QString> ListedNames() const;
    int RunWorkerCount() const;
    void StartWorkers(int Count);
    void WaitForWorkers();
    void FreeWorkers();
    void EndRun();
    void PlaceSummary();
    void DeleteRow(int Index);
    void CloseAfterRun();
    QString SettingsFolder() const;

    void SetupRowMenu();
    void RequeueWeakerRows();
    void NoticeRunEnd();

    bool FRunning = false;
    QString FSettingsFile;
    uint32_t FProcessorCount = 1;
    std::atomic<bool> FStopRequested = false;
    // The rows the active run's workers take and what they did with them.
    TRunQueue FRunQueue{FStopRequested};
    std::array<std::unique_ptr<TTindrelThread>, MaxDefaultWorkers> FWorkers;
    int FWorkerCount = 0;
    // A close was asked during the run: the program ends when the run does.
    bool FCloseAfterRun = false;
    bool FClosingForGood = false;
    // The start bounds, applied again once the frame around the window is known.
    TFramedStart* FFramedStart;
    TRowMenu* FRowMenu = nullptr;
    QAction* FAddFolderItem = nullptr;
    QMenu* FAddMenu = nullptr;
    std::unique_ptr<TSavingsMenu> FSavingsMenu;
    // The totals and texts of the list and the run, which the window shows.
    TRunSummary FSummary{*this};
    QString FSummaryText;
    double FNoticeAfter = 10;
    // The caption without the progress a run puts before it.
    QString FCaption;
    // A row became pending during the run.
    bool FQueuedDuringRun = false;
};
