// The strong and max efforts: each lossless reduction made where it keeps
// every pixel and left out where one pixel forbids it, the chunks beside the
// image data kept or restated, and every valid PngSuite image written so
// that libpng reads the same pixels without a new warning.
#include "child_work.h"
#include "compress_job.h"
#include "effort_checks.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <numeric>
#include <sys/stat.h>
#include <thread>

namespace {

using TSampleAt = std::function<uint16_t(uint32_t X, uint32_t Y, uint32_t C)>;

std::vector<uint16_t> SamplesOf(uint32_t Width, uint32_t Height, int Channels,
                                const TSampleAt& Sample) {
    std::vector<uint16_t> samples;
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x)
            for (int c = 0; c < Channels; ++c)
                samples.push_back(Sample(x, y, uint32_t(c)));
    return samples;
}

constexpr uint32_t Side = 20;

// 400 colours: no palette holds them.
uint16_t ManyColours(uint32_t X, uint32_t Y, uint32_t C) {
    return uint16_t(C == 0 ? X * 12 + 13 : C == 1 ? Y * 12 + 13 : 7);
}

TBytes Rgb16(const TSampleAt& Sample) {
    return PngOf(Side, Side, 16, 2, SamplesOf(Side, Side, 3, Sample));
}
TBytes Rgb8(const TSampleAt& Sample, const std::vector<TRawChunk>& Chunks = {}) {
    return PngOf(Side, Side, 8, 2, SamplesOf(Side, Side, 3, Sample), Chunks);
}
TBytes Rgba8(const TSampleAt& Sample, const std::vector<TRawChunk>& Chunks = {}) {
    return PngOf(Side, Side, 8, 6, SamplesOf(Side, Side, 4, Sample), Chunks);
}

// The sample, changed at one pixel.
TSampleAt OnePixelOff(const TSampleAt& Sample, uint32_t Channel, uint16_t Value) {
    return [=](uint32_t X, uint32_t Y, uint32_t C) {
        return X == 5 && Y == 5 && C == Channel ? Value : Sample(X, Y, C);
    };
}

uint16_t Wide(uint32_t X, uint32_t Y, uint32_t C) {
    return uint16_t(ManyColours(X, Y, C) * 257);
}
uint16_t GreyWide(uint32_t X, uint32_t Y, uint32_t) {
    return uint16_t(X * 1000 + Y);
}
uint16_t OpaqueColours(uint32_t X, uint32_t Y, uint32_t C) {
    return C == 3 ? 255 : ManyColours(X, Y, C);
}
// Column 0 fully transparent, all of one colour that no opaque pixel has.
uint16_t KeyedColours(uint32_t X, uint32_t Y, uint32_t C) {
    return X == 0 ? uint16_t(C == 3 ? 0 : C + 1) : OpaqueColours(X, Y, C);
}
uint16_t KeyColourOpaqueOnce(uint32_t X, uint32_t Y, uint32_t C) {
    return X == 5 && Y == 5 ? uint16_t(C == 3 ? 255 : C + 1) : KeyedColours(X, Y, C);
}
// A number below N that looks random over the pixels: no row repeats
// another, so deflate cannot hide what a format's chunks cost.
uint32_t Scattered(uint32_t X, uint32_t Y, uint32_t N) {
    uint32_t h = X * 0x9E3779B1u ^ Y * 0x85EBCA77u;
    h = (h ^ h >> 15) * 0x2C1B3C6Du;
    h = (h ^ h >> 12) * 0x297A2D39u;
    return (h ^ h >> 15) % N;
}
uint16_t NineColours(uint32_t X, uint32_t Y, uint32_t C) {
    const uint32_t kind = Scattered(X, Y, 9);
    return uint16_t(C == 0 ? kind % 3 * 100 : C == 1 ? kind / 3 * 100 : 50);
}
// Two opaque colours and a half transparent one.
uint16_t ThreeColours(uint32_t X, uint32_t Y, uint32_t C) {
    const uint32_t kind = Scattered(X, Y, 3);
    return C == 3 ? (kind == 2 ? 128 : 255) : uint16_t(C == kind ? 200 : 0);
}
uint16_t BlackAndWhite(uint32_t X, uint32_t Y, uint32_t) {
    return (X + Y) % 2 ? 255 : 0;
}
// 256 colours in a 16 x 16 image; 257 with one more column.
uint16_t Colour256(uint32_t X, uint32_t Y, uint32_t C) {
    const uint32_t n = Y * 16 + X;
    return uint16_t(C == 0 ? n % 256 : C == 1 ? n / 256 : 9);
}
// At most 256 colours, scattered over the pixels.
uint16_t ScatteredColour256(uint32_t X, uint32_t Y, uint32_t C) {
    return Colour256(Scattered(X, Y, 16), Scattered(Y, X, 16), C);
}

