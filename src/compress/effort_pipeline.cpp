// The strong and max efforts: formats, filter trials and deflates of one image.
#include "effort_pipeline.h"

#include "child_work.h"
#include "png_deflate.h"
#include "png_rewrite.h"

#include <algorithm>
#include <cstring>
#include <utility>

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
    const bool framesRewritten = ReadImages(*reader);
    const TChunkConstraints constraints = ReadChunkConstraints(FImage, *reader, framesRewritten);
    if (constraints.KeepInterlace && FImage.InterlaceMethod() == imAdam7)
        return eoNotApplicable;
    std::vector<const TPixelReader*> readers;
    for (const TPixelReader& r : FReaders)
        readers.push_back(&r);
    FFormats = CandidateFormats(*reader, SurveyImages(readers), constraints);
    PackFormats();
    TryFilters();
    if (Stopped())
        return eoStopped;
    // No format fitted the size limit of decoded images.
    const std::optional<size_t> format = SmallestFormat();
    if (!format)
        return eoNotApplicable;
    ChooseContenders(*format);
    if (Stopped())
        return eoStopped;
    std::vector<std::vector<uint8_t>> streams = DeflateWinners(*format);
    if (Stopped())
        return eoStopped;
    // Compressed text is written at the strongest zlib level.
    FImage.SetCompressionLevel(9);
    const TPngRewriter rewriter(FImage, constraints, Animation());
    const std::vector<uint8_t> imageStream = std::move(streams.front());
    streams.erase(streams.begin());
    FResult = rewriter.Write(FFormats[*format], imageStream, streams);
    return eoEncoded;
}

// The image and, when its animation chunks add up, each frame; false when
// the frames stay as they are.
bool TEffortPipeline::ReadImages(const TPixelReader& Reader) {
    FReaders = {Reader};
    FAnimation = TAnimation::Read(FImage);
    if (!FAnimation)
        return false;
    for (const TAnimationFrame& frame : FAnimation->Frames()) {
        const std::optional<TPixelReader> frameReader = TPixelReader::For(*frame.Image);
        if (!frameReader) {
            FAnimation.reset();
            FReaders = {Reader};
            return false;
        }
        FReaders.push_back(*frameReader);
    }
    return true;
}

void TEffortPipeline::PackFormats() {
    FPacked.assign(FFormats.size(), std::vector<std::optional<TPackedImage>>(FReaders.size()));
    std::vector<std::function<void()>> tasks;
    for (size_t f = 0; f < FFormats.size(); ++f)
        for (size_t i = 0; i < FReaders.size(); ++i)
            tasks.push_back([this, f, i] {
                if (!Stopped())
                    FPacked[f][i] = PackImage(FReaders[i], FFormats[f]);
            });
    RunTasks(std::move(tasks));
}

void TEffortPipeline::TryFilters() {
    FFinalists.assign(FFormats.size(), std::vector<TFinalists>(FReaders.size()));
    std::vector<std::function<void()>> tasks;
    for (size_t s = 0; s < FilterStrategies.size(); ++s)
        for (size_t f = 0; f < FFormats.size(); ++f)
            for (size_t i = 0; i < FReaders.size(); ++i)
                if (FPacked[f][i])
                    tasks.push_back([this, f, i, s] { TryFilter(f, i, s); });
    RunTasks(std::move(tasks));
}

