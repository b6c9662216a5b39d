#pragma once

// The strong and max efforts for one decoded image.

#include "effort.h"
#include "exception.h"
#include "png_deflate.h"
#include "png_filter_trials.h"
#include "png_image.h"
#include "png_reduce.h"
#include "thread_pool.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The encoding of the strong or max effort did not decode to the pixels of
// the file; the file is left as it was.
class EEffortMismatch : public Exception {
public:
    using Exception::Exception;
};

// Raises EEffortMismatch unless the encoding decodes, with the codec's own
// decoder, to the pixels of the image, alpha included.
void VerifyEncoding(const TPngImage& Image, const std::vector<uint8_t>& Encoding);

struct TEffortSettings {
    // Zopfli's iterations for small images; larger ones get fewer.
    int ZopfliIterationLimit = 15;
};

// The strong and max efforts for one decoded image: every lossless pixel
// format the image and its chunks allow, each filtered in every way and
// deflated fast; the smallest deflated again with libdeflate's strongest
// level and, at max, with Zopfli; the smallest of those written as a file.
// The trials of one image run as tasks on the pool.
class TEffortPipeline {
public:
    enum TOutcome { eoEncoded, eoStopped, eoNotApplicable };

    // The image, the stop flag and the pool outlive the pipeline; a null pool
    // runs the tasks one after another.
    TEffortPipeline(TPngImage& Image, TEffort Effort, const TEffortSettings& Settings,
                    TThreadPool* Pool, const std::atomic<bool>& StopRequested);

    // Not applicable: the image holds something the pipeline cannot keep as
    // it is (an unusual layout, an unknown chunk tied to the interlaced data),
    // or no format fits the size limit of decoded images.
    TOutcome Encode();
    // The whole file, after eoEncoded.
    const std::vector<uint8_t>& Result() const { return FResult; }
    // VerifyEncoding of the result.
    void Verify() const { VerifyEncoding(FImage, FResult); }

private:
    // The filtered rows that deflated smallest so far, ranked by size, then
    // by the order of formats and filters so that the outcome never depends
    // on which task ends first.
    struct TWinner {
        size_t Size = SIZE_MAX;
        size_t Order = SIZE_MAX;
        size_t Format = 0;
        std::vector<uint8_t> Filtered;
    };

    void RunTasks(std::vector<std::function<void()>> Tasks);
    bool Stopped() const { return FStopRequested.load(); }
    void PackFormats(const TPixelReader& Reader);
    void TryFilters();
    void TryFilter(size_t Format, size_t Strategy);
    std::vector<uint8_t> DeflateWinner();
    std::vector<uint8_t> DeflateWinnerWithZopfli();
    std::optional<TDeflateBits> ZopfliPart(size_t Part, size_t PartCount, int Iterations) const;

    TPngImage& FImage;
    const TEffort FEffort;
    const TEffortSettings FSettings;
    TThreadPool* const FPool;
    const std::atomic<bool>& FStopRequested;

    std::vector<TPixelFormat> FFormats;
    std::vector<std::optional<TPackedImage>> FPacked;
    std::mutex FWinnerMutex;
    TWinner FWinner;
    std::vector<uint8_t> FResult;
};
