// Stripping and cleaning a loaded image, and checking the result against the file.
#include "job_savings.h"

#include "effort_pipeline.h"
#include "png_animation.h"
#include "png_clean_alpha.h"
#include "png_pixels.h"
#include "stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// The signature and the header chunk, which every PNG file begins with.
constexpr size_t HeaderEnd = PngSignature.size() + ChunkFramingSize + 13;

// Where the file's image data chunks begin and end: the first IDAT chunk and
// those right after it. Nothing when a chunk's length runs past the file or
// no chunk follows them.
std::optional<std::pair<size_t, size_t>> ImageDataChunks(const std::vector<uint8_t>& File) {
    std::optional<size_t> first;
    size_t at = std::min(File.size(), PngSignature.size());
    while (File.size() - at >= ChunkFramingSize) {
        const uint32_t length = ReadBigEndian32(&File[at]);
        if (length > File.size() - at - ChunkFramingSize)
            return std::nullopt;
        const bool imageData = std::memcmp(&File[at + 4], "IDAT", 4) == 0;
        if (imageData && !first)
            first = at;
        else if (!imageData && first)
            return std::pair(*first, at);
        at += ChunkFramingSize + size_t(length);
    }
    return std::nullopt;
}

} // namespace

bool SavingsApply(const TPngImage& Image) {
    return TPixelReader::For(Image).has_value();
}

void ApplySavings(TPngImage& Image, const TSavings& Savings, TEffort Effort) {
    StripChunks(Image, Savings.Strip);
    // The nine levels filter every row with Sub in the image's format; the
    // efforts try every strategy and every lossless format.
    constexpr TFilterStrategy SubOnly[] = {TFilterStrategy::fsSub};
    const TCleanTrial trial = Effort == TEffort::efStandard ? TCleanTrial{SubOnly, false}
                                                            : TCleanTrial{FilterStrategies, true};
    if (Savings.CleanAlpha)
        CleanTransparentPixels(Image, trial);
}

std::vector<uint8_t> KeepOwnImageData(TPngImage& Image, const std::vector<uint8_t>& File,
                                      TCompressionLevel Level) {
    const std::optional<std::pair<size_t, size_t>> data = ImageDataChunks(File);
    if (!data || File.size() < HeaderEnd)
        return {};
    TMemoryStream head;
    TMemoryStream tail;
    Image.SetCompressionLevel(Level);
    Image.SaveAroundImageData(head, tail);
    std::vector<uint8_t> bytes = head.Bytes();
    if (bytes.size() < HeaderEnd ||
        !std::equal(File.begin(), File.begin() + HeaderEnd, bytes.begin()))
        return {};
    bytes.insert(bytes.end(), File.begin() + std::ptrdiff_t(data->first),
                 File.begin() + std::ptrdiff_t(data->second));
    const std::vector<uint8_t>& after = tail.Bytes();
    bytes.insert(bytes.end(), after.begin(), after.end());
    return bytes;
}

void VerifySavings(const TPngImage& Original, const std::vector<uint8_t>& Encoding,
                   const TSavings& Savings) {
    const std::optional<TAnimation> animation = TAnimation::Read(Original);
    VerifyEncoding(Original, Encoding, animation ? &*animation : nullptr,
                   Savings.CleanAlpha ? TPixelMatch::pmVisible : TPixelMatch::pmEvery);
}
