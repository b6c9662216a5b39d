#pragma once

// The work list's row menu: open a row's folder, copy paths, restore
// originals from their backups, remove rows; on an empty selection, the
// menu that adds files.

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QPoint;
class QTreeWidget;
class TRunQueue;
class TRunSummary;
class TTovuFormServices;

class TRowMenu : public QObject {
    Q_OBJECT

public:
    // The menu works on List's rows, with texts from the window's language
    // section; a restored row leaves Summary's totals and, during a run,
    // joins Queue again. AddMenu opens where no row is selected.
    TRowMenu(QTreeWidget* List, const TTovuFormServices& Texts, TRunSummary& Summary,
             TRunQueue& Queue, QMenu* AddMenu);

    void PngListViewContextPopup(const QPoint& Position);
    void OpenFolderItemClick();
    void CopyPathItemClick();
    void RestoreItemClick();

signals:
    // The menu is about to look at the rows: what the run did must be in them.
    void CatchUpAsked();
    void RemoveAsked();
    // A row that was finished is pending again, with its original.
    void RowPending(int Row);
    // Restoring is over: the controls and the summary may follow the rows.
    void Restored();

private:
    QList<int> SelectedRows() const;
    bool BeingCompressed(int Index) const;
    bool CanRestore(int Index) const;
    void RestoreRow(int Index);
    void QueueRow(int Index);

    QTreeWidget* FList;
    const TTovuFormServices& FTexts;
    TRunSummary& FSummary;
    TRunQueue& FQueue;
    QMenu* FAddMenu;
    QMenu* FMenu;
    QAction* FRestoreItem = nullptr;
    QAction* FRemoveItem = nullptr;
};
