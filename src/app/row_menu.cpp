// The work list's row menu: open a row's folder, copy paths, restore originals from their backups,
// remove rows.
#include "frmTindrelMain.h"

#include "file_ops.h"
#include "restore_original.h"
#include "work_list.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>

namespace {

// Whether the user wants the backup written over a file that changed after
// the window wrote it, which would lose what the file holds now.
bool ConfirmRestoreOverChange(TTindrelMainForm& Form, const QString& File, const QString& Backup) {
    QMessageBox question(
        QMessageBox::Question, Form.windowTitle(),
        Form.TranslateText("RestoreChangedText",
                           "\"%1\" changed after it was compressed. Restore \"%2\" over it?")
            .arg(File, Backup),
        QMessageBox::Yes | QMessageBox::No, &Form);
    question.setObjectName(QStringLiteral("RestoreChangedMessage"));
    question.setInformativeText(Form.TranslateText(
        "RestoreChangedInfo", "What the file holds now is lost unless it is kept elsewhere."));
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

} // namespace

void TTindrelMainForm::SetupRowMenu() {
    FRowMenu = new QMenu(PngListView);
    FRowMenu->setObjectName(QStringLiteral("RowMenu"));
    FOpenFolderItem =
        FRowMenu->addAction(TranslateText("MenuOpenFolder", "Open containing &folder"), this,
                            &TTindrelMainForm::OpenFolderItemClick);
    FCopyPathItem = FRowMenu->addAction(TranslateText("MenuCopyPath", "&Copy path"), this,
                                        &TTindrelMainForm::CopyPathItemClick);
    FRestoreItem = FRowMenu->addAction(TranslateText("MenuRestore", "&Restore original"), this,
                                       &TTindrelMainForm::RestoreItemClick);
    FRemoveItem = FRowMenu->addAction(TranslateText("MenuRemove", "Re&move from list"), this,
                                      &TTindrelMainForm::DeleteButtonClick);
    // A right click or the Menu key; the keyboard's menu opens at the current row.
    PngListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PngListView, &QWidget::customContextMenuRequested, this,
            &TTindrelMainForm::PngListViewContextPopup);
}

// The selected rows from the top.
QList<int> TTindrelMainForm::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : PngListView->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A worker holds the row: it has a status but no outcome yet.
bool TTindrelMainForm::BeingCompressed(int Index) const {
    const QTreeWidgetItem* row = PngListView->topLevelItem(Index);
    return !row->text(colStatus).isEmpty() && !row->data(0, OutcomeRole).isValid();
}

bool TTindrelMainForm::CanRestore(int Index) const {
    return !BeingCompressed(Index) &&
           IsRegularBackup(
               RestoreSource(*PngListView->topLevelItem(Index), LocalPath(GetFilename(Index))));
}

// Remove changes row positions, which workers hold during a run.
void TTindrelMainForm::PngListViewContextPopup(const QPoint& Position) {
    // What the menu offers depends on the rows being compressed.
    ApplyRunEvents();
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty()) {
        if (!FRunning) {
            FAddMenu->popup(PngListView->viewport()->mapToGlobal(Position));
        }
        return;
    }
    FRestoreItem->setEnabled(
        std::any_of(rows.begin(), rows.end(), [this](int Row) { return CanRestore(Row); }));
    FRemoveItem->setEnabled(!FRunning);
    FRowMenu->popup(PngListView->viewport()->mapToGlobal(Position));
}

// The current row's folder, or the first selected row's.
void TTindrelMainForm::OpenFolderItemClick() {
    const QList<int> rows = SelectedRows();
    const QTreeWidgetItem* current = PngListView->currentItem();
    const QString path = current != nullptr && current->isSelected()
                             ? current->text(colFilename)
                             : (rows.isEmpty() ? QString() : GetFilename(rows.front()));
    if (!path.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
}

void TTindrelMainForm::CopyPathItemClick() {
    QStringList paths;
    for (const int row : SelectedRows()) {
        paths.append(GetFilename(row));
    }
    QGuiApplication::clipboard()->setText(paths.join(u'\n'));
}

void TTindrelMainForm::RestoreItemClick() {
    ApplyRunEvents();
    for (const int row : SelectedRows()) {
        if (CanRestore(row)) {
            RestoreRow(row);
        }
    }
    UpdateControls();
    ShowSummary();
}

// The picture is its backup again, and the row is pending with the backup's
// size. A file changed since the window wrote it is restored only when the
// user says so. A row the run has queued is taken back first, so that no
// worker reads the file meanwhile; one a worker has claimed is left alone.
void TTindrelMainForm::RestoreRow(int Index) {
    QTreeWidgetItem* row = PngListView->topLevelItem(Index);
    const std::string file = LocalPath(GetFilename(Index));
    const std::string backup = RestoreSource(*row, file);
    if (ChangedSinceWritten(*row, file) &&
        (!ConfirmRestoreOverChange(*this, GetFilename(Index),
                                   QFile::decodeName(QByteArray::fromStdString(backup))) ||
         BeingCompressed(Index))) {
        return;
    }
    const bool wasQueued = FRunning && GetStatus(Index).isEmpty();
    if (wasQueued && !FRunQueue.Withdraw(Index)) {
        return;
    }
    QString warning;
    int64_t size = 0;
    try {
        size = RestoreBackup(file, backup);
    } catch (const EFolderNotSynced& error) {
        // Restored, but a crash may still undo it.
        size = FileSizeOf(file);
        warning = QString::fromStdString(error.what());
    } catch (...) {
        // Not restored: the row stays as it was, also in the run.
        if (wasQueued) {
            QueueRow(Index);
        }
        throw;
    }
    RememberWritten(*row, file);
    const bool wasPending = GetStatus(Index).isEmpty();
    ForgetOutcome(row);
    SetStatus(Index, QString());
    SetCompressed(Index, 0);
    SetSize(Index, size);
    row->setData(colSize, OriginalSizeRole, static_cast<qlonglong>(size));
    row->setToolTip(colStatus, WrappedTip(warning));
    if (wasQueued) {
        QueueRow(Index);
    } else if (!wasPending) {
        QueueForRun(Index);
    }
}
