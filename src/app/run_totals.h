#pragma once

// What the work list's finished rows add up to, and how a row's saving is
// drawn beside its status.

#include "compress_run.h"
#include "effort.h"

#include <QStyledItemDelegate>

#include <array>

constexpr int EffortCount = static_cast<int>(TEffort::efMax) + 1;

// What the list's finished rows add up to; the bytes before are the files'
// sizes when they were added.
struct TListTotals : TRunTotals {
    // Done and skipped rows by the effort they were compressed at.
    std::array<int, EffortCount> AtEffort{};
};

// Draws a done row's saving in per cent after its status; the status text
// itself stays as the run set it.
class TStatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;
};

// "1 h 05 min", "3 min 20 s", "45 s": whole seconds, rounded up.
QString DurationText(double Seconds);
