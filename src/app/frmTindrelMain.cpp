// The main window: the work list, its commands and control states, the run and the settings.
#include "frmTindrelMain.h"

#include "effort.h"
#include "file_ops.h"
#include "frmTindrelAbout.h"
#include "png_files.h"
#include "tovu_ini.h"
#include "unitTovuShell.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImageReader>
#include <QLocale>
#include <QMimeData>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Columns of the work list; column 0 is never written.
enum TColumn { colNumber = 1, colFilename, colSize, colStatus, colCompressed };
constexpr int ColumnCount = 6;
// Fixed widths; the Filename column takes the rest.
constexpr int ColumnWidths[ColumnCount] = {1, 40, 0, 100, 100, 100};
// Where a row keeps its size when added, for the saving shown after a run.
constexpr int SizeRole = Qt::UserRole;

constexpr int MinClientWidth = 600;
constexpr int MinClientHeight = 368;
constexpr int Margin = 16;
constexpr int Gap = 8;

// How often the list is redrawn during a run.
constexpr int RunRepaintInterval = 50;

constexpr int PreviewSize = 160;
// Pictures larger than this are not decoded for the preview.
constexpr qint64 MaxPreviewPixels = 64LL * 1024 * 1024;

const char16_t* const SettingsSection = u"Tindrel";

// The efforts in the order of the effort box's items, with their text keys.
struct TEffortChoice {
    TEffort Effort;
    const char* Key;
};
constexpr TEffortChoice EffortChoices[] = {{TEffort::Standard, "EffortStandard"},
                                           {TEffort::Strong, "EffortStrong"},
                                           {TEffort::Max, "EffortMax"}};

// Redraws a widget once, when the bracket closes, however it is left.
class TUpdateBracket {
public:
    explicit TUpdateBracket(QWidget* Widget)
        : FWidget(Widget), FWasEnabled(Widget->updatesEnabled()) {
        FWidget->setUpdatesEnabled(false);
    }
    ~TUpdateBracket() { FWidget->setUpdatesEnabled(FWasEnabled); }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    QWidget* FWidget;
    bool FWasEnabled;
};

// While it lives, a widget is redrawn at a steady pace instead of after every
// change: during a run, drawing after every worker call would take processor
// time from the workers.
class TPacedRepaint {
public:
    TPacedRepaint(QWidget* Widget, int Interval) : FWidget(Widget) {
        FWidget->setUpdatesEnabled(false);
        FTimer.callOnTimeout([this] {
            FWidget->setUpdatesEnabled(true);
            FWidget->repaint();
            FWidget->setUpdatesEnabled(false);
        });
        FTimer.start(Interval);
    }
    ~TPacedRepaint() { FWidget->setUpdatesEnabled(true); }
    TPacedRepaint(const TPacedRepaint&) = delete;
    TPacedRepaint& operator=(const TPacedRepaint&) = delete;

private:
    QWidget* FWidget;
    QTimer FTimer;
};

// The "#,##0" pattern with the user's locale separators.
QString FormatNumber(int64_t Value) {
    return QLocale().toString(static_cast<qlonglong>(Value));
}

// Only ASCII letters are taken as equal to their other case.
QString LowerAscii(const QString& Text) {
    QString Lower = Text;
    for (QChar& C : Lower) {
        if (C >= u'A' && C <= u'Z') {
            C = QChar(C.unicode() + (u'a' - u'A'));
        }
    }
    return Lower;
}

std::string LocalPath(const QString& Path) {
    return QFile::encodeName(Path).toStdString();
}

// Each path, with a folder replaced by the .png files below it in path order.
QStringList ExpandFolders(const QStringList& Paths) {
    QStringList Expanded;
    for (const QString& Path : Paths) {
        const std::string Local = LocalPath(Path);
        if (!IsFolder(Local)) {
            Expanded.append(Path);
            continue;
        }
        // A folder that cannot be walked to its end gives the files found before.
        std::error_code Error;
        for (const std::string& File : PngFilesBelow(Local, Error)) {
            Expanded.append(QFile::decodeName(QByteArray::fromStdString(File)));
        }
    }
    return Expanded;
}

