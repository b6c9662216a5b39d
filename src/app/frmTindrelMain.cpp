// The main window: the work list, its commands and control states, the run and the settings.
#include "frmTindrelMain.h"

#include "added_paths.h"
#include "desktop_notice.h"
#include "dialog_completion.h"
#include "effort.h"
#include "effort_box.h"
#include "file_ops.h"
#include "frmTindrelAbout.h"
#include "path_display.h"
#include "picture_preview.h"
#include "png_files.h"
#include "processors.h"
#include "row_result.h"
#include "screen_fit.h"
#include "tindrel_instance.h"
#include "tovu_ini.h"
#include "unitTovuLanguagesQt.h"
#include "unitTovuShell.h"
#include "work_list.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace {

// Fixed widths; the Filename column takes the rest.
constexpr int ColumnWidths[ColumnCount] = {1, 40, 0, 100, 100, 100};

constexpr int MinClientWidth = 600;
constexpr int MinClientHeight = 368;
constexpr int Margin = 16;
constexpr int Gap = 8;

// How often the workers' claims and results are shown in the list during a run.
constexpr int RunEventsInterval = 50;
// The summary takes up to this many lines beside the caption.
constexpr int SummaryLines = 2;
// Room the progress bar leaves above and below itself, under the summary.
constexpr int BarGap = 2;

const char16_t* const SettingsSection = u"Tindrel";

// The stored integer; nothing when the key is missing or not a number, where
// reading gives whatever default it is asked for.
std::optional<int> StoredInteger(const tovu::TTovuIniFile& Ini, const char16_t* Key) {
    const int value = Ini.ReadInteger(SettingsSection, Key, 0);
    return value == Ini.ReadInteger(SettingsSection, Key, 1) ? std::optional<int>(value)
                                                             : std::nullopt;
}

} // namespace

TTindrelMainForm::TTindrelMainForm(QWidget* Parent)
    : TTovuBaseForm(Parent), FFramedStart(new TFramedStart(this)) {
    setupUi(this);
    Loaded();
    setWindowIcon(TindrelIcon());
    SetupList();
    SetupSpeedButtons();
    SetupOpenDialog();
    SetupAddMenu();
    SetupRowMenu();
    FSavingsMenu = std::make_unique<TSavingsMenu>(SavingsButton, *this);
    ConnectHandlers();
    connect(&FSummary, &TRunSummary::Changed, this, &TTindrelMainForm::ShowSummary);
    KeepDisabledTextsReadable(this);
    setAcceptDrops(true);
    FormCreate(this);
}

TTindrelMainForm::~TTindrelMainForm() {
    // Workers hold a reference to this window; none may outlive it.
    FStopRequested = true;
    WaitForWorkers();
    FreeWorkers();
}

void TTindrelMainForm::SetupList() {
    PngListView->setItemDelegateForColumn(colFilename, new TPathDelegate(PngListView));
    PngListView->setItemDelegateForColumn(colStatus, new TStatusDelegate(PngListView));
    QHeaderView* header = PngListView->header();
    for (int column = 0; column < ColumnCount; ++column) {
        if (column == colFilename) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        } else {
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            header->resizeSection(column, ColumnWidths[column]);
        }
    }
}

void TTindrelMainForm::SetupSpeedButtons() {
    SetSpeedButtonPictures(AddButton, QStringLiteral("add"));
    SetSpeedButtonPictures(DeleteButton, QStringLiteral("delete"));
    SetSpeedButtonPictures(CleanUpButton, QStringLiteral("cleanup"));
    SetSpeedButtonPictures(SavingsButton, QStringLiteral("savings"));
    SetSpeedButtonPictures(AboutButton, QStringLiteral("about"));
}

// Every side button has a key, shown in its hint; Delete acts in the list only.
void TTindrelMainForm::SetupShortcuts() {
    GiveKey(AddButton, QKeySequence::Open, this);
    GiveKey(DeleteButton, QKeySequence::Delete, PngListView);
    GiveKey(CleanUpButton, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), this);
    GiveKey(AboutButton, QKeySequence(Qt::Key_F1), this);
}

void TTindrelMainForm::SetupOpenDialog() {
    OpenDialog->setNameFilter(QStringLiteral("Portable Network Graphics (*.png)"));
    OpenDialog->setWindowTitle(TranslateText("OpenDialog.Caption", OpenDialog->windowTitle()));
    AddPicturePreview(OpenDialog);
    CloseCompletionWithDialog(OpenDialog);
    CloseCompletionWithDialog(FolderDialog);
}

