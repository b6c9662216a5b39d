#pragma once

// Row filters of packed images: each of the five filters on every row, and
// adaptive choices made row by row.

#include "png_deflate.h"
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
    // Per row the filter whose bytes hold the fewest distinct pairs of
    // neighbouring bytes: drawn pictures then repeat the same few sequences,
    // which deflate finds as matches.
    fsFewestPairs,
    // Per row the filter whose bytes leave the fewest bytes outside repeats
    // of four or more bytes seen within deflate's window: diagrams then
    // repeat what earlier rows already hold.
    fsFewestLiterals,
    // Per row the filter whose bytes deflate smallest at the trial level
    // after the rows chosen before it. Not among the trials: ranked by its
    // own measure, it would always come first there.
    fsSmallestDeflate,
};

// The slowest first, so that they start before the others.
constexpr std::array<TFilterStrategy, 8> FilterStrategies = {TFilterStrategy::fsFewestLiterals,
                                                             TFilterStrategy::fsFewestPairs,
                                                             TFilterStrategy::fsMinimumSum,
                                                             TFilterStrategy::fsNone,
                                                             TFilterStrategy::fsSub,
                                                             TFilterStrategy::fsUp,
                                                             TFilterStrategy::fsAverage,
                                                             TFilterStrategy::fsPaeth};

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
    // The per-row choice of the strategy.
    TFilter ChooseFilter();
    size_t PairCount(const std::vector<uint8_t>& Candidate);
    size_t LiteralCount(const std::vector<uint8_t>& Candidate);
    size_t MatchLength(uint64_t From, size_t At, const std::vector<uint8_t>& Candidate) const;
    void MarkInRow(const std::vector<uint8_t>& Candidate, size_t At);
    void RememberRow(const std::vector<uint8_t>& Chosen);
    size_t DeflatedAfterContext(const std::vector<uint8_t>& Candidate);
    void KeepContext(const std::vector<uint8_t>& Chosen);

    const TPackedImage& fImage;
    const TFilterStrategy fStrategy;
    const std::optional<TFilter> fFixed;
    const std::vector<uint8_t> fZeros;
    std::array<std::vector<uint8_t>, 5> fCandidates;
    uint32_t fRow = 0;
    // For each pair of bytes the count of the candidate it was last seen
    // in, so that no table is cleared between candidates.
    std::vector<uint32_t> fPairSeen;
    uint32_t fPairCount = 0;
    // The image data chosen so far, from fHistoryStart on, and for each hash
    // of four bytes the position after the last place they stood there.
    std::vector<uint8_t> fHistory;
    uint64_t fHistoryStart = 0;
    std::vector<uint64_t> fLastSeen;
    // The same within the candidate row, for the count of the candidate
    // whose number each entry carries.
    std::vector<uint32_t> fRowSeenCount;
    std::vector<uint32_t> fRowSeenAt;
    uint32_t fRowCount = 0;
    // The last bytes chosen, a row or a context's worth, which each
    // candidate is deflated after.
    std::optional<TLibdeflate> fDeflater;
    std::vector<uint8_t> fContext;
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
// The packed rows again, each row's filter undone, made in the storage of the
// image data, which it gives up: FilterImageInPlace reversed.
TPackedImage UnfilterImageInPlace(std::vector<uint8_t>&& Data, uint32_t RowBytes,
                                  uint32_t PixelBytes);
