#pragma once

// The work list's paths as they fit: shortened from the folder part first,
// and the delegate that draws the Filename column so.

#include <QStyledItemDelegate>

class QFontMetrics;

// The path as it fits in Room pixels: the folder part is shortened first, so
// that the file's own name stays readable as long as it can.
QString ShortenPath(const QFontMetrics& Metrics, const QString& Path, int Room);

// Draws the Filename column with ShortenPath; the whole path is its tooltip
// unless the row has one of its own (a failure's reason).
class TPathDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
    bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;
};
