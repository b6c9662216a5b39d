// The work list's row menu: open a row's folder, copy paths, restore originals from their backups,
// remove rows.
#include "row_menu.h"

#include "file_ops.h"
#include "frmTovuBase.h"
#include "png_files.h"
#include "restore_original.h"
#include "row_result.h"
#include "run_summary.h"
#include "tindrel_thread.h"
#include "work_list.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {

// Whether the user wants the backup written over a file that changed after
// the window wrote it, which would lose what the file holds now.
bool ConfirmRestoreOverChange(QWidget* Parent, const TTovuFormServices& Texts, const QString& File,
                              const QString& Backup) {
    QMessageBox question(
        QMessageBox::Question, Parent->window()->windowTitle(),
        Texts
            .TranslateText("RestoreChangedText",
                           "\"%1\" changed after it was compressed. Restore \"%2\" over it?")
            .arg(File, Backup),
        QMessageBox::Yes | QMessageBox::No, Parent);
    question.setObjectName(QStringLiteral("RestoreChangedMessage"));
    question.setInformativeText(Texts.TranslateText(
        "RestoreChangedInfo", "What the file holds now is lost unless it is kept elsewhere."));
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

} // namespace

TRowMenu::TRowMenu(QTreeWidget* List, const TTovuFormServices& Texts, TRunSummary& Summary,
                   TRunQueue& Queue, QMenu* AddMenu)
    : QObject(List), FList(List), FTexts(Texts), FSummary(Summary), FQueue(Queue),
      FAddMenu(AddMenu), FMenu(new QMenu(List)) {
    FMenu->setObjectName(QStringLiteral("RowMenu"));
    FMenu->addAction(Texts.TranslateText("MenuOpenFolder", "Open containing &folder"), this,
                     &TRowMenu::OpenFolderItemClick);
    FMenu->addAction(Texts.TranslateText("MenuCopyPath", "&Copy path"), this,
                     &TRowMenu::CopyPathItemClick);
    FRestoreItem = FMenu->addAction(Texts.TranslateText("MenuRestore", "&Restore original"), this,
                                    &TRowMenu::RestoreItemClick);
    FRemoveItem = FMenu->addAction(Texts.TranslateText("MenuRemove", "Re&move from list"), this,
                                   &TRowMenu::RemoveAsked);
    // A right click or the Menu key; the keyboard's menu opens at the current row.
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List, &QWidget::customContextMenuRequested, this, &TRowMenu::PngListViewContextPopup);
}

// The selected rows from the top.
QList<int> TRowMenu::SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : FList->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A worker holds the row: it has a status but no outcome yet.
bool TRowMenu::BeingCompressed(int Index) const {
    const QTreeWidgetItem* row = FList->topLevelItem(Index);
    return !row->text(colStatus).isEmpty() && !row->data(0, OutcomeRole).isValid();
}

bool TRowMenu::CanRestore(int Index) const {
    QTreeWidgetItem* row = FList->topLevelItem(Index);
    return !BeingCompressed(Index) &&
           IsRegularBackup(RestoreSource(*row, LocalPath(row->text(colFilename))));
}

// Remove changes row positions, which workers hold during a run.
void TRowMenu::PngListViewContextPopup(const QPoint& Position) {
    // What the menu offers depends on the rows being compressed.
    emit CatchUpAsked();
    const QList<int> rows = SelectedRows();
    const QPoint place = FList->viewport()->mapToGlobal(Position);
    if (rows.isEmpty()) {
        if (!FSummary.Running()) {
            FAddMenu->popup(place);
        }
        return;
    }
    FRestoreItem->setEnabled(
        std::any_of(rows.begin(), rows.end(), [this](int Row) { return CanRestore(Row); }));
    FRemoveItem->setEnabled(!FSummary.Running());
    FMenu->popup(place);
}

// The current row's folder, or the first selected row's. Without a program
// that opens folders the user is told so.
void TRowMenu::OpenFolderItemClick() {
    const QList<int> rows = SelectedRows();
    const QTreeWidgetItem* current = FList->currentItem();
    if (current == nullptr || !current->isSelected()) {
        current = rows.isEmpty() ? nullptr : FList->topLevelItem(rows.front());
    }
    if (current == nullptr) {
        return;
    }
    const QString folder = QFileInfo(current->text(colFilename)).absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        return;
    }
    auto* message = new QMessageBox(
        QMessageBox::Warning, FList->window()->windowTitle(),
        FTexts
            .TranslateText("OpenFolderFailedText", "No program to open folders was found, so the "
                                                   "folder \"%1\" could not be opened.")
            .arg(folder),
        QMessageBox::Ok, FList->window());
    message->setObjectName(QStringLiteral("OpenFolderMessage"));
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->open();
}

void TRowMenu::CopyPathItemClick() {
    QStringList paths;
    for (const int row : SelectedRows()) {
        paths.append(FList->topLevelItem(row)->text(colFilename));
    }
    QGuiApplication::clipboard()->setText(paths.join(u'\n'));
}

void TRowMenu::RestoreItemClick() {
    emit CatchUpAsked();
    for (const int row : SelectedRows()) {
        if (CanRestore(row)) {
            RestoreRow(row);
        }
    }
    emit Restored();
}

void TRowMenu::QueueRow(int Index) {
    FQueue.Queue(Index, LocalPath(FList->topLevelItem(Index)->text(colFilename)));
}

// The picture is its backup again, and the row is pending with the backup's
// size. A file changed since the window wrote it is restored only when the
// user says so. A row the run has queued is taken back first, so that no
// worker reads the file meanwhile; one a worker has claimed is left alone.
void TRowMenu::RestoreRow(int Index) {
    QTreeWidgetItem* row = FList->topLevelItem(Index);
    const std::string file = LocalPath(row->text(colFilename));
    const std::string backup = RestoreSource(*row, file);
    if (ChangedSinceWritten(*row, file) &&
        (!ConfirmRestoreOverChange(FList, FTexts, row->text(colFilename),
                                   QFile::decodeName(QByteArray::fromStdString(backup))) ||
         BeingCompressed(Index))) {
        return;
    }
    const bool wasPending = row->text(colStatus).isEmpty();
    const bool wasQueued = FSummary.Running() && wasPending;
    if (wasQueued && !FQueue.Withdraw(Index)) {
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
    FSummary.ForgetOutcome(row);
    row->setText(colStatus, QString());
    SetRowCompressed(row, 0);
    SetRowSize(row, size);
    row->setData(colSize, OriginalSizeRole, static_cast<qlonglong>(size));
    row->setToolTip(colStatus, WrappedTip(warning));
    if (wasQueued) {
        QueueRow(Index);
    } else if (!wasPending) {
        emit RowPending(Index);
    }
}
