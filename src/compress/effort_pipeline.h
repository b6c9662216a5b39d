#pragma once

// The strong and max efforts for one decoded image.

#include "effort.h"
#include "exception.h"
#include "png_animation.h"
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
// decoder, to the pixels of the image, alpha included, as far as Match asks,
// and, given the image's animation, to the same frames.
void VerifyEncoding(const TPngImage& Image, const std::vector<uint8_t>& Encoding,
                    const TAnimation* Animation = nullptr,
                    TPixelMatch Match = TPixelMatch::pmEvery);

struct TEffortSettings {
    // Zopfli's iterations for small images; larger ones get fewer.
    int ZopfliIterationLimit = 15;
    // An image's contenders whose copies of the image data together take no
    // more than this, as a full-screen screenshot's two do, are deflated side
    // by side; larger images keep to one copy, deflated in turn, so that
    // memory stays within a few times the decoded image and many jobs at
    // once hold little more than one copy each.
    size_t SideBySideBytes = size_t{16} << 20;
};

// The strong and max efforts for one decoded image: every lossless pixel
// format the image and its chunks allow, each filtered in every way and
// deflated fast; on noisy data the best few of the smallest format ranked
// again deeper, elsewhere the filters chosen row by row for the smallest
// deflate weighed against them; the contenders left deflated with libdeflate
// and the smallest of them, at max also deflated with Zopfli, written as a
// file.
// The frames of an animation go through the same steps beside the image,
// all in one format. The trials run as tasks on the pool.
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
    std::vector<uint8_t> TakeResult() { return std::move(FResult); }
    // The animation whose frames were encoded beside the image, if any.
    const TAnimation* Animation() const { return FAnimation ? &*FAnimation : nullptr; }
    // VerifyEncoding of the result.
    void Verify() const { VerifyEncoding(FImage, FResult, Animation()); }

private:
    // One trial of one image in one format: the row filters of a strategy
    // and the size their image data deflated to at the trial level.
    struct TTrial {
        size_t Size = SIZE_MAX;
        size_t Strategy = SIZE_MAX;
        std::vector<TFilter> RowFilters;
        // The size the finalists are ranked by.
        size_t Ranked = SIZE_MAX;
    };
    // Of one image in one format, the trials that deflated smallest and the
    // unfiltered one, the best first, ranked by size, then by the order of
    // the strategies so that the outcome never depends on which task ends
    // first.
    using TFinalists = std::vector<TTrial>;
    static bool Precedes(const TTrial& A, const TTrial& B);
    // The trial level ranks candidates close in size wrongly often enough
    // that the best half are ranked again at a deeper level: on photographs
    // the choice of the strongest level comes fourth at the trial level.
    static constexpr size_t FinalistCount = 4;
    // The strategy number of the choice made row by row for the smallest
    // deflate, after those of the trials.
    static constexpr size_t SmallestDeflateChoice = FilterStrategies.size();
    // Image data whose best trial is smaller than this fraction of it holds
    // many repeats.
    static constexpr size_t NoisyFraction = 5;
    // Other image data is ranked on this many bands of rows spread over the
    // image, each a sixty-fourth of its rows, at the strongest level.
    static constexpr uint32_t SampleBands = 8;
    // Noisy image data up to this size also deflates the rows filtered row
    // by row for the smallest deflate, whole, beside the band ranking's
    // choice, and both at the strongest level: bands of a short image are a
    // few rows each, cut off from the rows before them that the choice
    // weighs, and deflates of so little data take a fraction of a second.
    // Larger noisy data, photographs, gained next to nothing from either for
    // far more time.
    static constexpr size_t ShortNoisyBytes = size_t{1} << 20;
    // Image data up to this size is ranked whole at the strongest level:
    // bands of a small image are too few rows to rank its finalists.
    static constexpr size_t WholeSampleBytes = size_t{16} << 10;
    // Image data up to WholeTrialBytes is deflated whole in a trial and in
    // the ranking, larger image data in parts of TrialPartBytes.
    static constexpr size_t WholeTrialBytes = size_t{16} << 20;
    static constexpr size_t TrialPartBytes = size_t{4} << 20;

    void RunTasks(std::vector<std::function<void()>> Tasks);
    bool Stopped() const { return FStopRequested.load(); }
    bool ReadImages(const TPixelReader& Reader);
    void PackFormats();
    void TryFilters();
    void TryFilter(size_t Format, size_t Image, size_t Strategy);
    std::optional<size_t> SmallestFormat();
    void ChooseContenders(size_t Format);
    static size_t ImageDataBytes(const TPackedImage& Image);
    static void KeepBest(TFinalists& Finalists, size_t Count);
    static bool Unfiltered(const TTrial& Trial);
    static size_t PartBytes(const TPackedImage& Image);
    void AddSmallestDeflateChoice(TFinalists& Finalists, TPackedImage& Image);
    static void KeepRankedWinner(TFinalists& Finalists, std::vector<TFilter> NoisyChoice);
    std::vector<TFilter> RowFilters(const TPackedImage& Image, TFilterStrategy Strategy) const;
    static size_t JudgedSize(TPackedImage& Image, const std::vector<TFilter>& Filters);
    static size_t SampledSize(const TPackedImage& Image, const std::vector<TFilter>& Filters);
    // The winning contender's zlib stream and, at max, its image data.
    struct TDeflated {
        std::vector<uint8_t> Data;
        std::vector<uint8_t> Stream;
    };
    std::vector<std::vector<uint8_t>> DeflateWinners(size_t Format);
    TDeflated DeflateContenders(size_t Format, size_t Image);
    TDeflated DeflateSideBySide(const TFinalists& Contenders, const TPackedImage& Packed,
                                int Level);
    TDeflated DeflateInTurn(const TFinalists& Contenders, TPackedImage Packed, int Level);
    std::vector<uint8_t> DeflateWithZopfli(const std::vector<uint8_t>& Data,
                                           std::vector<uint8_t> Strongest);
    std::optional<TDeflateBits> ZopfliPart(const std::vector<uint8_t>& Data, size_t Part,
                                           size_t PartCount, int Iterations) const;

    TPngImage& FImage;
    const TEffort FEffort;
    const TEffortSettings FSettings;
    TThreadPool* const FPool;
    const std::atomic<bool>& FStopRequested;

    // The animation whose frames are encoded beside the image, and the
    // pixels of the image and then of each frame.
    std::optional<TAnimation> FAnimation;
    std::vector<TPixelReader> FReaders;
    std::vector<TPixelFormat> FFormats;
    // By format, then by image.
    std::vector<std::vector<std::optional<TPackedImage>>> FPacked;
    std::mutex FFinalistMutex;
    std::vector<std::vector<TFinalists>> FFinalists;
    // By image, the level its contenders are deflated at: the strongest,
    // which shortens data with many repeats by a few per cent more than the
    // final level, but on large noisy data, where the two end alike.
    std::vector<int> FFinalLevels;
    std::vector<uint8_t> FResult;
};