// Large enough, 64 x 64, that a palette pays for its chunks.
constexpr uint32_t PaletteSide = 64;
TBytes PaletteSized(uint8_t ColorType, const TSampleAt& Sample,
                    const std::vector<TRawChunk>& Chunks = {}) {
    const int channels = ColorType == 6 ? 4 : 3;
    return PngOf(PaletteSide, PaletteSide, 8, ColorType,
                 SamplesOf(PaletteSide, PaletteSide, channels, Sample), Chunks);
}

TBytes Interlaced(const TBytes& File) {
    TPngImage image;
    LoadFromBytes(image, File);
    image.SetInterlaceMethod(imAdam7);
    return SaveToBytes(image);
}

struct TFormatCase {
    const char* Name;
    TBytes File;
    uint8_t ColorType;
    uint8_t BitDepth;
};

TRawChunk Named(const char* Name, TBytes Data) {
    return {Name, std::move(Data)};
}

// The data of the first chunk of that name. A missing chunk fails the test
// and gives no data, so that the checks after it fail too but still run.
TBytes DataOf(const std::vector<TRawChunk>& Chunks, const std::string& Name) {
    for (const TRawChunk& chunk : Chunks)
        if (chunk.Name == Name)
            return chunk.Data;
    ADD_FAILURE() << "no " << Name << " chunk";
    return {};
}

// Runs strong, checks the output against libpng and its header against the case.
std::vector<TRawChunk> ExpectFormat(const TFormatCase& C) {
    SCOPED_TRACE(C.Name);
    const TEffortRun run = RunEffort(C.File, TEffort::efStrong);
    EXPECT_EQ(run.Outcome, TEffortPipeline::eoEncoded);
    EXPECT_EQ(RoundTripProblems(C.File, run.Output), "");
    const std::vector<TRawChunk> chunks = ParseChunks(run.Output);
    EXPECT_EQ(chunks.at(0).Data.at(9), C.ColorType);
    EXPECT_EQ(chunks.at(0).Data.at(8), C.BitDepth);
    EXPECT_EQ(chunks.at(0).Data.at(12), 0) << "interlaced";
    return chunks;
}

TEST(EffortReductions, EachIsMadeWhereItKeepsEveryPixel) {
    const std::vector<TFormatCase> cases = {
        {"16 to 8 bits", Rgb16(Wide), 2, 8},
        {"truecolour to grey", Rgb16(GreyWide), 0, 16},
        {"opaque alpha dropped", Rgba8(OpaqueColours), 2, 8},
        {"palette of 9 colours", PaletteSized(2, NineColours), 3, 4},
        {"palette with alpha", PaletteSized(6, ThreeColours), 3, 2},
        {"grey of two levels", PngOf(16, 16, 8, 0, SamplesOf(16, 16, 1, BlackAndWhite)), 0, 1},
        {"256 colours", PaletteSized(2, ScatteredColour256), 3, 8},
        {"Adam7 written plain", Interlaced(Rgba8(OpaqueColours)), 2, 8},
    };
    for (const TFormatCase& c : cases)
        ExpectFormat(c);
}

TEST(EffortReductions, ColourKeyReplacesAlpha) {
    const auto chunks = ExpectFormat({"colour key", Rgba8(KeyedColours), 2, 8});
    EXPECT_EQ(DataOf(chunks, "tRNS"), TBytes({0, 1, 0, 2, 0, 3}));
}

