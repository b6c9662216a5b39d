#pragma once

// What a row says of its file's outcome: the status word first, with the
// reason where there is one, the saving in per cent beside a done row's
// status, and the hints that hold the whole story.

#include "compress_run.h"

#include <QStyledItemDelegate>

class QTreeWidgetItem;
class TTovuFormServices;

// Draws a done row's saving in per cent after its status; the status text
// itself stays as the run set it.
class TStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};

// Shows the result in the row: its status with the reason, the new size, the
// saving against the Size shown, the hints, and what the totals count. A
// stopped file's row is pending again and says why in its hint.
void ShowRowResult(QTreeWidgetItem* Row, const TFileResult& Result, const TTovuFormServices& Texts);

// The row is being compressed: an earlier stop's hint no longer holds.
void ShowRowClaimed(QTreeWidgetItem* Row, const QString& Compressing);

// The row holds no result any more: no outcome, saving or hint.
void ClearRowResult(QTreeWidgetItem* Row);
