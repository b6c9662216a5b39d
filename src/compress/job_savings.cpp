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
    // The nine levels filter every row with Sub in the image's format; the
    // efforts try every strategy and every lossless format.
    constexpr TFilterStrategy SubOnly[] = {TFilterStrategy::fsSub};
    const TCleanTrial trial = Effort == TEffort::efStandard ? TCleanTrial{SubOnly, false}
                                                            : TCleanTrial{FilterStrategies, true};
    if (Savings.CleanAlpha)
        CleanTransparentPixels(Image, trial);
}

void VerifySavings(const TPngImage& Original, const std::vector<uint8_t>& Encoding,
                   const TSavings& Savings) {
    const std::optional<TAnimation> animation = TAnimation::Read(Original);
    VerifyEncoding(Original, Encoding, animation ? &*animation : nullptr,
                   Savings.CleanAlpha ? TPixelMatch::pmVisible : TPixelMatch::pmEvery);
}