TEST(EffortReductions, PaletteTransparencyHoldsOnlyEntriesNotOpaque) {
    const auto chunks = ExpectFormat({"palette with alpha", PaletteSized(6, ThreeColours), 3, 2});
    EXPECT_EQ(DataOf(chunks, "tRNS"), TBytes({128}));
    EXPECT_EQ(DataOf(chunks, "PLTE").size(), 9u);
}

TEST(EffortReductions, OnePixelRefusesEach) {
    const std::vector<TFormatCase> cases = {
        {"a partly transparent pixel", Rgba8(OnePixelOff(OpaqueColours, 3, 128)), 6, 8},
        {"an opaque pixel of the transparent colour", Rgba8(KeyColourOpaqueOnce), 6, 8},
        {"a pixel that is not grey", Rgb16(OnePixelOff(GreyWide, 0, 1)), 2, 16},
        {"a 16-bit sample not a multiple of 257", Rgb16(OnePixelOff(Wide, 1, 258)), 2, 16},
        {"257 colours", PngOf(17, 16, 8, 2, SamplesOf(17, 16, 3, Colour256)), 2, 8},
    };
    for (const TFormatCase& c : cases)
        ExpectFormat(c);
}

// 32 colours in a 64 x 64 image: a gradient through them, wrapping, with a
// step of noise at each pixel so that no row repeats another, in the top
// rows; in the bottom rows eight of them far apart in the gradient, which
// makes those the most frequent: ordered by frequency, the palette would not
// follow the gradient.
constexpr uint32_t OrderColours = 32;

std::vector<uint16_t> GradientSamples(const std::function<TRgba16(uint32_t)>& Colour) {
    constexpr std::array<uint32_t, 8> frequent = {17, 3, 29, 11, 24, 6, 20, 1};
    return SamplesOf(64, 64, 3, [&](uint32_t X, uint32_t Y, uint32_t C) {
        const uint32_t noise = (X * 7919 + Y * 104729) * 2654435761u >> 16;
        const uint32_t k =
            Y < 56 ? (X / 2 + Y + noise % 3 + OrderColours - 1) % OrderColours : frequent[X / 8];
        const TRgba16 colour = Colour(k);
        return C == 0 ? colour.R : C == 1 ? colour.G : colour.B;
    });
}

// Brighter with each step, alternately yellowish and cyan: the nearest
// colour of each is two steps on, so only sorting by luminance follows the
// gradient.
TRgba16 AlternatingHues(uint32_t K) {
    const auto luma = double(5 * K + 10);
    const auto yellow = uint16_t(luma / 0.886 + 0.5);
    const auto cyan = uint16_t(luma / 0.701 + 0.5);
    return K % 2 == 0 ? TRgba16{yellow, yellow, 0, 255} : TRgba16{0, cyan, cyan, 255};
}

// Round the hue circle at full saturation: brightness rises and falls, so
// only a chain of nearest colours follows the gradient.
TRgba16 HueCircle(uint32_t K) {
    const uint32_t sixth = K * 6 * 255 / OrderColours;
    const auto rise = uint16_t(sixth % 255);
    const auto fall = uint16_t(255 - rise);
    switch (sixth / 255) {
    case 0:
        return {255, rise, 0, 255};
    case 1:
        return {fall, 255, 0, 255};
    case 2:
        return {0, 255, rise, 255};
    case 3:
        return {0, fall, 255, 255};
    case 4:
        return {rise, 0, 255, 255};
    default:
        return {255, 0, fall, 255};
    }
}

// The gradient steps of the palette's entries, in palette order.
std::vector<uint32_t> PaletteSteps(const TBytes& Plte,
                                   const std::function<TRgba16(uint32_t)>& Colour) {
    std::vector<uint32_t> steps;
    for (size_t i = 0; i + 2 < Plte.size(); i += 3)
        for (uint32_t k = 0; k < OrderColours; ++k)
            if (Colour(k) == TRgba16{Plte[i], Plte[i + 1], Plte[i + 2], 255})
                steps.push_back(k);
    return steps;
}