// The row menu is given the list, the run's rows and totals, and the add
// menu; the window does what changes the run.
void TTindrelMainForm::SetupRowMenu() {
    FRowMenu = new TRowMenu(PngListView, *this, FSummary, FRunQueue, FAddMenu);
    connect(FRowMenu, &TRowMenu::CatchUpAsked, this, &TTindrelMainForm::ApplyRunEvents);
    connect(FRowMenu, &TRowMenu::RemoveAsked, this, &TTindrelMainForm::DeleteButtonClick);
    connect(FRowMenu, &TRowMenu::RowPending, this, &TTindrelMainForm::QueueForRun);
    connect(FRowMenu, &TRowMenu::Restored, this, &TTindrelMainForm::UpdateControls);
}

// Adding a folder: Ctrl+Shift+O, the Add button's menu (held down) and the
// empty list's menu.
void TTindrelMainForm::SetupAddMenu() {
    FolderDialog->setWindowTitle(
        TranslateText("FolderDialog.Caption", FolderDialog->windowTitle()));
    FAddMenu = new QMenu(AddButton);
    FAddMenu->setObjectName(QStringLiteral("AddMenu"));
    QAction* addFiles = FAddMenu->addAction(TranslateText("MenuAddFiles", "Add &files..."), this,
                                            &TTindrelMainForm::AddButtonClick);
    addFiles->setShortcut(QKeySequence::Open);
    FAddFolderItem = FAddMenu->addAction(TranslateText("MenuAddFolder", "Add f&older..."), this,
                                         &TTindrelMainForm::AddFolderItemClick);
    FAddFolderItem->setObjectName(QStringLiteral("AddFolderItem"));
    FAddFolderItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // The button's own key stays with its shortcut; the menu only shows it.
    addFiles->setShortcutContext(Qt::WidgetShortcut);
    FAddFolderItem->setShortcutContext(Qt::WindowShortcut);
    addAction(FAddFolderItem);
    AddButton->setMenu(FAddMenu);
    AddButton->setPopupMode(QToolButton::DelayedPopup);
}

void TTindrelMainForm::ConnectHandlers() {
    connect(AddButton, &QToolButton::clicked, this, &TTindrelMainForm::AddButtonClick);
    connect(DeleteButton, &QToolButton::clicked, this, &TTindrelMainForm::DeleteButtonClick);
    connect(CleanUpButton, &QToolButton::clicked, this, &TTindrelMainForm::CleanUpButtonClick);
    connect(AboutButton, &QToolButton::clicked, this, &TTindrelMainForm::AboutButtonClick);
    connect(CompressButton, &QPushButton::clicked, this, &TTindrelMainForm::CompressButtonClick);
    connect(ExitButton, &QPushButton::clicked, this, &TTindrelMainForm::ExitButtonClick);
    connect(PngListView, &QTreeWidget::itemSelectionChanged, this,
            &TTindrelMainForm::PngListViewSelectItem);
    connect(EffortComboBox, &QComboBox::currentIndexChanged, this,
            &TTindrelMainForm::EffortComboBoxChange);
}

void TTindrelMainForm::FormCreate(QObject*) {
    FRunning = false;
    FStopRequested = false;
    QString folder;
    GetSpecialFolderPath(TSpecialFolder::sfAppData, folder);
    FSettingsFile = folder + QStringLiteral("/Tindrel/Settings.ini");
    LoadSettings();
    FProcessorCount = ::ProcessorCount();
    TranslateForm();
    FSavingsMenu->ShowChoice(SavingsButton->toolTip());
    SetupShortcuts();
    InfoLabel->adjustSize();
    FitOptionCaptions();
    TranslateColumns();
    TranslateEffortChoices();
    PngListView->SetEmptyText(
        TranslateText("EmptyListText", "Drop PNG files or folders here, or press Ctrl+O"));
    FCaption = windowTitle();
    UpdateControls();
}

// The options' check boxes grow where their captions, in the user's language
// and font, need more than their design width; they keep their places.
void TTindrelMainForm::FitOptionCaptions() {
    for (QCheckBox* option : {BackupCheckBox, AutoCheckBox}) {
        option->resize(std::max(option->width(), option->sizeHint().width()), option->height());
    }
}

