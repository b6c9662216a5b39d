#pragma once

// Running the strong and max efforts on PNG bytes and checking what they
// write against libpng, for the effort tests.

#include "effort_pipeline.h"
#include "test_support.h"

#include <string>
#include <vector>

// What a pipeline made of a file: its outcome and, when encoded, the new file.
struct TEffortRun {
    TEffortPipeline::TOutcome Outcome = TEffortPipeline::eoNotApplicable;
    TBytes Output;
};

// The settings the effort tests run with: one Zopfli iteration.
TEffortSettings TestEffortSettings();

// Runs the effort on the shared pool, and verifies the result with the
// codec's own decoder (raising EEffortMismatch).
TEffortRun RunEffort(const TBytes& File, TEffort Effort,
                     const TEffortSettings& Settings = TestEffortSettings());

// Warnings libpng gives while reading the whole file, end chunks included.
std::vector<std::string> LibpngWarnings(const TBytes& File);

// Problems of the output against its input, empty when there are none:
// libpng's RGBA16 pixels differ, or libpng warns about the output where it
// did not about the input.
std::string RoundTripProblems(const TBytes& Input, const TBytes& Output);

// A non-interlaced PNG of samples in PNG order (channels as the colour type
// orders them, one value a sample), with the chunks between IHDR and IDAT,
// its rows unfiltered and deflated at the zlib level (0 stores them).
TBytes PngOf(uint32_t Width, uint32_t Height, uint8_t BitDepth, uint8_t ColorType,
             const std::vector<uint16_t>& Samples, const std::vector<TRawChunk>& Chunks = {},
             int Level = 6);
