// Filters whole packed images by one filter or by a choice made row by row.
#include "png_filter_trials.h"

#include "png_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t FilterCount = 5;
constexpr TFilter AllFilters[FilterCount] = {pfNone, pfSub, pfUp, pfAverage, pfPaeth};

// Repeats as deflate finds them: at least MinRepeat and at most MaxRepeat
// bytes long, at most WindowBytes back.
constexpr size_t MinRepeat = 4;
constexpr size_t MaxRepeat = 258;
constexpr uint64_t WindowBytes = 32768;
constexpr unsigned RepeatHashBits = 15;
// The bytes before a candidate row that it is deflated after, unless a row
// is longer.
constexpr size_t ContextBytes = 1024;

uint32_t RepeatHash(const uint8_t* Bytes) {
    const uint32_t word = uint32_t{Bytes[0]} | uint32_t{Bytes[1]} << 8 | uint32_t{Bytes[2]} << 16 |
                          uint32_t{Bytes[3]} << 24;
    return (word * 2654435761u) >> (32 - RepeatHashBits);
}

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

// The filter whose candidate row the measure finds least, the first of equals.
template <typename TMeasure> TFilter LeastBy(TMeasure Measure) {
    TFilter chosen = pfNone;
    uint64_t least = UINT64_MAX;
    for (TFilter f : AllFilters)
        if (const uint64_t measure = Measure(f); measure < least) {
            chosen = f;
            least = measure;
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
    if (Strategy == TFilterStrategy::fsSmallestDeflate)
        fDeflater.emplace(TrialDeflateLevel);
    if (Strategy == TFilterStrategy::fsFewestPairs)
        fPairSeen.assign(size_t{1} << 16, 0);
    if (Strategy == TFilterStrategy::fsFewestLiterals) {
        fLastSeen.assign(size_t{1} << RepeatHashBits, 0);
        fRowSeenCount.assign(size_t{1} << RepeatHashBits, 0);
        fRowSeenAt.assign(size_t{1} << RepeatHashBits, 0);
    }
}

// The candidates hold each filter byte followed by the row filtered by it;
// the measures read the filtered bytes, after the filter byte, but for the
// count of literals, which deflate writes for the filter byte too.
TFilter TImageFilter::ChooseFilter() {
    switch (fStrategy) {
    case TFilterStrategy::fsFewestPairs:
        return LeastBy([this](TFilter F) { return PairCount(fCandidates[F]); });
    case TFilterStrategy::fsFewestLiterals:
        return LeastBy([this](TFilter F) { return LiteralCount(fCandidates[F]); });
    case TFilterStrategy::fsSmallestDeflate:
        return LeastBy([this](TFilter F) { return DeflatedAfterContext(fCandidates[F]); });
    default:
        return LeastBy([this](TFilter F) { return AbsoluteSum(fCandidates[F]); });
    }
}

// The distinct pairs of neighbouring bytes.
size_t TImageFilter::PairCount(const std::vector<uint8_t>& Candidate) {
    if (++fPairCount == 0) {
        std::fill(fPairSeen.begin(), fPairSeen.end(), 0);
        fPairCount = 1;
    }
    size_t pairs = 0;
    for (size_t j = 2; j < Candidate.size(); ++j) {
        uint32_t& seen = fPairSeen[size_t{Candidate[j - 1]} << 8 | Candidate[j]];
        pairs += seen != fPairCount ? 1 : 0;
        seen = fPairCount;
    }
    return pairs;
}

// The bytes of the candidate, its filter byte included, that a greedy
// search finds in no repeat: each place is looked up at the last earlier
// place with the same hash, in the row itself or in the image data before it.
size_t TImageFilter::LiteralCount(const std::vector<uint8_t>& Candidate) {
    if (++fRowCount == 0) {
        std::fill(fRowSeenCount.begin(), fRowSeenCount.end(), 0);
        fRowCount = 1;
    }
    const uint64_t rowStart = fHistoryStart + fHistory.size();
    const size_t n = Candidate.size();
    size_t literals = 0;
    size_t i = 0;
    while (n - i >= MinRepeat) {
        const uint32_t hash = RepeatHash(&Candidate[i]);
        uint64_t from = 0;
        bool seen = true;
        if (fRowSeenCount[hash] == fRowCount)
            from = rowStart + fRowSeenAt[hash];
        else if (fLastSeen[hash] != 0)
            from = fLastSeen[hash] - 1;
        else
            seen = false;
        MarkInRow(Candidate, i);
        // The history holds the whole window, so every place within it is there.
        const size_t length =
            seen && rowStart + i - from <= WindowBytes ? MatchLength(from, i, Candidate) : 0;
        if (length < MinRepeat) {
            ++literals;
            ++i;
            continue;
        }
        for (size_t k = i + 1; k < i + length && n - k >= MinRepeat; ++k)
            MarkInRow(Candidate, k);
        i += length;
    }
    return literals + (n - i);
}

// The history up to the row's start, then the candidate itself, as far as
// the repeat reaches.
size_t TImageFilter::MatchLength(uint64_t From, size_t At,
                                 const std::vector<uint8_t>& Candidate) const {
    const uint64_t rowStart = fHistoryStart + fHistory.size();
    const size_t most = std::min(MaxRepeat, Candidate.size() - At);
    const uint8_t* target = Candidate.data() + At;
    size_t length = 0;
    if (From < rowStart) {
        const uint8_t* source = fHistory.data() + (From - fHistoryStart);
        const auto inHistory = size_t(std::min<uint64_t>(most, rowStart - From));
        while (length < inHistory && source[length] == target[length])
            ++length;
        if (length < inHistory || length == most)
            return length;
    }
    for (auto s = size_t(From + length - rowStart); length < most && Candidate[s] == target[length];
         ++s)
        ++length;
    return length;
}

void TImageFilter::MarkInRow(const std::vector<uint8_t>& Candidate, size_t At) {
    const uint32_t hash = RepeatHash(&Candidate[At]);
    fRowSeenCount[hash] = fRowCount;
    fRowSeenAt[hash] = uint32_t(At);
}

// The chosen row joins the history, whose start is let go beyond the window.
void TImageFilter::RememberRow(const std::vector<uint8_t>& Chosen) {
    const size_t before = fHistory.size();
    fHistory.insert(fHistory.end(), Chosen.begin(), Chosen.end());
    for (size_t p = before >= MinRepeat - 1 ? before - (MinRepeat - 1) : 0;
         fHistory.size() - p >= MinRepeat; ++p)
        fLastSeen[RepeatHash(&fHistory[p])] = fHistoryStart + p + 1;
    if (fHistory.size() > 2 * WindowBytes) {
        const size_t drop = fHistory.size() - WindowBytes;
        fHistory.erase(fHistory.begin(), fHistory.begin() + long(drop));
        fHistoryStart += drop;
    }
}

// The context's bytes deflate the same before every candidate, so the
// whole size ranks the candidates. The candidate goes on the context's end
// for the deflate and off again, so the context is never copied.
size_t TImageFilter::DeflatedAfterContext(const std::vector<uint8_t>& Candidate) {
    const size_t contextSize = fContext.size();
    fContext.insert(fContext.end(), Candidate.begin(), Candidate.end());
    const size_t size = fDeflater->DeflatedSize(fContext.data(), fContext.size());
    fContext.resize(contextSize);
    return size;
}

void TImageFilter::KeepContext(const std::vector<uint8_t>& Chosen) {
    fContext.insert(fContext.end(), Chosen.begin(), Chosen.end());
    const size_t keep = std::max(ContextBytes, Chosen.size());
    if (fContext.size() > keep)
        fContext.erase(fContext.begin(), fContext.end() - long(keep));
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
    if (fStrategy == TFilterStrategy::fsFewestLiterals)
        RememberRow(fCandidates[chosen]);
    if (fStrategy == TFilterStrategy::fsSmallestDeflate)
        KeepContext(fCandidates[chosen]);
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

// From the first row down, each row moves up by one byte per row before it,
// over the filter bytes, and is unfiltered against the row above, already
// restored there.
TPackedImage UnfilterImageInPlace(std::vector<uint8_t>&& Data, uint32_t RowBytes,
                                  uint32_t PixelBytes) {
    const size_t n = RowBytes;
    TPackedImage image;
    image.RowBytes = RowBytes;
    image.PixelBytes = PixelBytes;
    image.Height = uint32_t(Data.size() / (n + 1));
    const std::vector<uint8_t> zeros(n, 0);
    for (uint32_t r = 0; r < image.Height; ++r) {
        const uint8_t filter = Data[r * (n + 1)];
        uint8_t* row = Data.data() + r * n;
        std::memmove(row, Data.data() + r * (n + 1) + 1, n);
        UnfilterRow(filter, row, r == 0 ? zeros.data() : row - n, RowBytes, PixelBytes);
    }
    Data.resize(n * image.Height);
    image.Rows = std::move(Data);
    return image;
}