// The effort box is not a kind that form translation knows.
void TTindrelMainForm::TranslateEffortChoices() {
    TranslateEffortBox(EffortComboBox, *this);
    PreserveCheckBox->setToolTip(WrappedTip(PreserveCheckBox->toolTip()));
}

TEffort TTindrelMainForm::SelectedEffort() const {
    return EffortAt(EffortComboBox->currentIndex());
}

void TTindrelMainForm::SelectEffort(TEffort Effort) {
    EffortComboBox->setCurrentIndex(EffortIndex(Effort));
}

void TTindrelMainForm::TranslateColumns() {
    QTreeWidgetItem* header = PngListView->headerItem();
    for (int column = colNumber; column <= colCompressed; ++column) {
        header->setText(column, TranslateText(QStringLiteral("Column#%1.Caption").arg(column),
                                              header->text(column)));
    }
}

// Rows ------------------------------------------------------------------------

void TTindrelMainForm::SetNumber(int Index, int Value) {
    PngListView->topLevelItem(Index)->setText(colNumber, FormatNumber(Value));
}

QString TTindrelMainForm::GetFilename(int Index) const {
    return PngListView->topLevelItem(Index)->text(colFilename);
}

void TTindrelMainForm::SetFilename(int Index, const QString& Value) {
    PngListView->topLevelItem(Index)->setText(colFilename, Value);
}

void TTindrelMainForm::SetSize(int Index, int64_t Value) {
    SetRowSize(PngListView->topLevelItem(Index), Value);
}

QString TTindrelMainForm::GetStatus(int Index) const {
    return PngListView->topLevelItem(Index)->text(colStatus);
}

void TTindrelMainForm::SetStatus(int Index, const QString& Value) {
    PngListView->topLevelItem(Index)->setText(colStatus, Value);
}

void TTindrelMainForm::SetCompressed(int Index, int64_t Value) {
    SetRowCompressed(PngListView->topLevelItem(Index), Value);
}

int TTindrelMainForm::PendingCount() const {
    int count = 0;
    for (int index = PngListView->topLevelItemCount() - 1; index >= 0; --index) {
        if (GetStatus(index).isEmpty()) {
            ++count;
        }
    }
    return count;
}

void TTindrelMainForm::Renumber() {
    TUpdateBracket bracket(PngListView);
    for (int index = PngListView->topLevelItemCount() - 1; index >= 0; --index) {
        SetNumber(index, index + 1);
    }
    FitNumberColumn();
}

void TTindrelMainForm::FitNumberColumn() {
    PngListView->FitNumberColumn(ColumnWidths[colNumber]);
}

// Commands --------------------------------------------------------------------

// The batch's rows are made apart from the list and join it in one step, so
// that a folder of many thousand files is listed at once.
void TTindrelMainForm::AddFiles(const QStringList& Paths) {
    QStringList missing;
    QList<QTreeWidgetItem*> rows;
    {
        TUpdateBracket bracket(PngListView);
        // A file the batch names twice, directly and through its folder, gets one row.
        QSet<QString> listed = ListedNames();
        const int firstNumber = PngListView->topLevelItemCount() + 1;
        try {
            for (const QString& path : ExpandFolders(Paths)) {
                const QString name = LowerAscii(path);
                // A path that names nothing, file or folder, would only fail later.
                if (!QFileInfo::exists(path)) {
                    missing.append(path);
                } else if (HasPngExtension(LocalPath(path)) && !listed.contains(name)) {
                    rows.append(NewRow(path, firstNumber + static_cast<int>(rows.size())));
                    listed.insert(name);
                }
            }
        } catch (...) {
            // The rows made before a file that cannot be read stay.
            ListRows(rows);
            throw;
        }
        ListRows(rows);
    }
    UpdateControls();
    RefreshList();
    if (!missing.isEmpty()) {
        ShowMissingPaths(this, *this, missing);
    }
    // Rows added during a run are the run's; they are claimed after the rows
    // before them, which keep their places.
    if (!FRunning && AutoCheckBox->isChecked()) {
        ToggleRun();
    }
}

// A pending row that appears during a run is taken by the same run.
void TTindrelMainForm::QueueForRun(int Index) {
    if (FRunning) {
        QueueRow(Index);
        FSummary.AddToRun(1);
        FQueuedDuringRun = true;
    }
}

void TTindrelMainForm::QueueRow(int Index) {
    FRunQueue.Queue(Index, LocalPath(GetFilename(Index)));
}