TEST(EffortReductions, PaletteOrderFollowsTheGradient) {
    // By luminance: the steps in order.
    const TBytes alternating = PngOf(64, 64, 8, 2, GradientSamples(AlternatingHues));
    auto chunks = ExpectFormat({"palette by luminance", alternating, 3, 8});
    std::vector<uint32_t> steps = PaletteSteps(DataOf(chunks, "PLTE"), AlternatingHues);
    std::vector<uint32_t> ascending(OrderColours);
    std::iota(ascending.begin(), ascending.end(), 0);
    EXPECT_EQ(steps, ascending);

    // A chain of nearest colours: each entry next to the one before on the circle.
    const TBytes circle = PngOf(64, 64, 8, 2, GradientSamples(HueCircle));
    chunks = ExpectFormat({"palette chained", circle, 3, 8});
    steps = PaletteSteps(DataOf(chunks, "PLTE"), HueCircle);
    ASSERT_EQ(steps.size(), OrderColours);
    for (size_t i = 1; i < steps.size(); ++i) {
        const uint32_t apart = (steps[i] + OrderColours - steps[i - 1]) % OrderColours;
        EXPECT_TRUE(apart == 1 || apart == OrderColours - 1) << steps[i - 1] << " " << steps[i];
    }
}

TEST(EffortChunks, BackgroundIsRestatedOrKeepsTheFormatItNeeds) {
    const TSampleAt greyPixels = [](uint32_t X, uint32_t Y, uint32_t) {
        return uint16_t(Scattered(X, Y, 2) * 255);
    };
    auto chunks = ExpectFormat(
        {"grey background", PaletteSized(2, greyPixels, {Named("bKGD", {0, 255, 0, 255, 0, 255})}),
         0, 1});
    EXPECT_EQ(DataOf(chunks, "bKGD"), TBytes({0, 1}));
    chunks =
        ExpectFormat({"red background",
                      PaletteSized(2, greyPixels, {Named("bKGD", {0, 255, 0, 0, 0, 0})}), 3, 2});
    EXPECT_EQ(DataOf(chunks, "bKGD"), TBytes({2}));
    EXPECT_EQ(DataOf(chunks, "PLTE").at(6), 255);
}

TEST(EffortChunks, SignificantBitsAreRestatedOrRefuseTheReduction) {
    const TSampleAt greyAlpha = [](uint32_t X, uint32_t Y, uint32_t C) {
        return uint16_t(C == 3 ? Y * 12 : X * 12);
    };
    auto chunks =
        ExpectFormat({"grey bits", Rgba8(greyAlpha, {Named("sBIT", {5, 5, 5, 6})}), 4, 8});
    EXPECT_EQ(DataOf(chunks, "sBIT"), TBytes({5, 6}));
    // Significant bits above a grey depth keep the grey at 8 bits; a palette
    // of 1 bit holds them, its entries being 8-bit.
    const TBytes twoLevels =
        PngOf(16, 16, 8, 0, SamplesOf(16, 16, 1, BlackAndWhite), {Named("sBIT", {8})});
    const TEffortRun run = RunEffort(twoLevels, TEffort::efStrong);
    chunks = ParseChunks(run.Output);
    const TBytes header = chunks.at(0).Data;
    EXPECT_EQ(RoundTripProblems(twoLevels, run.Output), "");
    EXPECT_TRUE((header[9] == 0 && header[8] == 8 && DataOf(chunks, "sBIT") == TBytes{8}) ||
                (header[9] == 3 && header[8] == 1 && DataOf(chunks, "sBIT") == TBytes{8, 8, 8}));
}

