// Stripping and cleaning a loaded image, and checking the result against the file.
#include "job_savings.h"

#include "effort_pipeline.h"
#include "png_animation.h"
#include "png_clean_alpha.h"
#include "png_pixels.h"

bool SavingsApply(const TPngImage& Image) {
    return TPixelReader::For(Image).has_value();
}

void ApplySavings(TPngImage& Image, const TSavings& Savings, TEffort Effort) {
    StripChunks(Image, Savings.Strip);
    // The nine levels filter every row with Sub; the efforts try every
    // strategy.
    constexpr TFilterStrategy SubOnly[] = {TFilterStrategy::fsSub};
    if (Savings.CleanAlpha)
        CleanTransparentPixels(Image, Effort == TEffort::efStandard
                                          ? std::span<const TFilterStrategy>(SubOnly)
                                          : std::span<const TFilterStrategy>(FilterStrategies));
}

void VerifySavings(const TPngImage& Original, const std::vector<uint8_t>& Encoding,
                   const TSavings& Savings) {
    const std::optional<TAnimation> animation = TAnimation::Read(Original);
    VerifyEncoding(Original, Encoding, animation ? &*animation : nullptr,
                   Savings.CleanAlpha ? TPixelMatch::pmVisible : TPixelMatch::pmEvery);
}