// Every pending row, from the top: the order in which the workers take them.
void TTindrelMainForm::QueuePendingRows() {
    for (int index = 0; index < PngListView->topLevelItemCount(); ++index) {
        if (GetStatus(index).isEmpty()) {
            QueueRow(index);
        }
    }
}

// The rows' paths with ASCII letters in one case: a path is listed when its own
// such form is among them.
QSet<QString> TTindrelMainForm::ListedNames() const {
    QSet<QString> names;
    for (int index = PngListView->topLevelItemCount() - 1; index >= 0; --index) {
        names.insert(LowerAscii(GetFilename(index)));
    }
    return names;
}

// A pending row, not yet in the list. The size is taken first, so a file
// that cannot be opened makes no row.
QTreeWidgetItem* TTindrelMainForm::NewRow(const QString& Path, int Number) const {
    const int64_t size = FileSizeOf(LocalPath(Path));
    auto* row = new QTreeWidgetItem();
    for (const int column : {colNumber, colSize, colCompressed}) {
        row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    row->setText(colNumber, FormatNumber(Number));
    row->setText(colFilename, Path);
    row->setText(colSize, FormatNumber(size));
    row->setData(colSize, SizeRole, static_cast<qlonglong>(size));
    row->setData(colSize, OriginalSizeRole, static_cast<qlonglong>(size));
    return row;
}

// New rows go below the others in one step; during a run they join it.
void TTindrelMainForm::ListRows(const QList<QTreeWidgetItem*>& Rows) {
    const int first = PngListView->topLevelItemCount();
    PngListView->addTopLevelItems(Rows);
    for (int index = first; index < PngListView->topLevelItemCount(); ++index) {
        QueueForRun(index);
    }
    FitNumberColumn();
}

void TTindrelMainForm::AddButtonClick() {
    if (OpenDialog->exec() == QDialog::Accepted) {
        AddFiles(OpenDialog->selectedFiles());
    }
}

// A folder chosen here is added as a dropped one would be.
void TTindrelMainForm::AddFolderItemClick() {
    if (FRunning) {
        return;
    }
    if (FolderDialog->exec() == QDialog::Accepted) {
        AddFiles(FolderDialog->selectedFiles());
    }
}

void TTindrelMainForm::TakeHandedOverPaths(const QStringList& Paths) {
    OpenFiles(Paths);
    BringForward(this);
}

void TTindrelMainForm::WMDropFiles(const QMimeData* Data) {
    QStringList paths;
    for (const QUrl& url : Data->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }
    OpenFiles(paths);
}

// Queued, so that a drop completes, or the window is shown, before a run may
// start; during a run the rows join it.
void TTindrelMainForm::OpenFiles(const QStringList& Paths) {
    QMetaObject::invokeMethod(
        this, [this, Paths] { AddFiles(Paths); }, Qt::QueuedConnection);
}

void TTindrelMainForm::DeleteButtonClick() {
    int firstDeleted = -1;
    {
        TUpdateBracket bracket(PngListView);
        for (int index = PngListView->topLevelItemCount() - 1; index >= 0; --index) {
            if (PngListView->topLevelItem(index)->isSelected()) {
                DeleteRow(index);
                firstDeleted = index;
            }
        }
        Renumber();
    }
    // The row that took the place of the first deleted one is selected, so
    // that Delete can be pressed again.
    const int count = PngListView->topLevelItemCount();
    if (firstDeleted >= 0 && count > 0) {
        PngListView->setCurrentItem(PngListView->topLevelItem(std::min(firstDeleted, count - 1)));
    }
    UpdateControls();
    RefreshList();
}

void TTindrelMainForm::DeleteRow(int Index) {
    QTreeWidgetItem* row = PngListView->takeTopLevelItem(Index);
    FSummary.RemoveRow(row);
    delete row;
}

void TTindrelMainForm::CleanUpButtonClick() {
    PngListView->clear();
    FSummary.Clear();
    UpdateControls();
    RefreshList();
}

void TTindrelMainForm::CompressButtonClick() {
    ToggleRun();
}

void TTindrelMainForm::ExitButtonClick() {
    if (FRunning) {
        FStopRequested = true;
    }
    close();
}

void TTindrelMainForm::AboutButtonClick() {
    TTindrelAboutForm aboutForm(this);
    aboutForm.exec();
}

void TTindrelMainForm::PngListViewSelectItem() {
    UpdateControls();
}

// A stronger effort makes rows finished at a weaker one worth compressing again.
void TTindrelMainForm::EffortComboBoxChange() {
    UpdateControls();
}

void TTindrelMainForm::UpdateControls() {
    const bool idle = !FRunning;
    AddButton->setEnabled(idle);
    FAddFolderItem->setEnabled(idle);
    DeleteButton->setEnabled(idle && !PngListView->selectedItems().isEmpty());
    CleanUpButton->setEnabled(idle && PngListView->topLevelItemCount() > 0);
    if (idle) {
        CompressButton->setText(TranslateText("CompressButton.Caption", "&Compress..."));
        CompressButton->setEnabled(PendingCount() > 0 ||
                                   FSummary.WeakerRowCount(SelectedEffort()) > 0);
    } else {
        CompressButton->setText(TranslateText("CompressButton.Caption2", "&Stop..."));
    }
    AutoCheckBox->setEnabled(idle);
    BackupCheckBox->setEnabled(idle);
    PreserveCheckBox->setEnabled(idle);
    EffortComboBox->setEnabled(idle);
    SavingsButton->setEnabled(idle);
}

// The list lays out its scroll bars and fits its stretched Filename column
// only when the event loop next runs; a resize does both at once, so that
// the columns are right as soon as the rows change.
void TTindrelMainForm::RefreshList() {
    PngListView->resize(PngListView->width() + 1, PngListView->height());
    PngListView->resize(PngListView->width() - 1, PngListView->height());
}

// The run -----------------------------------------------------------------------

void TTindrelMainForm::ToggleRun() {
    if (FRunning) {
        FStopRequested = true;
        return;
    }
    FStopRequested = false;
    FRunning = true;
    RequeueWeakerRows();
    QueuePendingRows();
    FSummary.StartRun(static_cast<int>(FRunQueue.QueuedCount()));
    UpdateControls();
    RunProgressBar->setVisible(true);
    PlaceSummary();
    // The list changes in batches, each drawn once, and not at all while
    // no file ends.
    QTimer pace;
    pace.callOnTimeout(this, [this] { ApplyRunEvents(); });
    pace.start(RunEventsInterval);
    try {
        // Workers end when they find no queued row; rows queued after the
        // last of them ended get workers of their own.
        do {
            FQueuedDuringRun = false;
            FreeWorkers();
            StartWorkers(RunWorkerCount());
            WaitForWorkers();
            ApplyRunEvents();
        } while (FQueuedDuringRun && !FStopRequested && FRunQueue.QueuedCount() > 0);
    } catch (...) {
        // Workers already started hold rows; they end at the stop request.
        FStopRequested = true;
        WaitForWorkers();
        FreeWorkers();
        ApplyRunEvents();
        EndRun();
        throw;
    }
    FreeWorkers();
    EndRun();
    // Space or Enter must not land on Exit.
    PngListView->setFocus();
    if (FCloseAfterRun) {
        CloseAfterRun();
    }
}

// Rows a stop left queued are pending in the list; the window shows the
// idle state and the totals again.
void TTindrelMainForm::EndRun() {
    FRunQueue.Clear();
    FRunning = false;
    RunProgressBar->setVisible(false);
    PlaceSummary();
    UpdateControls();
    FSummary.EndRun(FStopRequested ? FSummary.RunTotal() - FSummary.RunFinished() : 0);
    NoticeRunEnd();
}

// A run long enough for the user to turn to other work ends with a word to
// the desktop, unless the window is in sight.
void TTindrelMainForm::NoticeRunEnd() {
    if (FSummary.RunSeconds() > FNoticeAfter && OutOfSight(this)) {
        NotifyDesktop(TranslateText("RunEndedText", "Tindrel has ended its run"),
                      FSummary.SummaryText());
    }
}

// Rows done or skipped at a weaker effort than the chosen one become
// pending, for a second pass; a done file is as large as the run left it.
void TTindrelMainForm::RequeueWeakerRows() {
    const int chosen = static_cast<int>(SelectedEffort());
    TUpdateBracket bracket(PngListView);
    for (int index = 0; index < PngListView->topLevelItemCount(); ++index) {
        QTreeWidgetItem* row = PngListView->topLevelItem(index);
        const QVariant outcome = row->data(0, OutcomeRole);
        if (outcome.isValid() && outcome.toInt() != coFailed &&
            row->data(0, EffortRole).toInt() < chosen) {
            if (outcome.toInt() == coDone) {
                SetSize(index, row->data(colCompressed, NewSizeRole).toLongLong());
            }
            FSummary.ForgetOutcome(row);
            SetStatus(index, QString());
            SetCompressed(index, 0);
        }
    }
}

bool TTindrelMainForm::AllWorkersFinished() const {
    return std::all_of(FWorkers.begin(), FWorkers.begin() + FWorkerCount,
                       [](const auto& Worker) { return !Worker || Worker->Finished(); });
}

// One worker per queued row, no more than the processors and the slots.
int TTindrelMainForm::RunWorkerCount() const {
    return static_cast<int>(::RunWorkerCount(FRunQueue.QueuedCount(), FProcessorCount));
}

// The options cannot change during the run: their controls are disabled.
void TTindrelMainForm::StartWorkers(int Count) {
    const TRunChoices choices{BackupCheckBox->isChecked(), PreserveCheckBox->isChecked(),
                              SelectedEffort(), TJobOutput::joReplace, FSavingsMenu->Savings()};
    FWorkerCount = 0;
    for (int slot = 0; slot < Count; ++slot) {
        FWorkers[slot] = TThread::CreateRunning<TTindrelThread>(
            FRunQueue, std::as_const(FStopRequested), choices);
        FWorkerCount = slot + 1;
    }
    FSummary.SetWorkerCount(FWorkerCount);
}

// Every event and every worker call is handled as it arrives; a finished
// worker wakes the loop, which otherwise sleeps, leaving the processors to the workers.
void TTindrelMainForm::WaitForWorkers() {
    while (!AllWorkersFinished()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TTindrelMainForm::FreeWorkers() {
    for (auto& worker : FWorkers) {
        worker.reset();
    }
}

// The claims and results the workers left since the last call, in one go;
// the progress follows at its own pace.
void TTindrelMainForm::ApplyRunEvents() {
    const TRunEvents events = FRunQueue.TakeEvents();
    ShowClaims(events.Claimed);
    for (const auto& [row, result] : events.Finished) {
        ShowResult(row, result);
    }
    FSummary.CatchUp();
}

// The last row claimed is scrolled into view.
void TTindrelMainForm::ShowClaims(const std::vector<int>& Rows) {
    if (Rows.empty()) {
        return;
    }
    const QString compressing = StatusText(*this, "StatusCompressing", "Compressing...");
    for (const int row : Rows) {
        ShowRowClaimed(PngListView->topLevelItem(row), compressing);
    }
    PngListView->scrollToItem(PngListView->topLevelItem(Rows.back()));
}

void TTindrelMainForm::ShowResult(int Row, const TFileResult& Result) {
    // The size is taken again when the file is compressed: a second pass
    // starts from the file as the first one left it.
    if (Result.Outcome != coInterrupted && Result.OldSize > 0) {
        SetSize(Row, Result.OldSize);
    }
    QTreeWidgetItem* row = PngListView->topLevelItem(Row);
    ShowRowResult(row, Result, *this);
    if (Result.Outcome != coInterrupted) {
        FSummary.RecordOutcome(row, Result.Outcome, SelectedEffort());
        FSummary.FileFinished();
    }
}

// Closing ---------------------------------------------------------------------

void TTindrelMainForm::FormCloseQuery(QObject*, bool& CanClose) {
    CanClose = true;
    SaveSettings();
}

// A close asked during a run lets the run go on with the window open; the
// program ends when the run does. The close is refused unless the handler
// allows it, also when it raises.
void TTindrelMainForm::closeEvent(QCloseEvent* Event) {
    if (FClosingForGood) {
        Event->accept();
        return;
    }
    Event->ignore();
    bool canClose = false;
    FormCloseQuery(this, canClose);
    if (!canClose) {
        return;
    }
    if (FRunning) {
        FCloseAfterRun = true;
        FSummary.SetClosing();
        return;
    }
    Event->accept();
}

void TTindrelMainForm::CloseAfterRun() {
    FClosingForGood = true;
    close();
    QCoreApplication::quit();
}

// Layout ----------------------------------------------------------------------

void TTindrelMainForm::resizeEvent(QResizeEvent* Event) {
    TTovuBaseForm::resizeEvent(Event);
    FormResize(this);
}

// The bottom row holds the options, the effort box as wide as its longest
// text, Compress, Exit and the button column; a language or font that needs
// more than the usual minimum width gets it.
int TTindrelMainForm::RequiredClientWidth() const {
    return EffortLeftLimit() + EffortWidth() + Gap + CompressButton->width() + Gap +
           ExitButton->width() + Gap + AddButton->width() + Margin;
}

// Past Auto Compress, whose box leaves room after its caption.
int TTindrelMainForm::EffortLeftLimit() const {
    return AutoCheckBox->x() + std::max(AutoCheckBox->width(), AutoCheckBox->sizeHint().width());
}

// The box is at least as wide as its label above it, so that a long label
// never reaches over Compress.
int TTindrelMainForm::EffortWidth() const {
    return std::max({EffortComboBox->minimumWidth(), EffortComboBox->sizeHint().width(),
                     EffortLabel->sizeHint().width()});
}

void TTindrelMainForm::FormResize(QObject*) {
    const int clientWidth = std::max({width(), MinClientWidth, RequiredClientWidth()});
    const int clientHeight = std::max(height(), MinClientHeight);
    if (clientWidth != width() || clientHeight != height()) {
        resize(clientWidth, clientHeight);
    }
    const int buttonLeft = clientWidth - AddButton->width() - Margin;
    for (QWidget* button : {AddButton, DeleteButton, CleanUpButton, SavingsButton, AboutButton}) {
        button->move(buttonLeft, button->y());
    }
    // The list keeps its left edge and ends a gap before the button column.
    const int listWidth = buttonLeft - Gap - PngListView->x();
    ExitButton->move(buttonLeft - ExitButton->width() - Gap,
                     clientHeight - ExitButton->height() - Margin);
    AboutButton->move(buttonLeft,
                      ExitButton->y() - (AboutButton->height() - ExitButton->height()) / 2);
    PngListView->resize(listWidth, ExitButton->y() - PngListView->y() - Margin);
    CompressButton->move(ExitButton->x() - CompressButton->width() - Gap, ExitButton->y());
    AutoCheckBox->move(AutoCheckBox->x(),
                       ExitButton->y() + (ExitButton->height() - AutoCheckBox->height()) / 2);
    BackupCheckBox->move(BackupCheckBox->x(), AutoCheckBox->y());
    // The effort box is as wide as its longest text in the user's language,
    // right before Compress, or after Auto Compress's text where that is wider.
    const int effortWidth = EffortWidth();
    EffortComboBox->setGeometry(
        std::max(EffortLeftLimit(), CompressButton->x() - Gap - effortWidth),
        ExitButton->y() + (ExitButton->height() - EffortComboBox->height()) / 2, effortWidth,
        EffortComboBox->height());
    // Its label stands right above it, in the margin below the list, where
    // it moves no other control.
    const QSize effortLabel = EffortLabel->sizeHint();
    EffortLabel->setGeometry(EffortComboBox->x(), EffortComboBox->y() - effortLabel.height(),
                             effortLabel.width(), effortLabel.height());
    // Keep dates sits at the list's right edge, as wide as its caption in the
    // user's language; the summary fills the room before it.
    const int listRight = PngListView->x() + listWidth;
    PreserveCheckBox->resize(PreserveCheckBox->sizeHint().width(), PreserveCheckBox->height());
    PreserveCheckBox->move(listRight - PreserveCheckBox->width(), PreserveCheckBox->y());
    PlaceSummary();
}

// The summary fills the room between the caption and Keep dates, on up to
// two lines that end with the caption's line; during a run the progress bar
// runs below them, as wide, above the list.
void TTindrelMainForm::PlaceSummary() {
    const int left = InfoLabel->x() + InfoLabel->width() + Gap;
    const int width = std::max(0, PreserveCheckBox->x() - Gap - left);
    const int bottom = InfoLabel->y() + InfoLabel->height();
    const int height = std::min(SummaryLines * SummaryLabel->fontMetrics().lineSpacing(), bottom);
    SummaryLabel->setGeometry(left, bottom - height, width, height);
    RunProgressBar->setGeometry(left, bottom + BarGap, width,
                                std::max(1, PngListView->y() - bottom - 2 * BarGap));
    ShowSummaryText();
}

// The summary model's texts: the label, the progress bar and the caption.
void TTindrelMainForm::ShowSummary() {
    SetSummary(FSummary.SummaryText());
    RunProgressBar->setMaximum(std::max(FSummary.RunTotal(), 1));
    RunProgressBar->setValue(FSummary.RunFinished());
    setWindowTitle(FSummary.Caption(FCaption));
}

void TTindrelMainForm::SetSummary(const QString& Text) {
    FSummaryText = Text;
    ShowSummaryText();
}

void TTindrelMainForm::ShowSummaryText() {
    ShowFitted(SummaryLabel, FSummaryText);
}

// Dropped files ---------------------------------------------------------------

// Drops are taken during a run too: their rows join it.
void TTindrelMainForm::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasUrls()) {
        Event->acceptProposedAction();
    }
}

void TTindrelMainForm::dropEvent(QDropEvent* Event) {
    WMDropFiles(Event->mimeData());
    Event->acceptProposedAction();
}

// Settings ----------------------------------------------------------------------

QString TTindrelMainForm::SettingsFolder() const {
    return QFileInfo(FSettingsFile).path();
}

void TTindrelMainForm::LoadSettings() {
    const tovu::TTovuIniFile ini =
        tovu::TTovuIniFile::FromFileOrEmpty(LocalPath(FSettingsFile), "UTF-8");
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    const QSize frame = outer - size();
    const int width = ini.ReadInteger(SettingsSection, u"Width", outer.width());
    const int height = ini.ReadInteger(SettingsSection, u"Height", outer.height());
    // Without a stored place the window is centred in the available area.
    const std::optional<int> left = StoredInteger(ini, u"Left");
    const std::optional<int> top = StoredInteger(ini, u"Top");
    Qt::Orientations centre;
    centre.setFlag(Qt::Horizontal, !left);
    centre.setFlag(Qt::Vertical, !top);
    const QRect centred =
        CentredIn(available, QSize(width, height).boundedTo(available.size()), centre);
    const QRect bounds =
        StartBounds(screen->geometry(), available,
                    QRect(left.value_or(centred.x()), top.value_or(centred.y()), width, height));
    move(bounds.topLeft());
    resize(bounds.size() - frame);
    if (frame.isNull()) {
        FFramedStart->Keep(bounds, centre);
    }
    if (ini.ReadInteger(SettingsSection, u"Maximized", 0) != 0) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    BackupCheckBox->setChecked(ini.ReadInteger(SettingsSection, u"Create Backup", 1) != 0);
    AutoCheckBox->setChecked(ini.ReadInteger(SettingsSection, u"Auto Compress", 1) != 0);
    PreserveCheckBox->setChecked(ini.ReadInteger(SettingsSection, u"Preserve Dates", 0) != 0);
    const std::u16string effort = ini.ReadString(SettingsSection, u"Effort", u"");
    SelectEffort(
        ParseEffort(QString::fromStdU16String(effort).toStdString()).value_or(TEffort::efStandard));
    const std::u16string strip = ini.ReadString(SettingsSection, u"Strip", u"");
    FSavingsMenu->SetSavings({ParseStripLevel(QString::fromStdU16String(strip).toStdString())
                                  .value_or(TStripLevel::slNone),
                              ini.ReadInteger(SettingsSection, u"Clean Alpha", 0) != 0});
}

void TTindrelMainForm::SaveSettings() {
    QDir().mkpath(SettingsFolder());
    const std::string fileName = LocalPath(FSettingsFile);
    const auto writeText = [&fileName](const char16_t* Key, const std::string& Text) {
        tovu::WriteIniString(fileName, SettingsSection, Key,
                             QString::fromStdString(Text).toStdU16String());
    };
    const auto write = [&writeText](const char16_t* Key, int Value) {
        writeText(Key, std::to_string(Value));
    };
    if (isMaximized()) {
        write(u"Maximized", 1);
    } else {
        write(u"Maximized", 0);
        // A minimised window is saved at its restored place and size.
        const QMargins frame(geometry().left() - frameGeometry().left(),
                             geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        const QRect outer = (isMinimized() ? normalGeometry() : geometry()) + frame;
        write(u"Left", outer.left());
        write(u"Top", outer.top());
        write(u"Width", outer.width());
        write(u"Height", outer.height());
    }
    write(u"Create Backup", BackupCheckBox->isChecked() ? 1 : 0);
    write(u"Auto Compress", AutoCheckBox->isChecked() ? 1 : 0);
    write(u"Preserve Dates", PreserveCheckBox->isChecked() ? 1 : 0);
    writeText(u"Effort", EffortName(SelectedEffort()));
    const TSavings savings = FSavingsMenu->Savings();
    writeText(u"Strip", StripLevelName(savings.Strip));
    write(u"Clean Alpha", savings.CleanAlpha ? 1 : 0);
}