TEST(EffortChunks, ChunksTiedToTheFormatKeepIt) {
    const std::vector<uint16_t> indices = SamplesOf(Side, Side, 1, BlackAndWhite);
    std::vector<uint16_t> paletteIndices;
    for (uint16_t v : indices)
        paletteIndices.push_back(v ? 1 : 0);
    const TBytes palette = {0, 0, 0, 255, 255, 255, 9, 9, 9, 7, 7, 7};
    const TBytes histogram = {0, 200, 0, 200, 0, 0, 0, 0};
    auto chunks = ExpectFormat({"hIST",
                                PngOf(Side, Side, 8, 3, paletteIndices,
                                      {Named("PLTE", palette), Named("hIST", histogram)}),
                                3, 8});
    EXPECT_EQ(DataOf(chunks, "PLTE"), palette);
    EXPECT_EQ(DataOf(chunks, "hIST"), histogram);

    chunks = ExpectFormat(
        {"unknown chunk tied to the data", Rgba8(OpaqueColours, {Named("tiDY", {1, 2, 3})}), 6, 8});
    EXPECT_EQ(DataOf(chunks, "tiDY"), TBytes({1, 2, 3}));
}

TEST(EffortChunks, ChunksOfNoFormatStayInOrder) {
    const TBytes chromaticities =
        BigEndianWords({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const TBytes file =
        Rgba8(OpaqueColours,
              {Named("gAMA", {0, 0, 177, 143}), Named("cHRM", chromaticities),
               Named("tEXt", AsBytes(std::string_view("Title\0Test", 10))), Named("prVt", {4, 5})});
    const auto chunks = ExpectFormat({"text and a private chunk", file, 2, 8});
    std::vector<std::string> names;
    for (const TRawChunk& chunk : chunks)
        names.push_back(chunk.Name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"IHDR", "gAMA", "cHRM", "tEXt", "prVt", "IDAT", "IEND"}));
    EXPECT_EQ(DataOf(chunks, "cHRM"), chromaticities);
    EXPECT_EQ(DataOf(chunks, "tEXt"), AsBytes(std::string_view("Title\0Test", 10)));
}

TEST(EffortPipeline, LeavesWhatItCannotKeep) {
    // An index past the palette, and an unknown chunk tied to interlaced data.
    const TBytes pastPalette =
        PngOf(4, 4, 8, 3, std::vector<uint16_t>(16, 3), {Named("PLTE", {0, 0, 0, 255, 255, 255})});
    EXPECT_EQ(RunEffort(pastPalette, TEffort::efStrong).Outcome, TEffortPipeline::eoNotApplicable);
    const TBytes tied = Interlaced(Rgba8(OpaqueColours, {Named("tiDY", {1})}));
    EXPECT_EQ(RunEffort(tied, TEffort::efMax).Outcome, TEffortPipeline::eoNotApplicable);
}

TEST(EffortPipeline, StopsOnRequest) {
    TPngImage image;
    LoadFromBytes(image, Rgb8(NineColours));
    const std::atomic<bool> stop{true};
    TEffortPipeline pipeline(image, TEffort::efMax, {}, &TThreadPool::Shared(), stop);
    EXPECT_EQ(pipeline.Encode(), TEffortPipeline::eoStopped);
}

TEST(EffortPipeline, VerificationRefusesOtherPixels) {
    TPngImage image;
    LoadFromBytes(image, Rgba8(OpaqueColours));
    EXPECT_NO_THROW(VerifyEncoding(image, Rgb8(ManyColours)));
    const TBytes cases[] = {Rgb8(OnePixelOff(ManyColours, 2, 8)),
                            Rgba8(OnePixelOff(OpaqueColours, 3, 254)), AsBytes("not a PNG")};
    for (const TBytes& other : cases)
        EXPECT_THROW(VerifyEncoding(image, other), EEffortMismatch);
}

const TBytes FirstFrameRows = {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};

// A 2 x 2 colour animation: the image as its first frame, then a frame of
// the given filtered rows.
TBytes TwoFrameAnimation(const TBytes& SecondFrame) {
    const auto control = [](uint32_t Sequence) {
        return Concat({BigEndianWords({Sequence, 2, 2, 0, 0}), {0, 1, 0, 10, 0, 0}});
    };
    return Concat({Signature(), Chunk("IHDR", IhdrData(2, 2, 8, 2)),
                   Chunk("acTL", BigEndianWords({2, 0})), Chunk("fcTL", control(0)),
                   Chunk("IDAT", ZlibCompress(FirstFrameRows)), Chunk("fcTL", control(1)),
                   Chunk("fdAT", Concat({BigEndianWords({2}), ZlibCompress(SecondFrame)})),
                   Chunk("IEND", {})});
}

