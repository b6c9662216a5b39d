// The strong and max efforts: formats, filter trials and deflates of one image.
#include "effort_pipeline.h"

#include "child_work.h"
#include "png_deflate.h"
#include "png_rewrite.h"

#include <algorithm>
#include <cstring>

TEffortPipeline::TEffortPipeline(TPngImage& Image, TEffort Effort, const TEffortSettings& Settings,
                                 TThreadPool* Pool, const std::atomic<bool>& StopRequested)
    : FImage(Image), FEffort(Effort), FSettings(Settings), FPool(Pool),
      FStopRequested(StopRequested) {}

void TEffortPipeline::RunTasks(std::vector<std::function<void()>> Tasks) {
    if (FPool) {
        FPool->RunAll(std::move(Tasks));
        return;
    }
    for (const std::function<void()>& task : Tasks)
        task();
}

TEffortPipeline::TOutcome TEffortPipeline::Encode() {
    const std::optional<TPixelReader> reader = TPixelReader::For(FImage);
    if (!reader)
        return eoNotApplicable;
    const TChunkConstraints constraints = ReadChunkConstraints(FImage, *reader);
    if (constraints.KeepInterlace && FImage.InterlaceMethod() == imAdam7)
        return eoNotApplicable;
    FFormats = CandidateFormats(*reader, SurveyImage(*reader), constraints);
    PackFormats(*reader);
    TryFilters();
    FPacked.clear();
    if (Stopped())
        return eoStopped;
    // No format fitted the size limit of decoded images.
    if (FWinner.Filtered.empty())
        return eoNotApplicable;
    const std::vector<uint8_t> stream =
        FEffort == TEffort::efMax ? DeflateWinnerWithZopfli() : DeflateWinner();
    if (Stopped())
        return eoStopped;
    // Compressed text is written at the strongest zlib level.
    FImage.SetCompressionLevel(9);
    const TPngRewriter rewriter(FImage, constraints);
    FResult = rewriter.Write(FFormats[FWinner.Format], stream);
    return eoEncoded;
}

void TEffortPipeline::PackFormats(const TPixelReader& Reader) {
    FPacked.assign(FFormats.size(), std::nullopt);
    std::vector<std::function<void()>> tasks;
    for (size_t f = 0; f < FFormats.size(); ++f)
        tasks.push_back([this, &Reader, f] {
            if (!Stopped())
                FPacked[f] = PackImage(Reader, FFormats[f]);
        });
    RunTasks(std::move(tasks));
}

void TEffortPipeline::TryFilters() {
    std::vector<std::function<void()>> tasks;
    for (size_t s = 0; s < FilterStrategies.size(); ++s)
        for (size_t f = 0; f < FFormats.size(); ++f)
            if (FPacked[f])
                tasks.push_back([this, f, s] { TryFilter(f, s); });
    RunTasks(std::move(tasks));
}

void TEffortPipeline::TryFilter(size_t Format, size_t Strategy) {
    if (Stopped())
        return;
    std::vector<uint8_t> filtered = FilterImage(*FPacked[Format], FilterStrategies[Strategy]);
    const size_t size =
        TLibdeflate(TrialDeflateLevel).DeflatedSize(filtered.data(), filtered.size());
    const size_t order = Format * FilterStrategies.size() + Strategy;
    std::lock_guard lock(FWinnerMutex);
    if (size < FWinner.Size || (size == FWinner.Size && order < FWinner.Order))
        FWinner = {size, order, Format, std::move(filtered)};
}

std::vector<uint8_t> TEffortPipeline::DeflateWinner() {
    const std::vector<uint8_t>& data = FWinner.Filtered;
    return TLibdeflate(StrongestDeflateLevel).ZlibStream(data.data(), data.size());
}

namespace {

// The bits of a part, followed by their count.
std::vector<uint8_t> PartAsBytes(TDeflateBits Part) {
    const uint64_t bitCount = Part.BitCount;
    const auto* count = reinterpret_cast<const uint8_t*>(&bitCount);
    Part.Bytes.insert(Part.Bytes.end(), count, count + sizeof bitCount);
    return std::move(Part.Bytes);
}

TDeflateBits PartFromBytes(std::vector<uint8_t> Bytes) {
    TDeflateBits part;
    std::memcpy(&part.BitCount, Bytes.data() + Bytes.size() - sizeof(uint64_t), sizeof(uint64_t));
    Bytes.resize(Bytes.size() - sizeof(uint64_t));
    part.Bytes = std::move(Bytes);
    return part;
}

} // namespace

// One part runs Zopfli's iterations within one call, for seconds on some
// data: it runs in a child process, which a stop ends at once. Nothing after
// a stop.
std::optional<TDeflateBits> TEffortPipeline::ZopfliPart(size_t Part, size_t PartCount,
                                                        int Iterations) const {
    const std::vector<uint8_t>& data = FWinner.Filtered;
    const size_t begin = Part * ZopfliPartSize;
    const size_t end = std::min(data.size(), begin + ZopfliPartSize);
    const std::optional<std::vector<uint8_t>> bytes = RunInChildProcess(
        [&] {
            return PartAsBytes(
                ZopfliDeflatePart(data.data(), begin, end, Part + 1 == PartCount, Iterations));
        },
        FStopRequested);
    if (!bytes)
        return std::nullopt;
    return PartFromBytes(*bytes);
}

// Zopfli's parts run side by side, each with the data before it as its
// window, beside libdeflate's strongest level; the smaller stream is kept.
std::vector<uint8_t> TEffortPipeline::DeflateWinnerWithZopfli() {
    const std::vector<uint8_t>& data = FWinner.Filtered;
    const int iterations = ZopfliIterations(data.size(), FSettings.ZopfliIterationLimit);
    if (iterations == 0)
        return DeflateWinner();
    const size_t partCount = (data.size() + ZopfliPartSize - 1) / ZopfliPartSize;
    std::vector<TDeflateBits> parts(partCount);
    std::vector<uint8_t> strongest;
    std::vector<std::function<void()>> tasks;
    for (size_t p = 0; p < partCount; ++p)
        tasks.push_back([&, p] {
            if (Stopped())
                return;
            if (std::optional<TDeflateBits> part = ZopfliPart(p, partCount, iterations))
                parts[p] = std::move(*part);
        });
    tasks.push_back([&] { strongest = DeflateWinner(); });
    RunTasks(std::move(tasks));
    if (Stopped())
        return strongest;
    std::vector<uint8_t> zopfli = JoinZlibStream(parts, data.data(), data.size());
    return zopfli.size() < strongest.size() ? zopfli : strongest;
}

void VerifyEncoding(const TPngImage& Image, const std::vector<uint8_t>& Encoding) {
    TPngImage decoded;
    try {
        TMemoryStream stream;
        stream.LoadFromBytes(Encoding.data(), Encoding.size());
        decoded.LoadFromStream(stream);
    } catch (const Exception& e) {
        throw EEffortMismatch(std::string("The smaller encoding could not be read back (") +
                              e.what() + "); the file was left unchanged.");
    }
    if (!SamePixels(Image, decoded))
        throw EEffortMismatch("The smaller encoding does not show the same pixels as the file; "
                              "the file was left unchanged.");
}
