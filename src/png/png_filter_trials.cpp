// Filters whole packed images by one filter or by a choice made row by row.
#include "png_filter_trials.h"

#include "png_filter.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t FilterCount = 5;
constexpr TFilter AllFilters[FilterCount] = {pfNone, pfSub, pfUp, pfAverage, pfPaeth};

// The filter every row gets under the strategy; nothing when it chooses per row.
std::optional<TFilter> FixedFilter(TFilterStrategy Strategy) {
    switch (Strategy) {
    case TFilterStrategy::fsNone:
        return pfNone;
    case TFilterStrategy::fsSub:
        return pfSub;
    case TFilterStrategy::fsUp:
        return pfUp;
    case TFilterStrategy::fsAverage:
        return pfAverage;
    case TFilterStrategy::fsPaeth:
        return pfPaeth;
    default:
        return std::nullopt;
    }
}

uint64_t AbsoluteSum(const std::vector<uint8_t>& Candidate) {
    uint64_t sum = 0;
    for (size_t j = 1; j < Candidate.size(); ++j)
        sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(Candidate[j])));
    return sum;
}

// The filter whose filtered row, after its filter byte, has the least
// absolute sum; candidates[f] holds the filter byte f and the row filtered by f.
TFilter LeastAbsoluteSum(const std::array<std::vector<uint8_t>, FilterCount>& Candidates) {
    TFilter chosen = pfNone;
    uint64_t least = UINT64_MAX;
    for (TFilter f : AllFilters)
        if (const uint64_t sum = AbsoluteSum(Candidates[f]); sum < least) {
            chosen = f;
            least = sum;
        }
    return chosen;
}

} // namespace

TImageFilter::TImageFilter(const TPackedImage& Image, TFilterStrategy Strategy)
    : fImage(Image), fStrategy(Strategy), fFixed(FixedFilter(Strategy)), fZeros(Image.RowBytes, 0) {
    for (TFilter f : AllFilters) {
        fCandidates[f].assign(size_t{Image.RowBytes} + 1, 0);
        fCandidates[f][0] = f;
    }
    if (Strategy == TFilterStrategy::fsFewestPairs)
        fPairSeen.assign(size_t{1} << 16, 0);
}

TFilter TImageFilter::ChooseFilter() {
    return fStrategy == TFilterStrategy::fsFewestPairs ? FewestPairs()
                                                       : LeastAbsoluteSum(fCandidates);
}

// The pairs counted are those within the filtered bytes, after the filter
// byte; the first of equal filters wins.
TFilter TImageFilter::FewestPairs() {
    TFilter chosen = pfNone;
    size_t fewest = SIZE_MAX;
    for (TFilter f : AllFilters) {
        if (++fPairCount == 0) {
            std::fill(fPairSeen.begin(), fPairSeen.end(), 0);
            fPairCount = 1;
        }
        const std::vector<uint8_t>& candidate = fCandidates[f];
        size_t pairs = 0;
        for (size_t j = 2; j < candidate.size(); ++j) {
            uint32_t& seen = fPairSeen[size_t{candidate[j - 1]} << 8 | candidate[j]];
            pairs += seen != fPairCount ? 1 : 0;
            seen = fPairCount;
        }
        if (pairs < fewest) {
            chosen = f;
            fewest = pairs;
        }
    }
    return chosen;
}

TFilter TImageFilter::AppendRow(std::vector<uint8_t>& Output) {
    const uint32_t n = fImage.RowBytes;
    const uint8_t* cur = fImage.Row(fRow);
    const uint8_t* prev = fRow == 0 ? fZeros.data() : fImage.Row(fRow - 1);
    TFilter chosen = fFixed.value_or(pfNone);
    if (fFixed) {
        FilterRow(chosen, cur, prev, n, fImage.PixelBytes, fCandidates[chosen].data() + 1);
    } else {
        for (TFilter f : AllFilters)
            FilterRow(f, cur, prev, n, fImage.PixelBytes, fCandidates[f].data() + 1);
        chosen = ChooseFilter();
    }
    Output.insert(Output.end(), fCandidates[chosen].begin(), fCandidates[chosen].end());
    ++fRow;
    return chosen;
}

std::vector<uint8_t> FilterImage(const TPackedImage& Image, TFilterStrategy Strategy) {
    std::vector<uint8_t> output;
    output.reserve(size_t{Image.RowBytes + 1} * Image.Height);
    TImageFilter filter(Image, Strategy);
    while (!filter.Done())
        filter.AppendRow(output);
    return output;
}

std::vector<uint8_t> FilterRows(const TPackedImage& Image, const std::vector<TFilter>& Filters,
                                uint32_t First, uint32_t Last) {
    const size_t n = Image.RowBytes;
    std::vector<uint8_t> data((n + 1) * (Last - First));
    const std::vector<uint8_t> zeros(n, 0);
    for (uint32_t r = First; r < Last; ++r) {
        uint8_t* out = data.data() + (r - First) * (n + 1);
        out[0] = Filters[r];
        FilterRow(Filters[r], Image.Row(r), r == 0 ? zeros.data() : Image.Row(r - 1), uint32_t(n),
                  Image.PixelBytes, out + 1);
    }
    return data;
}

// From the last row up, each row is filtered against the row above while
// that is still unfiltered, and moved down by one byte per row before it for
// the filter bytes: the rows become the image data in their own storage.
std::vector<uint8_t> FilterImageInPlace(TPackedImage&& Image, const std::vector<TFilter>& Filters) {
    const size_t n = Image.RowBytes;
    std::vector<uint8_t> data = std::move(Image.Rows);
    data.resize((n + 1) * Image.Height);
    std::vector<uint8_t> row(n);
    const std::vector<uint8_t> zeros(n, 0);
    for (uint32_t r = Image.Height; r-- > 0;) {
        std::copy_n(data.data() + r * n, n, row.data());
        const uint8_t* prev = r == 0 ? zeros.data() : data.data() + (r - 1) * n;
        uint8_t* out = data.data() + r * (n + 1);
        FilterRow(Filters[r], row.data(), prev, uint32_t(n), Image.PixelBytes, out + 1);
        out[0] = Filters[r];
    }
    Image.Height = 0;
    return data;
}