TEST(EffortPipeline, VerificationRefusesOtherFrames) {
    const TBytes frame = {1, 9, 9, 9, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
    TPngImage image;
    LoadFromBytes(image, TwoFrameAnimation(frame));
    const std::optional<TAnimation> animation = TAnimation::Read(image);
    ASSERT_TRUE(animation);
    EXPECT_NO_THROW(VerifyEncoding(image, TwoFrameAnimation(frame), &*animation));
    TBytes otherFrame = frame;
    otherFrame[13] = 1;
    const TBytes stillImage = PngFile(IhdrData(2, 2, 8, 2), FirstFrameRows);
    const TBytes cases[] = {TwoFrameAnimation(otherFrame), stillImage};
    for (const TBytes& other : cases)
        EXPECT_THROW(VerifyEncoding(image, other, &*animation), EEffortMismatch);
}

TEST(EffortPngSuite, EveryValidImageRoundTrips) {
    const std::vector<std::string> files = PngSuiteFiles(false);
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files)
        for (TEffort effort : {TEffort::efStrong, TEffort::efMax}) {
            SCOPED_TRACE(name + " " + EffortName(effort));
            const TBytes input = ReadFileBytes(PngSuiteDir() + "/" + name);
            const TEffortRun run = RunEffort(input, effort);
            if (run.Outcome == TEffortPipeline::eoEncoded) {
                EXPECT_EQ(RoundTripProblems(input, run.Output), "");
            }
        }
}

// The job at strong effort on a file whose data is stored, not deflated.
template <class TJob = TCompressJob> struct TEffortJobRun {
    TScratchFolder Folder;
    std::string File = Folder / "image.png";
    std::atomic<bool> Stop{false};
    TJob Job{Stop};

    explicit TEffortJobRun(const TBytes& Content) {
        WriteFileBytes(File, Content);
        Job.FFileName = File;
        Job.FCreateBackup = false;
        Job.FEffort = TEffort::efStrong;
    }
};

TEST(EffortJob, ReplacesOnlyWithSmallerVerifiedFiles) {
    const TBytes stored = MakePng(Side, Side, 2, 0, Ramp);
    TEffortJobRun run(stored);
    run.Job.CompressFile();
    EXPECT_EQ(run.Job.FOutcome, coDone);
    const TBytes written = ReadFileBytes(run.File);
    EXPECT_EQ(run.Job.FNewSize, int64_t(written.size()));
    EXPECT_EQ(RoundTripProblems(stored, written), "");
    // The same work again finds nothing smaller.
    run.Job.CompressFile();
    EXPECT_EQ(run.Job.FOutcome, coSkipped);
    EXPECT_EQ(ReadFileBytes(run.File), written);
}

// A job whose check is handed the effort's encoding cut short, as a fault in
// the encoder could leave it.
class TMismatchingJob : public TCompressJob {
public:
    using TCompressJob::TCompressJob;
    mutable bool FVerified = false;

protected:
    void VerifyEffortEncoding(const std::vector<uint8_t>& Bytes,
                              const TAnimation* Animation) const override {
        FVerified = true;
        TCompressJob::VerifyEffortEncoding({Bytes.begin(), Bytes.end() - 12}, Animation);
    }
};