// Normal, disabled and pressed pictures side by side, each as high as the strip.
struct TSpeedButtonIcons {
    QIcon Normal;
    QIcon Pressed;
};

TSpeedButtonIcons LoadSpeedButtonIcons(const QString& StripName) {
    const QPixmap Strip(StripName);
    const int Side = Strip.height();
    const auto Frame = [&](int Index) { return Strip.copy(Index * Side, 0, Side, Side); };
    TSpeedButtonIcons Icons;
    Icons.Normal.addPixmap(Frame(0), QIcon::Normal);
    Icons.Normal.addPixmap(Frame(1), QIcon::Disabled);
    Icons.Pressed.addPixmap(Frame(2), QIcon::Normal);
    Icons.Pressed.addPixmap(Frame(1), QIcon::Disabled);
    return Icons;
}

void SetSpeedButtonPictures(QToolButton* Button, const QString& StripName) {
    const TSpeedButtonIcons Icons = LoadSpeedButtonIcons(StripName);
    Button->setIcon(Icons.Normal);
    QObject::connect(Button, &QToolButton::pressed, Button,
                     [Button, Icon = Icons.Pressed] { Button->setIcon(Icon); });
    QObject::connect(Button, &QToolButton::released, Button,
                     [Button, Icon = Icons.Normal] { Button->setIcon(Icon); });
}

