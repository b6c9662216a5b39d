// The work list's control, its text while it is empty, and its number column's width.
#include "png_list_view.h"

#include "work_list.h"

#include <QHeaderView>

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace {

// The empty list's text keeps this far from the list's edges.
constexpr int EmptyTextMargin = 16;
// Room between the empty list's text and its focus mark.
constexpr int FocusMarkMargin = 4;

} // namespace

void TPngListView::SetEmptyText(const QString& Text) {
    FEmptyText = Text;
    viewport()->update();
}

void TPngListView::FitNumberColumn(int Minimum) {
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QString largest = FormatNumber(topLevelItemCount());
    const int needed = fontMetrics().horizontalAdvance(largest) + 4 * margin;
    header()->resizeSection(colNumber, std::max(Minimum, needed));
}

void TPngListView::paintEvent(QPaintEvent* Event) {
    QTreeWidget::paintEvent(Event);
    if (topLevelItemCount() > 0 || FEmptyText.isEmpty()) {
        return;
    }
    QPainter painter(viewport());
    const QRect room = viewport()->rect().adjusted(EmptyTextMargin, EmptyTextMargin,
                                                   -EmptyTextMargin, -EmptyTextMargin);
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect text = painter.boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, FEmptyText);
    painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, FEmptyText);
    // A list without rows has no current row to mark, so the mark goes
    // around its text.
    if (hasFocus()) {
        QStyleOptionFocusRect mark;
        mark.initFrom(this);
        mark.rect =
            text.adjusted(-FocusMarkMargin, -FocusMarkMargin, FocusMarkMargin, FocusMarkMargin);
        mark.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
    }
}

void TPngListView::focusInEvent(QFocusEvent* Event) {
    QTreeWidget::focusInEvent(Event);
    viewport()->update();
}

void TPngListView::focusOutEvent(QFocusEvent* Event) {
    QTreeWidget::focusOutEvent(Event);
    viewport()->update();
}