// A failed verification leaves the folder as it was: the same file, byte for
// byte and unwritten, and no backup.
TEST(EffortJob, FailedVerificationLeavesTheFileAsItWas) {
    const TBytes stored = MakePng(Side, Side, 2, 0, Ramp);
    for (TEffort effort : {TEffort::efStrong, TEffort::efMax})
        for (bool backup : {false, true}) {
            SCOPED_TRACE(std::string(EffortName(effort)) + (backup ? ", backup" : ""));
            TEffortJobRun<TMismatchingJob> run(stored);
            run.Job.FEffort = effort;
            run.Job.FCreateBackup = backup;
            struct stat before {};
            ASSERT_EQ(::stat(run.File.c_str(), &before), 0);
            EXPECT_THROW(run.Job.CompressFile(), EEffortMismatch);

            EXPECT_TRUE(run.Job.FVerified);
            struct stat after {};
            ASSERT_EQ(::stat(run.File.c_str(), &after), 0);
            EXPECT_EQ(ReadFileBytes(run.File), stored);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            EXPECT_EQ(run.Folder.Entries(), std::vector<std::string>{"image.png"});
        }
}

TEST(EffortJob, StopLeavesTheFile) {
    const TBytes stored = MakePng(Side, Side, 2, 0, Ramp);
    TEffortJobRun stopped(stored);
    stopped.Stop = true;
    stopped.Job.CompressFile();
    EXPECT_EQ(stopped.Job.FOutcome, coInterrupted);
    EXPECT_EQ(ReadFileBytes(stopped.File), stored);
}

// An image the pipeline cannot keep as it is gets the nine-level run: the
// same outcome, size and bytes as the standard effort on the same file.
TEST(EffortJob, ImagesThePipelineCannotKeepGetTheStandardRun) {
    // An index past the palette, stored so that the standard run shrinks it.
    const TBytes pastPalette = PngOf(16, 16, 8, 3, std::vector<uint16_t>(256, 3),
                                     {Named("PLTE", {0, 0, 0, 255, 255, 255})}, 0);
    ASSERT_EQ(RunEffort(pastPalette, TEffort::efStrong).Outcome, TEffortPipeline::eoNotApplicable);
    TEffortJobRun standard(pastPalette);
    standard.Job.FEffort = TEffort::efStandard;
    standard.Job.CompressFile();
    ASSERT_EQ(standard.Job.FOutcome, coDone) << "the stored file must be worth replacing";
    for (TEffort effort : {TEffort::efStrong, TEffort::efMax}) {
        SCOPED_TRACE(EffortName(effort));
        TEffortJobRun run(pastPalette);
        run.Job.FEffort = effort;
        run.Job.CompressFile();
        EXPECT_EQ(run.Job.FOutcome, coDone);
        EXPECT_EQ(run.Job.FNewSize, standard.Job.FNewSize);
        EXPECT_EQ(ReadFileBytes(run.File), ReadFileBytes(standard.File));
    }
}

// A job that counts the levels it deflates.
class TLevelCountingJob : public TCompressJob {
public:
    using TCompressJob::TCompressJob;
    std::atomic<int> FLevelsSaved{0};

protected:
    void SaveLevel(TCompressionLevel Level) override {
        ++FLevelsSaved;
        TCompressJob::SaveLevel(Level);
    }
};

// The nine levels follow the effort only on small images, where they cost
// little beside it; on larger ones the effort's own encoding stands.
TEST(EffortJob, LevelsFollowTheEffortOnlyOnSmallImages) {
    struct TCase {
        uint32_t Width, Height;
        bool LevelsRun;
    };
    for (const TCase& c : {TCase{Side, Side, true}, TCase{200, 120, false}})
        for (TEffort effort : {TEffort::efStrong, TEffort::efMax}) {
            SCOPED_TRACE(std::to_string(c.Width) + " " + EffortName(effort));
            const TBytes stored = MakePng(c.Width, c.Height, 2, 0, NoisyRamp(3));
            TEffortJobRun<TLevelCountingJob> run(stored);
            run.Job.FEffort = effort;
            run.Job.CompressFile();
            EXPECT_EQ(run.Job.FOutcome, coDone);
            EXPECT_EQ(run.Job.FLevelsSaved > 0, c.LevelsRun);
            EXPECT_EQ(RoundTripProblems(stored, ReadFileBytes(run.File)), "");
        }
}

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point Start) {
    return std::chrono::duration<double>(TClock::now() - Start).count();
}

