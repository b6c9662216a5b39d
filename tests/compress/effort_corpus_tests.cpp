// Every corpus file through the strong and max efforts: libpng reads the
// same pixels from what they write, without a new warning.
#include "effort_checks.h"
#include "png_deflate.h"
#include "png_filter.h"
#include "png_filter_trials.h"
#include "test_params.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<std::string> CorpusFiles() {
    return PngFilesIn(CorpusDir());
}

class EffortCorpus : public testing::TestWithParam<std::string> {};

TEST_P(EffortCorpus, RoundTrips) {
    const TBytes input = ReadFileBytes(CorpusDir() + "/" + GetParam());
    for (TEffort effort : {TEffort::efStrong, TEffort::efMax}) {
        SCOPED_TRACE(EffortName(effort));
        const TEffortRun run = RunEffort(input, effort);
        ASSERT_EQ(run.Outcome, TEffortPipeline::eoEncoded);
        EXPECT_EQ(RoundTripProblems(input, run.Output), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EffortCorpus, testing::ValuesIn(FileParams(CorpusFiles)),
                         FileParamName);

// The image data of an output, with the row length and the distance to the
// byte on the left that its header gives.
struct TImageData {
    TBytes Data;
    size_t RowBytes = 0;
    uint32_t PixelBytes = 0;
};

TImageData ImageDataOf(const TBytes& Output) {
    const TBytes header = ParseChunks(Output).at(0).Data;
    const uint32_t width = uint32_t(header[0]) << 24 | uint32_t(header[1]) << 16 |
                           uint32_t(header[2]) << 8 | header[3];
    const size_t bitsPerPixel = size_t(ChannelCount(header[9])) * header[8];
    return {ZlibInflate(IdatData(Output)), (size_t{width} * bitsPerPixel + 7) / 8,
            uint32_t(std::max<size_t>(1, bitsPerPixel / 8))};
}

TImageData StrongImageData(const char* Name) {
    const TEffortRun run = RunEffort(ReadFileBytes(CorpusDir() + "/" + Name), TEffort::efStrong);
    EXPECT_EQ(run.Outcome, TEffortPipeline::eoEncoded);
    return ImageDataOf(run.Output);
}

// The winner's image data is deflated at the strongest level where it holds
// many repeats, which there shortens it by a few per cent, or is short, and
// at the final level where it is large and noisy, which there ends almost as
// small in less time.
TEST(EffortCorpusRanking, WinnersAreDeflatedAtTheLevelTheirDataWants) {
    const struct {
        const char* Name;
        int Level;
    } cases[] = {{"c25_gnupg-module-overview.png", StrongestDeflateLevel},
                 {"c04_kcachegrind_xtree.png", StrongestDeflateLevel},
                 {"c17_kr-compressed.png", StrongestDeflateLevel},
                 {"s05_rgba_translucent.png", FinalDeflateLevel}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        const TEffortRun run =
            RunEffort(ReadFileBytes(CorpusDir() + "/" + testCase.Name), TEffort::efStrong);
        ASSERT_EQ(run.Outcome, TEffortPipeline::eoEncoded);
        const TBytes data = ImageDataOf(run.Output).Data;
        EXPECT_TRUE(TLibdeflate(testCase.Level).ZlibStream(data.data(), data.size(), data.size()) ==
                    IdatData(run.Output));
    }
}

// The rows of image data unfiltered again, as a packed image.
TPackedImage PackedOf(const TImageData& Image) {
    TPackedImage packed;
    packed.RowBytes = uint32_t(Image.RowBytes);
    packed.PixelBytes = Image.PixelBytes;
    packed.Height = uint32_t(Image.Data.size() / (Image.RowBytes + 1));
    packed.Rows.resize(Image.RowBytes * packed.Height);
    const TBytes zeros(Image.RowBytes, 0);
    for (uint32_t r = 0; r < packed.Height; ++r) {
        uint8_t* row = packed.Rows.data() + r * Image.RowBytes;
        std::copy_n(Image.Data.data() + r * (Image.RowBytes + 1) + 1, Image.RowBytes, row);
        UnfilterRow(Image.Data[r * (Image.RowBytes + 1)], row,
                    r == 0 ? zeros.data() : row - Image.RowBytes, packed.RowBytes,
                    packed.PixelBytes);
    }
    return packed;
}

// On this diagram the rows filtered for the fewest bytes outside repeats
// deflate smallest: the output's filters are that strategy's choice.
TEST(EffortCorpusRanking, DiagramRowsFollowTheFewestLiterals) {
    const TImageData image = StrongImageData("c25_gnupg-module-overview.png");
    const std::vector<uint8_t> fewestLiterals =
        FilterImage(PackedOf(image), TFilterStrategy::fsFewestLiterals);
    EXPECT_TRUE(fewestLiterals == image.Data);
}

// The trial level ranks this drawing's unfiltered rows behind filtered ones,
// but at the strongest level they deflate smaller than any filter gives:
// the output keeps them.
TEST(EffortCorpusRanking, DrawingKeepsTheUnfilteredRowsTheStrongestLevelPrefers) {
    const TImageData image = StrongImageData("c11_demo-button.png");
    EXPECT_TRUE(
        std::all_of(image.Data.begin(), image.Data.end(), [&, i = size_t{0}](uint8_t B) mutable {
            return i++ % (image.RowBytes + 1) != 0 || B == pfNone;
        }));
    const TPackedImage packed = PackedOf(image);
    TLibdeflate strongest(StrongestDeflateLevel);
    const size_t unfiltered = strongest.DeflatedSize(image.Data.data(), image.Data.size());
    for (TFilterStrategy strategy : FilterStrategies) {
        if (strategy == TFilterStrategy::fsNone)
            continue;
        const std::vector<uint8_t> filtered = FilterImage(packed, strategy);
        EXPECT_LT(unfiltered, strongest.DeflatedSize(filtered.data(), filtered.size()))
            << int(strategy);
    }
}

// The trial level cannot rank the filters chosen row by row for its own
// smallest deflate; on these files they deflate smallest at the level the
// output was deflated at, and the outputs keep them: the chart's because
// they win at the judging level, the small icon's among all its finalists,
// the short noisy screenshot's beside the band ranking's choice.
TEST(EffortCorpusRanking, RowByRowSmallestDeflateWinsWhereItDeflatesSmallest) {
    const struct {
        std::string Path;
        int Level;
    } cases[] = {{CorpusDir() + "/c20_cargo-concurrency-over-time.png", StrongestDeflateLevel},
                 {CorpusDir() + "/c41_image-x-generic.png", StrongestDeflateLevel},
                 {KindsDir() + "/k37_scrot.png", StrongestDeflateLevel}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Path);
        const TEffortRun run = RunEffort(ReadFileBytes(testCase.Path), TEffort::efStrong);
        ASSERT_EQ(run.Outcome, TEffortPipeline::eoEncoded);
        const TImageData image = ImageDataOf(run.Output);
        const TPackedImage packed = PackedOf(image);
        EXPECT_TRUE(FilterImage(packed, TFilterStrategy::fsSmallestDeflate) == image.Data);
        TLibdeflate deflater(testCase.Level);
        const size_t kept = deflater.DeflatedSize(image.Data.data(), image.Data.size());
        for (TFilterStrategy strategy : FilterStrategies) {
            const std::vector<uint8_t> filtered = FilterImage(packed, strategy);
            EXPECT_LT(kept, deflater.DeflatedSize(filtered.data(), filtered.size()))
                << int(strategy);
        }
    }
}

// Contenders deflated side by side, each in a copy of its own, and in turn
// in the packed rows' own storage end alike: the smallest stream, the first
// of equals, and at max its image data for Zopfli. Here six contenders
// with a later one winning, two with the second (the unfiltered rows)
// winning, and two with the first winning.
TEST(EffortCorpusRanking, ContendersSideBySideAndInTurnWriteTheSameFile) {
    TEffortSettings inTurn = TestEffortSettings();
    inTurn.SideBySideBytes = 0;
    for (const char* name :
         {"c41_image-x-generic.png", "c11_demo-button.png", "c09_psf-compressed.png"})
        for (TEffort effort : {TEffort::efStrong, TEffort::efMax}) {
            SCOPED_TRACE(std::string(name) + " " + EffortName(effort));
            const TBytes input = ReadFileBytes(CorpusDir() + "/" + name);
            const TEffortRun sideBySide = RunEffort(input, effort);
            ASSERT_EQ(sideBySide.Outcome, TEffortPipeline::eoEncoded);
            EXPECT_TRUE(sideBySide.Output == RunEffort(input, effort, inTurn).Output);
        }
}

// A folder that is there but holds no pictures leaves the suite above empty.
TEST(EffortCorpusFolder, HoldsFiles) {
    EXPECT_FALSE(CorpusFiles().empty()) << CorpusDir();
}

} // namespace
