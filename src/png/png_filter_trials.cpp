// Filters whole packed images by one filter or by a choice made row by row.
#include "png_filter_trials.h"

#include "png_deflate.h"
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

uint64_t AbsoluteSum(const uint8_t* Bytes, uint32_t N) {
    uint64_t sum = 0;
    for (uint32_t j = 0; j < N; ++j)
        sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(Bytes[j])));
    return sum;
}

} // namespace

// Chooses the filter of each row from the five filtered versions of it.
class TRowChooser {
public:
    explicit TRowChooser(TFilterStrategy Strategy) : fStrategy(Strategy) {}
    // candidates[f] holds the filter byte f and the row filtered by f.
    TFilter Choose(const std::array<std::vector<uint8_t>, FilterCount>& Candidates) {
        TFilter chosen = pfNone;
        uint64_t least = 0;
        for (TFilter f : AllFilters) {
            const uint64_t score = Score(Candidates[f]);
            if (f == pfNone || score < least) {
                chosen = f;
                least = score;
            }
        }
        KeepContext(Candidates[chosen]);
        return chosen;
    }

private:
    uint64_t Score(const std::vector<uint8_t>& Candidate) {
        if (fStrategy == TFilterStrategy::fsMinimumSum)
            return AbsoluteSum(Candidate.data() + 1, uint32_t(Candidate.size() - 1));
        // The rows above as the window the row is deflated after; their own
        // bytes add the same to every candidate.
        fWindow.assign(fContext.begin(), fContext.end());
        fWindow.insert(fWindow.end(), Candidate.begin(), Candidate.end());
        return fDeflater.DeflatedSize(fWindow.data(), fWindow.size());
    }
    // The last bytes of the output, as many as a row or the context holds,
    // so that the output itself may go in parts.
    void KeepContext(const std::vector<uint8_t>& Chosen) {
        if (fStrategy != TFilterStrategy::fsSmallestDeflate)
            return;
        fContext.insert(fContext.end(), Chosen.begin(), Chosen.end());
        const size_t keep = std::max(ContextBytes, Chosen.size());
        if (fContext.size() > keep)
            fContext.erase(fContext.begin(), fContext.end() - long(keep));
    }

    static constexpr size_t ContextBytes = 1024;
    TFilterStrategy fStrategy;
    TLibdeflate fDeflater{1};
    std::vector<uint8_t> fWindow;
    std::vector<uint8_t> fContext;
};

TImageFilter::TImageFilter(const TPackedImage& Image, TFilterStrategy Strategy)
    : fImage(Image), fFixed(FixedFilter(Strategy)), fZeros(Image.RowBytes, 0) {
    for (TFilter f : AllFilters) {
        fCandidates[f].assign(size_t{Image.RowBytes} + 1, 0);
        fCandidates[f][0] = f;
    }
    if (!fFixed)
        fChooser = std::make_unique<TRowChooser>(Strategy);
}

TImageFilter::~TImageFilter() = default;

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
        chosen = fChooser->Choose(fCandidates);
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
