#pragma once

// The effort box's items: which effort each stands for, and their texts.

#include "effort.h"

class QComboBox;
class TTovuFormServices;

// The effort of the box's item at Index; the first one's when none is chosen.
TEffort EffortAt(int Index);
// The index of the box's item for Effort.
int EffortIndex(TEffort Effort);
// The items' texts and the box's hint from the window's language section.
void TranslateEffortBox(QComboBox* Box, const TTovuFormServices& Texts);