// Only the filter of each row is kept, and large image data is deflated in
// parts: a trial holds little more than one part, whatever the image's size.
// A stop ends the trial at the next row: the choices made row by row take
// long on large images.
void TEffortPipeline::TryFilter(size_t Format, size_t Image, size_t Strategy) {
    const TPackedImage& packed = *FPacked[Format][Image];
    const size_t partBytes = PartBytes(packed);
    TImageFilter filter(packed, FilterStrategies[Strategy]);
    TLibdeflate deflater(TrialDeflateLevel);
    std::vector<uint8_t> part;
    // A part ends with the row that reaches its size.
    part.reserve(partBytes + packed.RowBytes + 1);
    std::vector<TFilter> rowFilters;
    rowFilters.reserve(packed.Height);
    size_t size = 0;
    while (!filter.Done()) {
        if (Stopped())
            return;
        rowFilters.push_back(filter.AppendRow(part));
        if (part.size() >= partBytes || filter.Done()) {
            size += deflater.DeflatedSize(part.data(), part.size());
            part.clear();
        }
    }
    std::lock_guard lock(FFinalistMutex);
    TFinalists& finalists = FFinalists[Format][Image];
    // Strategies that chose the same filters are one finalist, known by the
    // first of them, so that the others have room.
    const auto same = std::find_if(finalists.begin(), finalists.end(),
                                   [&](const TTrial& t) { return t.RowFilters == rowFilters; });
    if (same != finalists.end()) {
        same->Strategy = std::min(same->Strategy, Strategy);
        std::sort(finalists.begin(), finalists.end(), Precedes);
        return;
    }
    TTrial trial{size, Strategy, std::move(rowFilters)};
    finalists.insert(std::upper_bound(finalists.begin(), finalists.end(), trial, Precedes),
                     std::move(trial));
    KeepBest(finalists, FinalistCount);
}

// The best Count trials stay and, wherever it ranks, the unfiltered one: the
// fast trial level finds few of the long repeats that unfiltered rows of
// drawn pictures hold, and so ranks them far below what they deflate to at a
// deeper level.
void TEffortPipeline::KeepBest(TFinalists& Finalists, size_t Count) {
    if (Finalists.size() <= Count)
        return;
    const auto beyond = Finalists.begin() + long(Count);
    const auto unfiltered = std::find_if(beyond, Finalists.end(), Unfiltered);
    const bool keepUnfiltered = unfiltered != Finalists.end();
    if (keepUnfiltered)
        std::rotate(beyond, unfiltered, std::next(unfiltered));
    Finalists.erase(beyond + (keepUnfiltered ? 1 : 0), Finalists.end());
}

bool TEffortPipeline::Unfiltered(const TTrial& Trial) {
    return std::all_of(Trial.RowFilters.begin(), Trial.RowFilters.end(),
                       [](TFilter F) { return F == pfNone; });
}

bool TEffortPipeline::Precedes(const TTrial& A, const TTrial& B) {
    return std::pair(A.Size, A.Strategy) < std::pair(B.Size, B.Strategy);
}

// The format whose images deflated smallest together, with its palette and
// transparency chunks, the first of equals; the others' rows are let go.
// Nothing when no format fitted every image.
std::optional<size_t> TEffortPipeline::SmallestFormat() {
    std::optional<size_t> best;
    uint64_t bestSize = UINT64_MAX;
    for (size_t f = 0; f < FFormats.size(); ++f) {
        uint64_t total = FormatChunkBytes(FFormats[f]);
        bool complete = true;
        for (const TFinalists& finalists : FFinalists[f]) {
            complete = complete && !finalists.empty();
            total += complete ? finalists.front().Size : 0;
        }
        if (complete && total < bestSize) {
            best = f;
            bestSize = total;
        }
    }
    for (size_t f = 0; f < FFormats.size(); ++f)
        if (f != best) {
            FFinalists[f].clear();
            FPacked[f].clear();
        }
    return best;
}

size_t TEffortPipeline::ImageDataBytes(const TPackedImage& Image) {
    return size_t{Image.RowBytes + 1} * Image.Height;
}

size_t TEffortPipeline::PartBytes(const TPackedImage& Image) {
    const size_t imageData = ImageDataBytes(Image);
    return imageData > WholeTrialBytes ? TrialPartBytes : imageData;
}

