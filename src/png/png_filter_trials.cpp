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
std::optional<TFilter> FixedFilter(TFilterStrategy strategy) {
    switch (strategy) {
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

uint64_t AbsoluteSum(const uint8_t* bytes, uint32_t n) {
    uint64_t sum = 0;
    for (uint32_t j = 0; j < n; ++j)
        sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(bytes[j])));
    return sum;
}

// Chooses the filter of each row from the five filtered versions of it.
class TRowChooser {
public:
    explicit TRowChooser(TFilterStrategy strategy) : fStrategy(strategy) {}
    // candidates[f] holds the filter byte f and the row filtered by f; the
    // output so far ends with the rows above.
    TFilter Choose(const std::array<std::vector<uint8_t>, FilterCount>& candidates,
                   const std::vector<uint8_t>& output) {
        TFilter chosen = pfNone;
        uint64_t least = 0;
        for (TFilter f : AllFilters) {
            const uint64_t score = Score(candidates[f], output);
            if (f == pfNone || score < least) {
                chosen = f;
                least = score;
            }
        }
        return chosen;
    }

private:
    uint64_t Score(const std::vector<uint8_t>& candidate, const std::vector<uint8_t>& output) {
        if (fStrategy == TFilterStrategy::fsMinimumSum)
            return AbsoluteSum(candidate.data() + 1, uint32_t(candidate.size() - 1));
        // The rows above as the window the row is deflated after; their own
        // bytes add the same to every candidate.
        const size_t context = std::min(output.size(), std::max(ContextBytes, candidate.size()));
        fWindow.assign(output.end() - long(context), output.end());
        fWindow.insert(fWindow.end(), candidate.begin(), candidate.end());
        return fDeflater.DeflatedSize(fWindow.data(), fWindow.size());
    }

    static constexpr size_t ContextBytes = 1024;
    TFilterStrategy fStrategy;
    TLibdeflate fDeflater{1};
    std::vector<uint8_t> fWindow;
};

} // namespace

std::vector<uint8_t> FilterImage(const TPackedImage& image, TFilterStrategy strategy) {
    const uint32_t n = image.RowBytes;
    std::vector<uint8_t> output;
    output.reserve(size_t{n + 1} * image.Height);
    const std::vector<uint8_t> zeros(n, 0);
    const std::optional<TFilter> fixed = FixedFilter(strategy);
    std::array<std::vector<uint8_t>, FilterCount> candidates;
    for (TFilter f : AllFilters) {
        candidates[f].assign(n + 1, 0);
        candidates[f][0] = f;
    }
    std::optional<TRowChooser> chooser;
    if (!fixed)
        chooser.emplace(strategy);
    for (uint32_t row = 0; row < image.Height; ++row) {
        const uint8_t* cur = image.Row(row);
        const uint8_t* prev = row == 0 ? zeros.data() : image.Row(row - 1);
        TFilter chosen = fixed.value_or(pfNone);
        if (fixed) {
            FilterRow(chosen, cur, prev, n, image.PixelBytes, candidates[chosen].data() + 1);
        } else {
            for (TFilter f : AllFilters)
                FilterRow(f, cur, prev, n, image.PixelBytes, candidates[f].data() + 1);
            chosen = chooser->Choose(candidates, output);
        }
        output.insert(output.end(), candidates[chosen].begin(), candidates[chosen].end());
    }
    return output;
}
