#pragma once

// The work list's control: a report-style tree widget that says what to do
// while it holds no row.

#include <QTreeWidget>

class TPngListView : public QTreeWidget {
    Q_OBJECT

public:
    using QTreeWidget::QTreeWidget;

    // Drawn in the middle of the empty list, wrapped to its width, inside a
    // focus mark while the list has the keyboard focus.
    const QString& EmptyText() const { return FEmptyText; }
    void SetEmptyText(const QString& Text);
    // The "#" column keeps Minimum until the largest row number, in the
    // user's format and with the item's text margins, needs more.
    void FitNumberColumn(int Minimum);

protected:
    void paintEvent(QPaintEvent* Event) override;
    // The empty list's focus mark follows the focus.
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    QString FEmptyText;
};