// The finalists that are deflated whole at the end, each image's
// contenders. Small image data keeps every finalist. Larger data with many
// repeats keeps its best trial and the unfiltered rows: the trial level
// ranks the filtered trials of such data about as the strongest level does,
// but finds few of the long repeats of unfiltered drawn rows, which the
// strongest level often makes the smallest. Larger noisy data keeps the
// finalist that deflates smallest on bands of it at the strongest level,
// and is deflated at the final level unless it is short.
// The rows filtered for the smallest deflate after the rows before join
// them where the data is not noisy (see AddSmallestDeflateChoice), and
// beside the band ranking's choice where noisy data is short.
void TEffortPipeline::ChooseContenders(size_t Format) {
    std::vector<std::function<void()>> tasks;
    std::vector<std::vector<TFilter>> noisyChoices(FReaders.size());
    FFinalLevels.assign(FReaders.size(), StrongestDeflateLevel);
    for (size_t i = 0; i < FReaders.size(); ++i) {
        TFinalists& finalists = FFinalists[Format][i];
        TPackedImage& image = *FPacked[Format][i];
        const size_t imageData = ImageDataBytes(image);
        const bool small = imageData <= WholeSampleBytes;
        if (small || finalists.front().Size < imageData / NoisyFraction) {
            if (!small)
                KeepBest(finalists, 1);
            tasks.push_back([this, &finalists, &image] {
                if (!Stopped())
                    AddSmallestDeflateChoice(finalists, image);
            });
            continue;
        }
        FFinalLevels[i] = imageData <= ShortNoisyBytes ? StrongestDeflateLevel : FinalDeflateLevel;
        for (TTrial& trial : finalists)
            tasks.push_back([this, &trial, &image] {
                if (!Stopped())
                    trial.Ranked = SampledSize(image, trial.RowFilters);
            });
        if (imageData <= ShortNoisyBytes)
            tasks.push_back([this, &image, &choice = noisyChoices[i]] {
                if (!Stopped())
                    choice = RowFilters(image, TFilterStrategy::fsSmallestDeflate);
            });
    }
    RunTasks(std::move(tasks));
    for (size_t i = 0; i < FReaders.size(); ++i)
        KeepRankedWinner(FFinalists[Format][i], std::move(noisyChoices[i]));
}

// Of ranked finalists, the best, and the row-by-row choice after it when
// that was made and differs.
void TEffortPipeline::KeepRankedWinner(TFinalists& Finalists, std::vector<TFilter> NoisyChoice) {
    if (Finalists.front().Ranked == SIZE_MAX)
        return;
    std::stable_sort(Finalists.begin(), Finalists.end(),
                     [](const TTrial& A, const TTrial& B) { return A.Ranked < B.Ranked; });
    Finalists.resize(1);
    if (!NoisyChoice.empty() && NoisyChoice != Finalists.front().RowFilters)
        Finalists.push_back({SIZE_MAX, SmallestDeflateChoice, std::move(NoisyChoice)});
}

// The choice made row by row for the smallest deflate after the rows before
// is made with the trial level's own measure, so that level cannot rank it.
// On small image data it joins the finalists, all deflated at the strongest
// level; on larger data it takes the best trial's place when it deflates
// smaller at the judging level. Nothing after a stop.
void TEffortPipeline::AddSmallestDeflateChoice(TFinalists& Finalists, TPackedImage& Image) {
    std::vector<TFilter> filters = RowFilters(Image, TFilterStrategy::fsSmallestDeflate);
    if (filters.empty() || std::any_of(Finalists.begin(), Finalists.end(),
                                       [&](const TTrial& T) { return T.RowFilters == filters; }))
        return;
    if (ImageDataBytes(Image) <= WholeSampleBytes) {
        Finalists.push_back({SIZE_MAX, SmallestDeflateChoice, std::move(filters)});
        return;
    }
    TTrial& best = Finalists.front();
    const size_t bestSize = JudgedSize(Image, best.RowFilters);
    if (const size_t size = JudgedSize(Image, filters); size < bestSize)
        best = {size, SmallestDeflateChoice, std::move(filters)};
}

// The filter of each row under the strategy; nothing after a stop.
std::vector<TFilter> TEffortPipeline::RowFilters(const TPackedImage& Image,
                                                 TFilterStrategy Strategy) const {
    TImageFilter filter(Image, Strategy);
    std::vector<TFilter> filters;
    filters.reserve(Image.Height);
    std::vector<uint8_t> row;
    while (!filter.Done()) {
        if (Stopped())
            return {};
        row.clear();
        filters.push_back(filter.AppendRow(row));
    }
    return filters;
}

