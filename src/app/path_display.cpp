// The work list's paths shortened to fit, folder part first, and the delegate that draws them.
#include "path_display.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

// Painting measures the width the style leaves for an item's text and draws a path cut to it,
// while the model keeps the full string, which the tooltip then reads.
QString ShortenPath(const QFontMetrics& Metrics, const QString& Path, int Room) {
    if (Metrics.horizontalAdvance(Path) <= Room) {
        return Path;
    }
    const qsizetype slash = Path.lastIndexOf(u'/');
    const QString name = Path.mid(slash + 1);
    // The slash is measured with the name, so the joined parts stay within Room: with 200 pixels
    // and "/a.png" taking 50, the folder gets 150.
    const int folderRoom = Room - Metrics.horizontalAdvance(Path.mid(slash));
    const QString folder = slash > 0 && folderRoom > 0
                               ? Metrics.elidedText(Path.left(slash), Qt::ElideMiddle, folderRoom)
                               : QString();
    // Also reached for a path without a slash, a file directly under the root, or a name that
    // leaves the folder no room.
    if (folder.isEmpty()) {
        return Metrics.elidedText(name, Qt::ElideMiddle, Room);
    }
    return folder + Path.mid(slash);
}

void TPathDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const {
    QStyleOptionViewItem option = Option;
    initStyleOption(&option, Index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
    // The margin comes off both sides: a 300 pixel rectangle with margin 3 leaves 294.
    const int room =
        style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget).width() - 2 * margin;
    option.text = ShortenPath(option.fontMetrics, option.text, room);
    style->drawControl(QStyle::CE_ItemViewItem, &option, Painter, widget);
}

bool TPathDelegate::helpEvent(QHelpEvent* Event, QAbstractItemView* View,
                              const QStyleOptionViewItem& Option, const QModelIndex& Index) {
    // A tooltip set on the row goes to the base class.
    if (Event->type() == QEvent::ToolTip && !Index.data(Qt::ToolTipRole).isValid()) {
        QToolTip::showText(Event->globalPos(), Index.data().toString(), View->viewport());
        return true;
    }
    return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
}
