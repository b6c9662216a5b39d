#pragma once

// The work list's control: a report-style tree widget that says what to do
// while it holds no row.

#include <QTreeWidget>

class TPngListView : public QTreeWidget {
    Q_OBJECT

public:
    using QTreeWidget::QTreeWidget;

    // Drawn in the middle of the empty list, wrapped to its width.
    const QString& EmptyText() const { return FEmptyText; }
    void SetEmptyText(const QString& Text);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FEmptyText;
};
