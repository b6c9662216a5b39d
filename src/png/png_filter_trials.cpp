#include "png_filter_trials.h"

#include "png_deflate.h"
#include "png_idat.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

constexpr int FilterCount = 5;

// Filters a row of n bytes; prev is the unfiltered row above, zeros for the first.
void FilterRow(int type, const uint8_t* cur, const uint8_t* prev, uint32_t n, uint32_t distance,
               uint8_t* out) {
    const uint32_t d = std::min(distance, n);
    switch (type) {
    case pfSub:
        std::copy_n(cur, d, out);
        for (uint32_t j = d; j < n; ++j)
            out[j] = static_cast<uint8_t>(cur[j] - cur[j - d]);
        break;
    case pfUp:
        for (uint32_t j = 0; j < n; ++j)
            out[j] = static_cast<uint8_t>(cur[j] - prev[j]);
        break;
    case pfAverage:
        for (uint32_t j = 0; j < d; ++j)
            out[j] = static_cast<uint8_t>(cur[j] - (prev[j] >> 1));
        for (uint32_t j = d; j < n; ++j)
            out[j] = static_cast<uint8_t>(cur[j] - ((cur[j - d] + prev[j]) >> 1));
        break;
    case pfPaeth:
        for (uint32_t j = 0; j < d; ++j)
            out[j] = static_cast<uint8_t>(cur[j] - prev[j]);
        for (uint32_t j = d; j < n; ++j)
            out[j] =
                static_cast<uint8_t>(cur[j] - PaethPredictor(cur[j - d], prev[j], prev[j - d]));
        break;
    default:
        std::copy_n(cur, n, out);
        break;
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
    int Choose(const std::array<std::vector<uint8_t>, FilterCount>& candidates,
               const std::vector<uint8_t>& output) {
        int chosen = 0;
        uint64_t least = 0;
        for (int f = 0; f < FilterCount; ++f) {
            const uint64_t score = Score(candidates[size_t(f)], output);
            if (f == 0 || score < least) {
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
    const bool adaptive =
        strategy == TFilterStrategy::fsMinimumSum || strategy == TFilterStrategy::fsSmallestDeflate;
    std::array<std::vector<uint8_t>, FilterCount> candidates;
    for (int f = 0; f < FilterCount; ++f) {
        candidates[size_t(f)].assign(n + 1, 0);
        candidates[size_t(f)][0] = static_cast<uint8_t>(f);
    }
    std::optional<TRowChooser> chooser;
    if (adaptive)
        chooser.emplace(strategy);
    for (uint32_t row = 0; row < image.Height; ++row) {
        const uint8_t* cur = image.Row(row);
        const uint8_t* prev = row == 0 ? zeros.data() : image.Row(row - 1);
        int chosen = static_cast<int>(strategy);
        if (adaptive) {
            for (int f = 0; f < FilterCount; ++f)
                FilterRow(f, cur, prev, n, image.PixelBytes, candidates[size_t(f)].data() + 1);
            chosen = chooser->Choose(candidates, output);
        } else {
            FilterRow(chosen, cur, prev, n, image.PixelBytes,
                      candidates[size_t(chosen)].data() + 1);
        }
        output.insert(output.end(), candidates[size_t(chosen)].begin(),
                      candidates[size_t(chosen)].end());
    }
    return output;
}