// Seconds the job takes on the file at the effort, Zopfli at that many
// iterations at most.
double SecondsOfRun(const TBytes& File, TEffort Effort, int ZopfliIterations) {
    TEffortJobRun run(File);
    run.Job.FEffort = Effort;
    run.Job.FEffortSettings.ZopfliIterationLimit = ZopfliIterations;
    const TClock::time_point start = TClock::now();
    run.Job.CompressFile();
    return SecondsSince(start);
}

// A run stopped while it works: whether it had ended before the stop, the
// seconds it took to honour the stop, its outcome and whether the file is as
// it was.
struct TStoppedRun {
    bool EndedBeforeStop = false;
    double SecondsToHonour = 0;
    uint8_t Outcome = coSkipped;
    bool FileKept = false;
};

// Runs the job on a thread of its own and raises the stop after the delay.
TStoppedRun StopAfter(double Delay, const TBytes& File, TEffort Effort, int ZopfliIterations) {
    TEffortJobRun run(File);
    run.Job.FEffort = Effort;
    run.Job.FEffortSettings.ZopfliIterationLimit = ZopfliIterations;
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        EXPECT_NO_THROW(run.Job.CompressFile());
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(Delay));
    TStoppedRun stopped;
    stopped.EndedBeforeStop = ended;
    const TClock::time_point stop = TClock::now();
    run.Stop = true;
    worker.join();
    stopped.SecondsToHonour = SecondsSince(stop);
    stopped.Outcome = run.Job.FOutcome;
    stopped.FileKept = ReadFileBytes(run.File) == File;
    return stopped;
}

// Strong's steps are its trials, each a filter and a fast deflate of the
// whole image, and the strongest deflate of the winner. Stopped a quarter
// into a run measured first, it ends within a step or two, long before the
// three quarters left would have run, and leaves the file as it was.
TEST(EffortStop, StrongHonoursAStopWithinAFractionOfTheRun) {
    const TBytes file = MakePng(1500, 1000, 2, 0, NoisyRamp(5));
    const double whole = SecondsOfRun(file, TEffort::efStrong, 1);
    const TStoppedRun run = StopAfter(whole / 4, file, TEffort::efStrong, 1);
    ASSERT_FALSE(run.EndedBeforeStop) << "the run ended within a quarter of its time";
    EXPECT_LT(run.SecondsToHonour, whole / 2) << "of a run of " << whole << " s";
    EXPECT_EQ(run.Outcome, coInterrupted);
    EXPECT_TRUE(run.FileKept);
}

// Max deflates the winner of strong with Zopfli, in parts whose iterations
// run within one library call. A stop during the one part of this image,
// which at these iterations takes many times the bound, is honoured within
// the part.
TEST(EffortStop, MaxHonoursAStopWithinAZopfliPart) {
    if (!ChildWorkForks)
        GTEST_SKIP() << "this build runs a Zopfli part on the calling thread, to its end";
    // Its filtered rows, about 68 KB, make one part.
    const TBytes file = MakePng(150, 150, 2, 0, NoisyRamp(3));
    // Strong's work, and Zopfli at one iteration.
    const double beforeZopfli = SecondsOfRun(file, TEffort::efMax, 1);
    // The stop comes when the run at one iteration would long have ended.
    const TStoppedRun run = StopAfter(3 * beforeZopfli + 0.2, file, TEffort::efMax, 2000);
    ASSERT_FALSE(run.EndedBeforeStop);
    EXPECT_LT(run.SecondsToHonour, 2.0);
    EXPECT_EQ(run.Outcome, coInterrupted);
    EXPECT_TRUE(run.FileKept);
}

TEST(Effort, NamesParse) {
    for (TEffort effort : {TEffort::efStandard, TEffort::efStrong, TEffort::efMax})
        EXPECT_EQ(ParseEffort(EffortName(effort)), effort);
    EXPECT_EQ(ParseEffort("maximum"), std::nullopt);
    EXPECT_EQ(ParseEffort(""), std::nullopt);
}

} // namespace
