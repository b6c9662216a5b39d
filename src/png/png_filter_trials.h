#pragma once

// Row filters of packed images: each of the five filters on every row, and
// an adaptive choice made row by row.

#include "png_filter.h"
#include "png_reduce.h"

#include <array>
#include <cstdint>
#include <optional>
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
};

// The slowest first, so that it starts before the others.
constexpr std::array<TFilterStrategy, 6> FilterStrategies = {
    TFilterStrategy::fsMinimumSum, TFilterStrategy::fsNone,    TFilterStrategy::fsSub,
    TFilterStrategy::fsUp,         TFilterStrategy::fsAverage, TFilterStrategy::fsPaeth};

// Filters the rows of a packed image one after another, so that the image
// data can be taken in parts.
class TImageFilter {
public:
    TImageFilter(const TPackedImage& Image, TFilterStrategy Strategy);

    bool Done() const { return fRow == fImage.Height; }
    // Appends the filter byte and the filtered bytes of the next row; returns
    // the filter.
    TFilter AppendRow(std::vector<uint8_t>& Output);

private:
    const TPackedImage& fImage;
    const std::optional<TFilter> fFixed;
    const std::vector<uint8_t> fZeros;
    std::array<std::vector<uint8_t>, 5> fCandidates;
    uint32_t fRow = 0;
};

// The image data before deflating: a filter byte and the filtered row for
// every row.
std::vector<uint8_t> FilterImage(const TPackedImage& Image, TFilterStrategy Strategy);
// The image data of rows First to Last, excluded, with the given filter on
// each row of the image.
std::vector<uint8_t> FilterRows(const TPackedImage& Image, const std::vector<TFilter>& Filters,
                                uint32_t First, uint32_t Last);
// The image data with the given filter on each row, made in the storage of
// the packed rows, which the image gives up.
std::vector<uint8_t> FilterImageInPlace(TPackedImage&& Image, const std::vector<TFilter>& Filters);