void ShowPreview(QLabel* Preview, const QString& Path) {
    Preview->clear();
    QImageReader Reader(Path, "png");
    const QSize Size = Reader.size();
    if (!Size.isValid() || static_cast<qint64>(Size.width()) * Size.height() > MaxPreviewPixels) {
        return;
    }
    const QImage Picture = Reader.read();
    if (!Picture.isNull()) {
        Preview->setPixmap(QPixmap::fromImage(
            Picture.scaled(Preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
}

// A status text never reads as pending, whatever a language file says.
QString StatusText(const TTovuFormServices& Form, const QString& Key, const QString& Default) {
    const QString Text = Form.TranslateText(Key, Default);
    return Text.isEmpty() ? Default : Text;
}

} // namespace

QIcon TindrelIcon() {
    QIcon Icon;
    for (const int Side : {16, 24, 32, 48, 64, 128, 256}) {
        Icon.addFile(QStringLiteral(":/pictures/tindrel-%1.png").arg(Side), QSize(Side, Side));
    }
    return Icon;
}

TTindrelMainForm::TTindrelMainForm(QWidget* Parent) : TTovuBaseForm(Parent) {
    setupUi(this);
    Loaded();
    setWindowIcon(TindrelIcon());
    SetupList();
    SetupSpeedButtons();
    SetupShortcuts();
    SetupOpenDialog();
    ConnectHandlers();
    FormCreate(this);
}

TTindrelMainForm::~TTindrelMainForm() {
    // Workers hold a reference to this window; none may outlive it.
    FStopRequested = true;
    WaitForWorkers();
    FreeWorkers();
}

void TTindrelMainForm::SetupList() {
    QHeaderView* Header = PngListView->header();
    for (int Column = 0; Column < ColumnCount; ++Column) {
        if (Column == colFilename) {
            Header->setSectionResizeMode(Column, QHeaderView::Stretch);
        } else {
            Header->setSectionResizeMode(Column, QHeaderView::Fixed);
            Header->resizeSection(Column, ColumnWidths[Column]);
        }
    }
}

void TTindrelMainForm::SetupSpeedButtons() {
    SetSpeedButtonPictures(AddButton, QStringLiteral(":/pictures/add.png"));
    SetSpeedButtonPictures(DeleteButton, QStringLiteral(":/pictures/delete.png"));
    SetSpeedButtonPictures(CleanUpButton, QStringLiteral(":/pictures/cleanup.png"));
    SetSpeedButtonPictures(AboutButton, QStringLiteral(":/pictures/about.png"));
}

// Delete in the list and Ctrl+O do what their buttons do, while those are enabled.
void TTindrelMainForm::SetupShortcuts() {
    auto* DeleteKey = new QShortcut(QKeySequence::Delete, PngListView);
    DeleteKey->setContext(Qt::WidgetShortcut);
    connect(DeleteKey, &QShortcut::activated, this, [this] {
        if (DeleteButton->isEnabled()) {
            DeleteButtonClick();
        }
    });
    auto* OpenKey = new QShortcut(QKeySequence::Open, this);
    connect(OpenKey, &QShortcut::activated, this, [this] {
        if (AddButton->isEnabled()) {
            AddButtonClick();
        }
    });
}

void TTindrelMainForm::SetupOpenDialog() {
    OpenDialog->setNameFilter(QStringLiteral("Portable Network Graphics (*.png)"));
    OpenDialog->setWindowTitle(TranslateText("OpenDialog.Caption", OpenDialog->windowTitle()));
    auto* Preview = new QLabel(OpenDialog);
    Preview->setObjectName(QStringLiteral("PreviewLabel"));
    Preview->setFixedSize(PreviewSize, PreviewSize);
    Preview->setAlignment(Qt::AlignCenter);
    Preview->setFrameShape(QFrame::StyledPanel);
    if (auto* Grid = qobject_cast<QGridLayout*>(OpenDialog->layout())) {
        Grid->addWidget(Preview, 1, Grid->columnCount(), 1, 1, Qt::AlignTop);
    }
    connect(OpenDialog, &QFileDialog::currentChanged, Preview,
            [Preview](const QString& Path) { ShowPreview(Preview, Path); });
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
}

void TTindrelMainForm::FormCreate(QObject*) {
    FRunning = false;
    FStopRequested = false;
    QString Folder;
    GetSpecialFolderPath(TSpecialFolder::sfAppData, Folder);
    FSettingsFile = Folder + QStringLiteral("/Tindrel/Settings.ini");
    LoadSettings();
    FProcessorCount = ::ProcessorCount();
    TranslateForm();
    InfoLabel->adjustSize();
    TranslateColumns();
    TranslateEffortChoices();
    UpdateControls();
}

// The effort box is not a kind that form translation knows.
void TTindrelMainForm::TranslateEffortChoices() {
    for (int Index = 0; Index < EffortComboBox->count(); ++Index) {
        EffortComboBox->setItemText(
            Index, TranslateText(EffortChoices[Index].Key, EffortComboBox->itemText(Index)));
    }
    EffortComboBox->setToolTip(TranslateText("EffortComboBox.Hint", EffortComboBox->toolTip()));
}

TEffort TTindrelMainForm::SelectedEffort() const {
    return EffortChoices[std::max(0, EffortComboBox->currentIndex())].Effort;
}

void TTindrelMainForm::SelectEffort(TEffort Effort) {
    for (int Index = 0; Index < EffortComboBox->count(); ++Index) {
        if (EffortChoices[Index].Effort == Effort) {
            EffortComboBox->setCurrentIndex(Index);
        }
    }
}

void TTindrelMainForm::TranslateColumns() {
    QTreeWidgetItem* Header = PngListView->headerItem();
    for (int Column = colNumber; Column <= colCompressed; ++Column) {
        Header->setText(Column, TranslateText(QStringLiteral("Column#%1.Caption").arg(Column),
                                              Header->text(Column)));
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
    QTreeWidgetItem* Row = PngListView->topLevelItem(Index);
    Row->setText(colSize, FormatNumber(Value));
    Row->setData(colSize, SizeRole, static_cast<qlonglong>(Value));
}

QString TTindrelMainForm::GetStatus(int Index) const {
    return PngListView->topLevelItem(Index)->text(colStatus);
}

void TTindrelMainForm::SetStatus(int Index, const QString& Value) {
    PngListView->topLevelItem(Index)->setText(colStatus, Value);
}

void TTindrelMainForm::SetCompressed(int Index, int64_t Value) {
    PngListView->topLevelItem(Index)->setText(colCompressed,
                                              Value == 0 ? QString() : FormatNumber(Value));
}

int TTindrelMainForm::PendingCount() const {
    int Count = 0;
    for (int Index = PngListView->topLevelItemCount() - 1; Index >= 0; --Index) {
        if (GetStatus(Index).isEmpty()) {
            ++Count;
        }
    }
    return Count;
}

void TTindrelMainForm::Renumber() {
    TUpdateBracket Bracket(PngListView);
    for (int Index = PngListView->topLevelItemCount() - 1; Index >= 0; --Index) {
        SetNumber(Index, Index + 1);
    }
}

// Commands --------------------------------------------------------------------

void TTindrelMainForm::AddFiles(const QStringList& Paths) {
    {
        TUpdateBracket Bracket(PngListView);
        const QSet<QString> Listed = ListedNames();
        for (const QString& Path : ExpandFolders(Paths)) {
            if (HasPngExtension(QFile::encodeName(Path).toStdString()) &&
                !Listed.contains(LowerAscii(Path))) {
                AppendRow(Path);
            }
        }
        Renumber();
    }
    UpdateControls();
    RefreshList();
    if (AutoCheckBox->isChecked()) {
        ToggleRun();
    }
}

// The rows' paths with ASCII letters in one case: a path is listed when its own
// such form is among them. Taken before a batch, so only rows listed before it count.
QSet<QString> TTindrelMainForm::ListedNames() const {
    QSet<QString> Names;
    for (int Index = PngListView->topLevelItemCount() - 1; Index >= 0; --Index) {
        Names.insert(LowerAscii(GetFilename(Index)));
    }
    return Names;
}

// The size is taken first, so a file that cannot be opened adds no row.
int TTindrelMainForm::AppendRow(const QString& Path) {
    const int64_t Size = FileSizeOf(LocalPath(Path));
    auto* Row = new QTreeWidgetItem(PngListView);
    for (const int Column : {colNumber, colSize, colCompressed}) {
        Row->setTextAlignment(Column, Qt::AlignRight | Qt::AlignVCenter);
    }
    const int Index = PngListView->topLevelItemCount() - 1;
    SetFilename(Index, Path);
    SetSize(Index, Size);
    return Index;
}

void TTindrelMainForm::AddButtonClick() {
    if (OpenDialog->exec() == QDialog::Accepted) {
        AddFiles(OpenDialog->selectedFiles());
    }
}

void TTindrelMainForm::WMDropFiles(const QMimeData* Data) {
    QStringList Paths;
    for (const QUrl& Url : Data->urls()) {
        const QString Path = Url.toLocalFile();
        if (!Path.isEmpty()) {
            Paths.append(Path);
        }
    }
    OpenFiles(Paths);
}

// Queued, so that a drop completes, or the window is shown, before a run may start.
void TTindrelMainForm::OpenFiles(const QStringList& Paths) {
    QMetaObject::invokeMethod(
        this,
        [this, Paths] {
            if (!FRunning) {
                AddFiles(Paths);
            }
        },
        Qt::QueuedConnection);
}

void TTindrelMainForm::DeleteButtonClick() {
    {
        TUpdateBracket Bracket(PngListView);
        for (int Index = PngListView->topLevelItemCount() - 1; Index >= 0; --Index) {
            if (PngListView->topLevelItem(Index)->isSelected()) {
                delete PngListView->takeTopLevelItem(Index);
            }
        }
        Renumber();
    }
    UpdateControls();
    RefreshList();
}

void TTindrelMainForm::CleanUpButtonClick() {
    PngListView->clear();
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
    TTindrelAboutForm AboutForm(this);
    AboutForm.exec();
}

void TTindrelMainForm::PngListViewSelectItem() {
    UpdateControls();
}

void TTindrelMainForm::UpdateControls() {
    const bool Idle = !FRunning;
    AddButton->setEnabled(Idle);
    DeleteButton->setEnabled(Idle && !PngListView->selectedItems().isEmpty());
    CleanUpButton->setEnabled(Idle && PngListView->topLevelItemCount() > 0);
    if (Idle) {
        CompressButton->setText(TranslateText("CompressButton.Caption", "&Compress..."));
        CompressButton->setEnabled(PendingCount() > 0);
    } else {
        CompressButton->setText(TranslateText("CompressButton.Caption2", "&Stop..."));
    }
    AutoCheckBox->setEnabled(Idle);
    BackupCheckBox->setEnabled(Idle);
    EffortComboBox->setEnabled(Idle);
    setAcceptDrops(Idle);
}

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
    FFirstPendingHint = 0;
    FDoneCount = 0;
    FSavedBytes = 0;
    SummaryLabel->clear();
    UpdateControls();
    const TPacedRepaint Pace(PngListView->viewport(), RunRepaintInterval);
    try {
        StartWorkers(static_cast<int>(std::min<int64_t>(
            {PendingCount(), static_cast<int64_t>(FProcessorCount), MaxWorkers})));
        WaitForWorkers();
    } catch (...) {
        // Workers already started hold rows; they end at the stop request.
        FStopRequested = true;
        WaitForWorkers();
        FreeWorkers();
        FRunning = false;
        UpdateControls();
        throw;
    }
    FreeWorkers();
    FRunning = false;
    UpdateControls();
    ShowSummary();
    if (FCloseAfterRun) {
        CloseAfterRun();
    }
}

bool TTindrelMainForm::AllWorkersFinished() const {
    return std::all_of(FWorkers.begin(), FWorkers.begin() + FWorkerCount,
                       [](const auto& Worker) { return !Worker || Worker->Finished(); });
}

void TTindrelMainForm::StartWorkers(int Count) {
    FWorkerCount = 0;
    for (int Slot = 0; Slot < Count; ++Slot) {
        FWorkers[Slot] = TThread::CreateRunning<TTindrelThread>(
            static_cast<TTindrelWorkList&>(*this), std::as_const(FStopRequested));
        FWorkerCount = Slot + 1;
    }
}

// Every event and every worker call is handled as it arrives; a finished
// worker wakes the loop, which otherwise sleeps, leaving the processors to the workers.
void TTindrelMainForm::WaitForWorkers() {
    while (!AllWorkersFinished()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TTindrelMainForm::FreeWorkers() {
    for (auto& Worker : FWorkers) {
        Worker.reset();
    }
}

void TTindrelMainForm::ClaimNextRow(TTindrelThread& Worker) {
    Worker.FRowIndex = -1;
    if (FStopRequested) {
        return;
    }
    const int Count = PngListView->topLevelItemCount();
    while (FFirstPendingHint < Count && !GetStatus(FFirstPendingHint).isEmpty()) {
        ++FFirstPendingHint;
    }
    if (FFirstPendingHint == Count) {
        return;
    }
    const int Row = FFirstPendingHint;
    PngListView->scrollToItem(PngListView->topLevelItem(Row));
    SetStatus(Row, StatusText(*this, "StatusCompressing", "Compressing..."));
    Worker.FRowIndex = Row;
    Worker.FFileName = LocalPath(GetFilename(Row));
    Worker.FCreateBackup = BackupCheckBox->isChecked();
    Worker.FEffort = SelectedEffort();
}

void TTindrelMainForm::ShowResult(const TTindrelThread& Worker) {
    const int Row = Worker.FRowIndex;
    const TFileResult& Result = Worker.FResult;
    switch (Result.Outcome) {
    case coDone:
        SetStatus(Row, StatusText(*this, "StatusDone", "Done"));
        SetCompressed(Row, Result.NewSize);
        SetSavingHint(Row, Result.NewSize);
        // The file holds its new content, which a crash may still undo.
        if (!Result.Warning.empty())
            PngListView->topLevelItem(Row)->setToolTip(colStatus,
                                                       QString::fromStdString(Result.Warning));
        break;
    case coSkipped:
        SetStatus(Row, StatusText(*this, "StatusSkipped", "Skipped"));
        SetCompressed(Row, 0);
        break;
    case coFailed:
        SetStatus(Row, StatusText(*this, "StatusFailed", "Failed"));
        SetFailure(Row, QString::fromStdString(Result.Error));
        break;
    default:
        SetStatus(Row, QString());
        FFirstPendingHint = std::min(FFirstPendingHint, Row);
        break;
    }
}

void TTindrelMainForm::SetSavingHint(int Index, int64_t NewSize) {
    QTreeWidgetItem* Row = PngListView->topLevelItem(Index);
    const int64_t OldSize = Row->data(colSize, SizeRole).toLongLong();
    const int64_t Saved = OldSize - NewSize;
    const double Percent = OldSize > 0 ? 100.0 * static_cast<double>(Saved) / OldSize : 0.0;
    Row->setToolTip(colCompressed,
                    TranslateText("CompressedHint", "%1 bytes saved (%2%)")
                        .arg(FormatNumber(Saved), QLocale().toString(Percent, 'f', 1)));
    ++FDoneCount;
    FSavedBytes += Saved;
}

// A failed row shows why wherever the pointer rests on it.
void TTindrelMainForm::SetFailure(int Index, const QString& Message) {
    QTreeWidgetItem* Row = PngListView->topLevelItem(Index);
    for (int Column = 0; Column < ColumnCount; ++Column) {
        Row->setToolTip(Column, Message);
    }
}

void TTindrelMainForm::ShowSummary() {
    const QString Text = FDoneCount == 1
                             ? TranslateText("SummaryTextOne", "%1 file done, %2 bytes saved")
                             : TranslateText("SummaryText", "%1 files done, %2 bytes saved");
    SummaryLabel->setText(Text.arg(FormatNumber(FDoneCount), FormatNumber(FSavedBytes)));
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
    bool CanClose = false;
    FormCloseQuery(this, CanClose);
    if (!CanClose) {
        return;
    }
    if (FRunning) {
        FCloseAfterRun = true;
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
    FitStoredOuterSize();
}

void TTindrelMainForm::moveEvent(QMoveEvent* Event) {
    TTovuBaseForm::moveEvent(Event);
    FitStoredOuterSize();
}

void TTindrelMainForm::showEvent(QShowEvent* Event) {
    TTovuBaseForm::showEvent(Event);
    FitStoredOuterSize();
}

// The window system tells the frame's size only once the window is shown; the
// stored outer size is then applied again, so the window does not grow by its
// frame at every start.
void TTindrelMainForm::FitStoredOuterSize() {
    if (!FStoredOuterSize.isValid() || !isVisible()) {
        return;
    }
    const QSize Frame = frameGeometry().size() - size();
    if (Frame.isNull()) {
        return;
    }
    const QSize Outer = std::exchange(FStoredOuterSize, QSize());
    if (windowState() == Qt::WindowNoState) {
        resize(Outer - Frame);
    }
}

void TTindrelMainForm::FormResize(QObject*) {
    const int ClientWidth = std::max(width(), MinClientWidth);
    const int ClientHeight = std::max(height(), MinClientHeight);
    if (ClientWidth != width() || ClientHeight != height()) {
        resize(ClientWidth, ClientHeight);
    }
    const int ButtonLeft = ClientWidth - AddButton->width() - Margin;
    for (QWidget* Button : {AddButton, DeleteButton, CleanUpButton, AboutButton}) {
        Button->move(ButtonLeft, Button->y());
    }
    const int ListWidth = ButtonLeft - 24;
    ExitButton->move(ButtonLeft - ExitButton->width() - Gap,
                     ClientHeight - ExitButton->height() - Margin);
    AboutButton->move(ButtonLeft,
                      ExitButton->y() - (AboutButton->height() - ExitButton->height()) / 2);
    PngListView->resize(ListWidth, ExitButton->y() - PngListView->y() - Margin);
    CompressButton->move(ExitButton->x() - CompressButton->width() - Gap, ExitButton->y());
    AutoCheckBox->move(AutoCheckBox->x(),
                       ExitButton->y() + (ExitButton->height() - AutoCheckBox->height()) / 2);
    BackupCheckBox->move(BackupCheckBox->x(), AutoCheckBox->y());
    EffortComboBox->move(EffortComboBox->x(),
                         ExitButton->y() + (ExitButton->height() - EffortComboBox->height()) / 2);
    const int SummaryLeft = InfoLabel->x() + InfoLabel->width() + Gap;
    SummaryLabel->setGeometry(SummaryLeft, InfoLabel->y(),
                              std::max(0, PngListView->x() + ListWidth - SummaryLeft),
                              InfoLabel->height());
}

// Dropped files ---------------------------------------------------------------

void TTindrelMainForm::dragEnterEvent(QDragEnterEvent* Event) {
    if (!FRunning && Event->mimeData()->hasUrls()) {
        Event->acceptProposedAction();
    }
}

void TTindrelMainForm::dropEvent(QDropEvent* Event) {
    if (FRunning) {
        Event->ignore();
        return;
    }
    WMDropFiles(Event->mimeData());
    Event->acceptProposedAction();
}

// Settings ----------------------------------------------------------------------

QString TTindrelMainForm::SettingsFolder() const {
    return QFileInfo(FSettingsFile).path();
}

void TTindrelMainForm::LoadSettings() {
    const tovu::TTovuIniFile Ini =
        tovu::TTovuIniFile::FromFileOrEmpty(LocalPath(FSettingsFile), "UTF-8");
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    const QSize Outer = frameGeometry().size();
    const QSize Frame = Outer - size();
    int Left = Ini.ReadInteger(SettingsSection, u"Left", (Screen.width() - Outer.width()) / 2);
    int Top = Ini.ReadInteger(SettingsSection, u"Top", (Screen.height() - Outer.height()) / 2);
    const int Width = Ini.ReadInteger(SettingsSection, u"Width", Outer.width());
    const int Height = Ini.ReadInteger(SettingsSection, u"Height", Outer.height());
    if (Screen.width() < Left + Width) {
        Left = Screen.width() - Width;
    }
    if (Screen.height() < Top + Height) {
        Top = Screen.height() - Height;
    }
    move(Left, Top);
    resize(Width - Frame.width(), Height - Frame.height());
    if (Frame.isNull()) {
        FStoredOuterSize = QSize(Width, Height);
    }
    if (Ini.ReadInteger(SettingsSection, u"Maximized", 0) != 0) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    BackupCheckBox->setChecked(Ini.ReadInteger(SettingsSection, u"Create Backup", 1) != 0);
    AutoCheckBox->setChecked(Ini.ReadInteger(SettingsSection, u"Auto Compress", 1) != 0);
    const std::u16string Effort = Ini.ReadString(SettingsSection, u"Effort", u"");
    SelectEffort(
        ParseEffort(QString::fromStdU16String(Effort).toStdString()).value_or(TEffort::Standard));
}

void TTindrelMainForm::SaveSettings() {
    QDir().mkpath(SettingsFolder());
    const std::string FileName = LocalPath(FSettingsFile);
    const auto WriteText = [&FileName](const char16_t* Key, const std::string& Text) {
        tovu::WriteIniString(FileName, SettingsSection, Key,
                             QString::fromStdString(Text).toStdU16String());
    };
    const auto Write = [&WriteText](const char16_t* Key, int Value) {
        WriteText(Key, std::to_string(Value));
    };
    if (isMaximized()) {
        Write(u"Maximized", 1);
    } else {
        Write(u"Maximized", 0);
        // A minimised window is saved at its restored place and size.
        const QMargins Frame(geometry().left() - frameGeometry().left(),
                             geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        const QRect Outer = (isMinimized() ? normalGeometry() : geometry()) + Frame;
        Write(u"Left", Outer.left());
        Write(u"Top", Outer.top());
        Write(u"Width", Outer.width());
        Write(u"Height", Outer.height());
    }
    Write(u"Create Backup", BackupCheckBox->isChecked() ? 1 : 0);
    Write(u"Auto Compress", AutoCheckBox->isChecked() ? 1 : 0);
    WriteText(u"Effort", EffortName(SelectedEffort()));
}