// The whole image data with the filters, made in the packed rows' own
// storage and undone there again, deflated at the judging level.
size_t TEffortPipeline::JudgedSize(TPackedImage& Image, const std::vector<TFilter>& Filters) {
    const uint32_t rowBytes = Image.RowBytes;
    const uint32_t pixelBytes = Image.PixelBytes;
    std::vector<uint8_t> data = FilterImageInPlace(std::move(Image), Filters);
    const size_t size = TLibdeflate(JudgeDeflateLevel).DeflatedSize(data.data(), data.size());
    Image = UnfilterImageInPlace(std::move(data), rowBytes, pixelBytes);
    return size;
}

// The sum of bands of rows spread over the image, deflated at the
// strongest level, whose choice between literals and short repeats decides
// on noisy data.
size_t TEffortPipeline::SampledSize(const TPackedImage& Image,
                                    const std::vector<TFilter>& Filters) {
    TLibdeflate deflater(StrongestDeflateLevel);
    const uint32_t bandRows = std::max<uint32_t>(1, Image.Height / 64);
    size_t total = 0;
    for (uint32_t b = 0; b < SampleBands; ++b) {
        const auto first = uint32_t(uint64_t{Image.Height} * b / SampleBands);
        const std::vector<uint8_t> band =
            FilterRows(Image, Filters, first, std::min(Image.Height, first + bandRows));
        total += deflater.DeflatedSize(band.data(), band.size());
    }
    return total;
}

// Each image's smallest contender, at max also deflated with Zopfli, one
// image after another.
std::vector<std::vector<uint8_t>> TEffortPipeline::DeflateWinners(size_t Format) {
    std::vector<std::vector<uint8_t>> streams;
    for (size_t i = 0; i < FFinalists[Format].size(); ++i) {
        TDeflated winner = DeflateContenders(Format, i);
        streams.push_back(FEffort == TEffort::efMax
                              ? DeflateWithZopfli(winner.Data, std::move(winner.Stream))
                              : std::move(winner.Stream));
    }
    FPacked.clear();
    return streams;
}

// The contenders of one image, the smallest stream winning, the first of
// equals. Max gets the winner's image data back for Zopfli.
TEffortPipeline::TDeflated TEffortPipeline::DeflateContenders(size_t Format, size_t Image) {
    const TFinalists& contenders = FFinalists[Format][Image];
    TPackedImage packed = std::move(*FPacked[Format][Image]);
    FPacked[Format][Image].reset();
    const size_t copies = ImageDataBytes(packed) * contenders.size();
    return contenders.size() > 1 && copies <= FSettings.SideBySideBytes
               ? DeflateSideBySide(contenders, packed, FFinalLevels[Image])
               : DeflateInTurn(contenders, std::move(packed), FFinalLevels[Image]);
}

// Each contender filtered into its own copy of the image data and deflated
// whole as a task of its own, so that a file's strongest deflates take every
// processor the pool has free: alone, or last in a run, a file then takes
// about the time of its longest deflate rather than of them all.
TEffortPipeline::TDeflated TEffortPipeline::DeflateSideBySide(const TFinalists& Contenders,
                                                              const TPackedImage& Packed,
                                                              int Level) {
    std::vector<TDeflated> deflated(Contenders.size());
    std::vector<std::function<void()>> tasks;
    for (size_t c = 0; c < Contenders.size(); ++c)
        tasks.push_back([&, c] {
            if (Stopped())
                return;
            std::vector<uint8_t> data =
                FilterRows(Packed, Contenders[c].RowFilters, 0, Packed.Height);
            deflated[c].Stream =
                TLibdeflate(Level).ZlibStream(data.data(), data.size(), Contenders[c].Size);
            if (FEffort == TEffort::efMax)
                deflated[c].Data = std::move(data);
        });
    RunTasks(std::move(tasks));
    if (Stopped())
        return {};
    const auto smaller = [](const TDeflated& A, const TDeflated& B) {
        return A.Stream.size() < B.Stream.size();
    };
    return std::move(*std::min_element(deflated.begin(), deflated.end(), smaller));
}

