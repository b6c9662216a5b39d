#pragma once

// Row filters of packed images: each of the five filters on every row, and
// two adaptive choices made row by row.

#include "png_reduce.h"

#include <array>
#include <cstdint>
#include <vector>

enum class TFilterStrategy : uint8_t {
    fsNone,
    fsSub,
    fsUp,
    fsAverage,
    fsPaeth,
    // Per row the filter whose bytes, read as signed, have the least sum of
    // absolute values.
    fsMinimumSum,
    // Per row the filter whose bytes deflate smallest after the rows before.
    fsSmallestDeflate,
};

// The slowest first, so that it starts before the others.
constexpr std::array<TFilterStrategy, 7> FilterStrategies = {TFilterStrategy::fsSmallestDeflate,
                                                             TFilterStrategy::fsMinimumSum,
                                                             TFilterStrategy::fsNone,
                                                             TFilterStrategy::fsSub,
                                                             TFilterStrategy::fsUp,
                                                             TFilterStrategy::fsAverage,
                                                             TFilterStrategy::fsPaeth};

// The image data before deflating: a filter byte and the filtered row for
// every row.
std::vector<uint8_t> FilterImage(const TPackedImage& Image, TFilterStrategy Strategy);
