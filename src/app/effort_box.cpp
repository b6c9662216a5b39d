// The effort box's items and their texts.
#include "effort_box.h"

#include "frmTovuBase.h"
#include "work_list.h"

#include <QComboBox>

#include <algorithm>
#include <iterator>

namespace {

// The efforts in the order of the effort box's items, with their text keys.
struct TEffortChoice {
    // An item's place in this table is its index in the box, so a reordered table must be matched
    // by reordered box items.
    TEffort Effort;
    const char* Key;
};
constexpr TEffortChoice EffortChoices[] = {{TEffort::efStandard, "EffortStandard"},
                                           {TEffort::efStrong, "EffortStrong"},
                                           {TEffort::efMax, "EffortMax"}};

} // namespace

TEffort EffortAt(int Index) {
    // An index outside the table is pulled to its nearest end: -1, which a combo box reports when
    // nothing is chosen, becomes 0 and gives efStandard, while 5 becomes 2 and gives efMax.
    return EffortChoices[std::clamp(Index, 0, static_cast<int>(std::size(EffortChoices)) - 1)]
        .Effort;
}

int EffortIndex(TEffort Effort) {
    const auto* found =
        std::find_if(std::begin(EffortChoices), std::end(EffortChoices),
                     [Effort](const TEffortChoice& Choice) { return Choice.Effort == Effort; });
    // An effort without an entry gives 0, the same item that EffortAt falls back to.
    return found == std::end(EffortChoices) ? 0 : static_cast<int>(found - EffortChoices);
}

void TranslateEffortBox(QComboBox* Box, const TTovuFormServices& Texts) {
    // The box's own count drives the loop and the table is read unchecked, so the box may hold no
    // more items than the table.
    for (int index = 0; index < Box->count(); ++index) {
        Box->setItemText(index,
                         Texts.TranslateText(EffortChoices[index].Key, Box->itemText(index)));
    }
    Box->setToolTip(WrappedTip(Texts.TranslateText("EffortComboBox.Hint", Box->toolTip())));
}