// The contenders one after another, each filtered in the storage of the
// packed rows, deflated whole and unfiltered there again: no copy of the
// image data is made. A later contender's deflate ends once its stream
// reaches the smallest before it. The trial's size gives the room first
// made for the first stream.
TEffortPipeline::TDeflated TEffortPipeline::DeflateInTurn(const TFinalists& Contenders,
                                                          TPackedImage Packed, int Level) {
    const uint32_t rowBytes = Packed.RowBytes;
    const uint32_t pixelBytes = Packed.PixelBytes;
    TLibdeflate deflater(Level);
    TDeflated winner;
    size_t winnerIndex = 0;
    size_t held = 0;
    std::vector<uint8_t> data;
    for (size_t c = 0; c < Contenders.size() && !Stopped(); ++c) {
        if (c > 0)
            Packed = UnfilterImageInPlace(std::move(data), rowBytes, pixelBytes);
        data = FilterImageInPlace(std::move(Packed), Contenders[c].RowFilters);
        held = c;
        std::vector<uint8_t> stream =
            c == 0 ? deflater.ZlibStream(data.data(), data.size(), Contenders[c].Size)
                   : deflater.ZlibStreamBelow(data.data(), data.size(), winner.Stream.size());
        if (!stream.empty()) {
            winner.Stream = std::move(stream);
            winnerIndex = c;
        }
    }
    if (FEffort != TEffort::efMax || Stopped())
        return winner;
    if (held != winnerIndex)
        data = FilterImageInPlace(UnfilterImageInPlace(std::move(data), rowBytes, pixelBytes),
                                  Contenders[winnerIndex].RowFilters);
    winner.Data = std::move(data);
    return winner;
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
std::optional<TDeflateBits> TEffortPipeline::ZopfliPart(const std::vector<uint8_t>& Data,
                                                        size_t Part, size_t PartCount,
                                                        int Iterations) const {
    const size_t begin = Part * ZopfliPartSize;
    const size_t end = std::min(Data.size(), begin + ZopfliPartSize);
    const std::optional<std::vector<uint8_t>> bytes = RunInChildProcess(
        [&] {
            return PartAsBytes(
                ZopfliDeflatePart(Data.data(), begin, end, Part + 1 == PartCount, Iterations));
        },
        FStopRequested);
    if (!bytes)
        return std::nullopt;
    return PartFromBytes(*bytes);
}

// Zopfli's parts run side by side, each with the data before it as its
// window; the smaller of its stream and the strong effort's own is kept, so
// that max never ends larger than strong.
std::vector<uint8_t> TEffortPipeline::DeflateWithZopfli(const std::vector<uint8_t>& Data,
                                                        std::vector<uint8_t> Strongest) {
    const int iterations = ZopfliIterations(Data.size(), FSettings.ZopfliIterationLimit);
    if (iterations == 0 || Stopped())
        return Strongest;
    const size_t partCount = (Data.size() + ZopfliPartSize - 1) / ZopfliPartSize;
    std::vector<TDeflateBits> parts(partCount);
    std::vector<std::function<void()>> tasks;
    for (size_t p = 0; p < partCount; ++p)
        tasks.push_back([&, p] {
            if (Stopped())
                return;
            if (std::optional<TDeflateBits> part = ZopfliPart(Data, p, partCount, iterations))
                parts[p] = std::move(*part);
        });
    RunTasks(std::move(tasks));
    if (Stopped())
        return Strongest;
    std::vector<uint8_t> zopfli = JoinZlibStream(parts, Data.data(), Data.size());
    return zopfli.size() < Strongest.size() ? zopfli : Strongest;
}

void VerifyEncoding(const TPngImage& Image, const std::vector<uint8_t>& Encoding,
                    const TAnimation* Animation, TPixelMatch Match) {
    TPngImage decoded;
    try {
        TByteViewStream stream(Encoding.data(), Encoding.size());
        decoded.LoadFromStream(stream);
    } catch (const Exception& e) {
        throw EEffortMismatch(std::string("The smaller encoding could not be read back (") +
                              e.what() + "); the file was left unchanged.");
    }
    const auto sameFrames = [&] {
        const std::optional<TAnimation> decodedAnimation = TAnimation::Read(decoded);
        return decodedAnimation && SameFrames(*Animation, *decodedAnimation);
    };
    if (!SamePixels(Image, decoded, Match) || (Animation && !sameFrames()))
        throw EEffortMismatch("The smaller encoding does not show the same pixels as the file; "
                              "the file was left unchanged.");
}
