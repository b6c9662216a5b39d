// Filters whole packed images by one filter or by a choice made row by row.
#include "png_filter_trials.h"

#include "png_deflate.h"
#include "png_filter.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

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

// Chooses the filter of each row from the five filtered versions of it.
class TRowChooser {
public:
    explicit TRowChooser(TFilterStrategy Strategy) : fStrategy(Strategy) {}
    // candidates[f] holds the filter byte f and the row filtered by f; the
    // output so far ends with the rows above.
    TFilter Choose(const std::array<std::vector<uint8_t>, FilterCount>& Candidates,
                   const std::vector<uint8_t>& Output) {
        TFilter chosen = pfNone;
        uint64_t least = 0;
        for (TFilter f : AllFilters) {
            const uint64_t score = Score(Candidates[f], Output);
            if (f == pfNone || score < least) {
                chosen = f;
                least = score;
            }
        }
        return chosen;
    }

private:
    uint64_t Score(const std::vector<uint8_t>& Candidate, const std::vector<uint8_t>& Output) {
        if (fStrategy == TFilterStrategy::fsMinimumSum)
            return AbsoluteSum(Candidate.data() + 1, uint32_t(Candidate.size() - 1));
        // The rows above as the window the row is deflated after; their own
        // bytes add the same to every candidate.
        const size_t context = std::min(Output.size(), std::max(ContextBytes, Candidate.size()));
        fWindow.assign(Output.end() - long(context), Output.end());
        fWindow.insert(fWindow.end(), Candidate.begin(), Candidate.end());
        return fDeflater.DeflatedSize(fWindow.data(), fWindow.size());
    }

    static constexpr size_t ContextBytes = 1024;
    TFilterStrategy fStrategy;
    TLibdeflate fDeflater{1};
    std::vector<uint8_t> fWindow;
};

} // namespace

std::vector<uint8_t> FilterImage(const TPackedImage& Image, TFilterStrategy Strategy) {
    const uint32_t n = Image.RowBytes;
    std::vector<uint8_t> output;
    output.reserve(size_t{n + 1} * Image.Height);
    const std::vector<uint8_t> zeros(n, 0);
    const std::optional<TFilter> fixed = FixedFilter(Strategy);
    std::array<std::vector<uint8_t>, FilterCount> candidates;
    for (TFilter f : AllFilters) {
        candidates[f].assign(n + 1, 0);
        candidates[f][0] = f;
    }
    std::optional<TRowChooser> chooser;
    if (!fixed)
        chooser.emplace(Strategy);
    for (uint32_t row = 0; row < Image.Height; ++row) {
        const uint8_t* cur = Image.Row(row);
        const uint8_t* prev = row == 0 ? zeros.data() : Image.Row(row - 1);
        TFilter chosen = fixed.value_or(pfNone);
        if (fixed) {
            FilterRow(chosen, cur, prev, n, Image.PixelBytes, candidates[chosen].data() + 1);
        } else {
            for (TFilter f : AllFilters)
                FilterRow(f, cur, prev, n, Image.PixelBytes, candidates[f].data() + 1);
            chosen = chooser->Choose(candidates, output);
        }
        output.insert(output.end(), candidates[chosen].begin(), candidates[chosen].end());
    }
    return output;
}
