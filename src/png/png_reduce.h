#pragma once

// Lossless reductions of a decoded image, in the order a format flows
// through them: what the pixels allow (survey), what the chunks allow
// (constraints), the formats worth a trial (candidates) and their rows
// (pack).

#include "png_candidates.h"
#include "png_constraints.h"
#include "png_pack.h"
#include "png_survey.h"
