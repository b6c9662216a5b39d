// The strong and max efforts: formats, filter trials and deflates of one image.
#include "effort_pipeline.h"

#include "child_work.h"
#include "png_deflate.h"
#include "png_rewrite.h"

#include <algorithm>
#include <cstring>

TEffortPipeline::TEffortPipeline(TPngImage& image, TEffort effort, const TEffortSettings& settings,
                                 TThreadPool* pool, const std::atomic<bool>& stopRequested)
    : fImage(image), fEffort(effort), fSettings(settings), fPool(pool),
      fStopRequested(stopRequested) {}

void TEffortPipeline::RunTasks(std::vector<std::function<void()>> tasks) {
    if (fPool) {
        fPool->RunAll(std::move(tasks));
        return;
    }
    for (const std::function<void()>& task : tasks)
        task();
}

TEffortPipeline::TOutcome TEffortPipeline::Encode() {
    const std::optional<TPixelReader> reader = TPixelReader::For(fImage);
    if (!reader)
        return eoNotApplicable;
    const TChunkConstraints constraints = ReadChunkConstraints(fImage, *reader);
    if (constraints.KeepInterlace && fImage.InterlaceMethod() == imAdam7)
        return eoNotApplicable;
    fFormats = CandidateFormats(*reader, SurveyImage(*reader), constraints);
    PackFormats(*reader);
    TryFilters();
    fPacked.clear();
    if (Stopped())
        return eoStopped;
    // No format fitted the size limit of decoded images.
    if (fWinner.Filtered.empty())
        return eoNotApplicable;
    const std::vector<uint8_t> stream =
        fEffort == TEffort::Max ? DeflateWinnerWithZopfli() : DeflateWinner();
    if (Stopped())
        return eoStopped;
    // Compressed text is written at the strongest zlib level.
    fImage.SetCompressionLevel(9);
    const TPngRewriter rewriter(fImage, constraints);
    fResult = rewriter.Write(fFormats[fWinner.Format], stream);
    return eoEncoded;
}

void TEffortPipeline::PackFormats(const TPixelReader& reader) {
    fPacked.assign(fFormats.size(), std::nullopt);
    std::vector<std::function<void()>> tasks;
    for (size_t f = 0; f < fFormats.size(); ++f)
        tasks.push_back([this, &reader, f] {
            if (!Stopped())
                fPacked[f] = PackImage(reader, fFormats[f]);
        });
    RunTasks(std::move(tasks));
}

void TEffortPipeline::TryFilters() {
    std::vector<std::function<void()>> tasks;
    for (size_t s = 0; s < FilterStrategies.size(); ++s)
        for (size_t f = 0; f < fFormats.size(); ++f)
            if (fPacked[f])
                tasks.push_back([this, f, s] { TryFilter(f, s); });
    RunTasks(std::move(tasks));
}

void TEffortPipeline::TryFilter(size_t format, size_t strategy) {
    if (Stopped())
        return;
    std::vector<uint8_t> filtered = FilterImage(*fPacked[format], FilterStrategies[strategy]);
    const size_t size =
        TLibdeflate(TrialDeflateLevel).DeflatedSize(filtered.data(), filtered.size());
    const size_t order = format * FilterStrategies.size() + strategy;
    std::lock_guard lock(fWinnerMutex);
    if (size < fWinner.Size || (size == fWinner.Size && order < fWinner.Order))
        fWinner = {size, order, format, std::move(filtered)};
}

std::vector<uint8_t> TEffortPipeline::DeflateWinner() {
    const std::vector<uint8_t>& data = fWinner.Filtered;
    return TLibdeflate(StrongestDeflateLevel).ZlibStream(data.data(), data.size());
}

namespace {

// The bits of a part, followed by their count.
std::vector<uint8_t> PartAsBytes(TDeflateBits part) {
    const uint64_t bitCount = part.BitCount;
    const auto* count = reinterpret_cast<const uint8_t*>(&bitCount);
    part.Bytes.insert(part.Bytes.end(), count, count + sizeof bitCount);
    return std::move(part.Bytes);
}

TDeflateBits PartFromBytes(std::vector<uint8_t> bytes) {
    TDeflateBits part;
    std::memcpy(&part.BitCount, bytes.data() + bytes.size() - sizeof(uint64_t), sizeof(uint64_t));
    bytes.resize(bytes.size() - sizeof(uint64_t));
    part.Bytes = std::move(bytes);
    return part;
}

} // namespace

// One part runs Zopfli's iterations within one call, for seconds on some
// data: it runs in a child process, which a stop ends at once. Nothing after
// a stop.
std::optional<TDeflateBits> TEffortPipeline::ZopfliPart(size_t part, size_t partCount,
                                                        int iterations) const {
    const std::vector<uint8_t>& data = fWinner.Filtered;
    const size_t begin = part * ZopfliPartSize;
    const size_t end = std::min(data.size(), begin + ZopfliPartSize);
    const std::optional<std::vector<uint8_t>> bytes = RunInChildProcess(
        [&] {
            return PartAsBytes(
                ZopfliDeflatePart(data.data(), begin, end, part + 1 == partCount, iterations));
        },
        fStopRequested);
    if (!bytes)
        return std::nullopt;
    return PartFromBytes(*bytes);
}

// Zopfli's parts run side by side, each with the data before it as its
// window, beside libdeflate's strongest level; the smaller stream is kept.
std::vector<uint8_t> TEffortPipeline::DeflateWinnerWithZopfli() {
    const std::vector<uint8_t>& data = fWinner.Filtered;
    const int iterations = ZopfliIterations(data.size(), fSettings.ZopfliIterationLimit);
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

void VerifyEncoding(const TPngImage& image, const std::vector<uint8_t>& encoding) {
    TPngImage decoded;
    try {
        TMemoryStream stream;
        stream.LoadFromBytes(encoding.data(), encoding.size());
        decoded.LoadFromStream(stream);
    } catch (const Exception& e) {
        throw EEffortMismatch(std::string("The smaller encoding could not be read back (") +
                              e.what() + "); the file was left unchanged.");
    }
    if (!SamePixels(image, decoded))
        throw EEffortMismatch("The smaller encoding does not show the same pixels as the file; "
                              "the file was left unchanged.");
}
