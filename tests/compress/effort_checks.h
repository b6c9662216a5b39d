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
    Bytes Output;
};

// Runs the effort on the shared pool with one Zopfli iteration, and verifies
// the result with the codec's own decoder (raising EEffortMismatch).
TEffortRun RunEffort(const Bytes& file, TEffort effort);

// Warnings libpng gives while reading the whole file, end chunks included.
std::vector<std::string> LibpngWarnings(const Bytes& file);

// Problems of the output against its input, empty when there are none:
// libpng's RGBA16 pixels differ, or libpng warns about the output where it
// did not about the input.
std::string RoundTripProblems(const Bytes& input, const Bytes& output);

// A non-interlaced PNG of samples in PNG order (channels as the colour type
// orders them, one value a sample), with the chunks between IHDR and IDAT,
// its rows unfiltered and deflated at the zlib level (0 stores them).
Bytes PngOf(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
            const std::vector<uint16_t>& samples, const std::vector<RawChunk>& chunks = {},
            int level = 6);
