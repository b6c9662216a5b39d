#pragma once

// The lossless pixel formats an image may be written in.

#include "png_constraints.h"
#include "png_survey.h"

#include <vector>

// The formats worth a trial, fewest bytes per pixel first; each keeps every
// pixel and lets the chunks be converted.
std::vector<TPixelFormat> CandidateFormats(const TPixelReader& Reader, const TImageSurvey& Survey,
                                           const TChunkConstraints& Constraints);
