// The work list's control and its text while it is empty.
#include "png_list_view.h"

#include <QPainter>

namespace {

// The empty list's text keeps this far from the list's edges.
constexpr int EmptyTextMargin = 16;

} // namespace

void TPngListView::SetEmptyText(const QString& Text) {
    FEmptyText = Text;
    viewport()->update();
}

void TPngListView::paintEvent(QPaintEvent* Event) {
    QTreeWidget::paintEvent(Event);
    if (topLevelItemCount() > 0 || FEmptyText.isEmpty()) {
        return;
    }
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(EmptyTextMargin, EmptyTextMargin, -EmptyTextMargin,
                                                 -EmptyTextMargin),
                     Qt::AlignCenter | Qt::TextWordWrap, FEmptyText);
}
