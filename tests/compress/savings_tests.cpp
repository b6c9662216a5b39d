// Stripping chunks, cleaning transparent pixels, and the job's check of
// both against the file.
#include "compress_job.h"
#include "effort_checks.h"
#include "png_clean_alpha.h"
#include "png_strip.h"
#include "savings_fixtures.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(StripLevel, NamesAreSafeAndAllOnly) {
    EXPECT_EQ(ParseStripLevel("safe"), TStripLevel::slSafe);
    EXPECT_EQ(ParseStripLevel("all"), TStripLevel::slAll);
    for (const char* other : {"none", "Safe", "ALL", "", "safe "})
        EXPECT_EQ(ParseStripLevel(other), std::nullopt) << other;
    EXPECT_STREQ(StripLevelName(TStripLevel::slAll), "all");
}

// Each group's file loses and keeps what its table says at each level, in
// the codec alone; the tool and the window tests go through the same table.
TEST(StripChunks, EachGroupAtEachLevel) {
    for (const TStripFixture& fixture : StripFixtures()) {
        const std::pair<TStripLevel, const std::vector<std::string>*> levels[] = {
            {TStripLevel::slNone, &fixture.KeptAtNone},
            {TStripLevel::slSafe, &fixture.KeptAtSafe},
            {TStripLevel::slAll, &fixture.KeptAtAll}};
        for (const auto& [level, kept] : levels) {
            SCOPED_TRACE(fixture.Name + " at " + StripLevelName(level));
            TPngImage image;
            LoadFromBytes(image, fixture.File);
            StripChunks(image, level);
            const TBytes saved = SaveToBytes(image);
            EXPECT_EQ(NotableChunks(saved), *kept);
            EXPECT_EQ(DecodeWithLibpngAsRgba(saved), DecodeWithLibpngAsRgba(fixture.File));
        }
    }
}

TEST(StripChunks, UnknownAncillaryChunksStayAtSafeOnly) {
    for (const char* name : {"prVt", "vpAg", "zzzz", "eXIF"}) {
        EXPECT_EQ(ChunkFateAt(name, TStripLevel::slSafe), TChunkFate::cfKeep) << name;
        EXPECT_EQ(ChunkFateAt(name, TStripLevel::slAll), TChunkFate::cfRemove) << name;
    }
}

TEST(OrientationOnlyExif, KeepsTheOrientationInItsByteOrderAndNothingElse) {
    const TBytes withPosition = ExifWithPosition(6);
    EXPECT_EQ(OrientationOnlyExif(withPosition.data(), withPosition.size()), OrientationOnly(6));
    // The same in Intel byte order, written by hand.
    const TBytes intel = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3,
                          0,   1,   0,  0, 0, 8, 0, 0, 0, 0, 0,    0, 0};
    EXPECT_EQ(OrientationOnlyExif(intel.data(), intel.size()), intel);
    for (uint16_t normalOrNone : {0, 1, 9}) {
        const TBytes exif = ExifWithPosition(normalOrNone);
        EXPECT_EQ(OrientationOnlyExif(exif.data(), exif.size()), std::nullopt) << normalOrNone;
    }
}

// Offsets and counts that point past the data are never followed.
TEST(OrientationOnlyExif, DamagedDataGivesNothing) {
    const TBytes whole = ExifWithPosition(6);
    // The orientation entry ends at byte 34.
    for (size_t size = 0; size < 34; ++size)
        EXPECT_EQ(OrientationOnlyExif(whole.data(), size), std::nullopt) << size;
    TBytes farDirectory = whole;
    farDirectory[4] = 0xFF;
    TBytes manyEntries = whole;
    manyEntries[8] = 0xFF;
    manyEntries[9] = 0xFF;
    manyEntries[22] = 0; // the orientation's tag no longer matches
    TBytes badMark = whole;
    badMark[1] = 'I';
    for (const TBytes& damaged : {farDirectory, manyEntries, badMark})
        EXPECT_EQ(OrientationOnlyExif(damaged.data(), damaged.size()), std::nullopt);
}

constexpr TFilterStrategy SubOnly[] = {TFilterStrategy::fsSub};

// Loads the file twice: as it is, and cleaned.
struct TCleaned {
    explicit TCleaned(const TBytes& File, const TCleanTrial& Trial = {SubOnly, false}) {
        LoadFromBytes(Original, File);
        LoadFromBytes(Image, File);
        Changed = CleanTransparentPixels(Image, Trial);
    }
    TPngImage Original;
    TPngImage Image;
    bool Changed = false;
};

// Alpha-0 pixels whose colour is noise, in each layout that has them.
TEST(CleanTransparentPixels, ChangesOnlyTheColourUnderFullTransparency) {
    std::mt19937 random(5);
    // Past 16 KiB of image data the fills are measured with one strategy, fast.
    const auto noisy = [&](int ColorType, int BitDepth, uint32_t Width = 12) {
        const int channels = ChannelCount(ColorType);
        const uint32_t top = (1u << BitDepth) - 1;
        std::vector<uint16_t> samples;
        for (int pixel = 0; pixel < int(Width) * 10; ++pixel) {
            const bool clear = pixel % 3 != 0;
            for (int c = 0; c + 1 < channels; ++c)
                samples.push_back(uint16_t(clear ? random() & top : pixel * 2 + c));
            samples.push_back(uint16_t(clear ? 0 : pixel % 2 ? top : top / 2));
        }
        return PngOf(Width, 10, uint8_t(BitDepth), uint8_t(ColorType), samples);
    };
    const auto palette = [&](int BitDepth) {
        const uint32_t entries = 1u << BitDepth;
        std::vector<uint16_t> indices;
        for (int pixel = 0; pixel < 12 * 10; ++pixel)
            indices.push_back(uint16_t(pixel % 3 ? random() % entries : entries - 1));
        TBytes plte;
        for (uint32_t e = 0; e < entries; ++e)
            plte.insert(plte.end(), {uint8_t(e), uint8_t(e * 3), uint8_t(e * 5)});
        // Every entry but the last is fully transparent.
        const TBytes trns(entries - 1, 0);
        return PngOf(12, 10, uint8_t(BitDepth), 3, indices, {{"PLTE", plte}, {"tRNS", trns}});
    };
    const std::pair<std::string, TBytes> cases[] = {{"RGBA 8", noisy(6, 8)},
                                                    {"RGBA 16", noisy(6, 16)},
                                                    {"grey alpha 8", noisy(4, 8)},
                                                    {"grey alpha 16", noisy(4, 16)},
                                                    {"palette 2", palette(2)},
                                                    {"palette 4", palette(4)},
                                                    {"palette 8", palette(8)},
                                                    {"icon", NoisyTransparentIcon()},
                                                    {"RGBA 16, large", noisy(6, 16, 300)}};
    for (const auto& [name, file] : cases)
        for (const TCleanTrial& trial :
             {TCleanTrial{SubOnly, false}, TCleanTrial{FilterStrategies, true}}) {
            SCOPED_TRACE(name);
            TCleaned cleaned(file, trial);
            EXPECT_TRUE(cleaned.Changed);
            EXPECT_TRUE(SamePixels(cleaned.Original, cleaned.Image, TPixelMatch::pmVisible));
            EXPECT_FALSE(SamePixels(cleaned.Original, cleaned.Image));
            const TBytes saved = SaveToBytes(cleaned.Image);
            EXPECT_EQ(VisiblePixelProblems(file, saved), "");
        }
}

// A colour key, no transparent pixel, and hidden colours no fill beats.
TEST(CleanTransparentPixels, LeavesWhatCannotOrNeedNotChangeAlone) {
    const std::vector<uint16_t> opaque(6 * 4 * 4, 255);
    const std::vector<uint16_t> clear(6 * 4 * 4, 0);
    for (const TBytes& file :
         {ColourKeyPicture(), PngOf(6, 4, 8, 6, opaque), PngOf(6, 4, 8, 6, clear)}) {
        TCleaned cleaned(file);
        EXPECT_FALSE(cleaned.Changed);
        EXPECT_EQ(SaveToBytes(cleaned.Image), SaveToBytes(cleaned.Original));
    }
}

TEST(CleanTransparentPixels, PaletteTakesTheFirstTransparentEntry) {
    TCleaned cleaned(PaletteWithTransparentEntries());
    ASSERT_TRUE(cleaned.Changed);
    const TSamples indices = DecodeWithLibpng(SaveToBytes(cleaned.Image));
    for (uint16_t index : indices.Values)
        EXPECT_TRUE(index == 0 || index >= 4) << index;
}

TEST(SamePixels, VisibleMatchStillComparesAlphaEverywhere) {
    const std::vector<uint16_t> base = {10, 20, 30, 0, 40, 50, 60, 255};
    const auto file = [](std::vector<uint16_t> Samples) { return PngOf(2, 1, 8, 6, Samples); };
    TPngImage original;
    LoadFromBytes(original, file(base));
    const std::pair<std::vector<uint16_t>, bool> cases[] = {
        {{99, 99, 99, 0, 40, 50, 60, 255}, true},
        {{10, 20, 30, 1, 40, 50, 60, 255}, false},
        {{10, 20, 30, 0, 40, 50, 61, 255}, false}};
    for (const auto& [samples, visible] : cases) {
        TPngImage other;
        LoadFromBytes(other, file(samples));
        EXPECT_EQ(SamePixels(original, other, TPixelMatch::pmVisible), visible);
        EXPECT_FALSE(SamePixels(original, other));
    }
}

TEST(VerifySavings, ComparesWhatTheSavingsKeep) {
    const std::vector<uint16_t> base = {10, 20, 30, 0, 40, 50, 60, 255};
    const auto file = [](std::vector<uint16_t> Samples) { return PngOf(2, 1, 8, 6, Samples); };
    TPngImage original;
    LoadFromBytes(original, file(base));
    const TBytes hiddenChanged = file({0, 0, 0, 0, 40, 50, 60, 255});
    const TBytes visibleChanged = file({10, 20, 30, 0, 40, 50, 0, 255});
    const TSavings strip{TStripLevel::slAll, false};
    const TSavings clean{TStripLevel::slNone, true};
    EXPECT_NO_THROW(VerifySavings(original, file(base), strip));
    EXPECT_THROW(VerifySavings(original, hiddenChanged, strip), EEffortMismatch);
    EXPECT_NO_THROW(VerifySavings(original, hiddenChanged, clean));
    EXPECT_THROW(VerifySavings(original, visibleChanged, clean), EEffortMismatch);
}

// The job, as both front ends run it, on a file of each kind.
struct TSavingsJob {
    TScratchFolder Folder;
    std::string File = Folder / "image.png";
    std::atomic<bool> Stop{false};
    TCompressJob Job{Stop};

    TBytes Run(const TBytes& Input, TSavings Savings, TEffort Effort = TEffort::efStandard) {
        WriteFileBytes(File, Input);
        Job.FFileName = File;
        Job.FCreateBackup = false;
        Job.FSavings = Savings;
        Job.FEffort = Effort;
        Job.CompressFile();
        return ReadFileBytes(File);
    }
};

TEST(SavingsJob, CleanAlphaShrinksTheIconAtEveryEffort) {
    const TBytes icon = NoisyTransparentIcon();
    for (TEffort effort : {TEffort::efStandard, TEffort::efStrong, TEffort::efMax}) {
        SCOPED_TRACE(EffortName(effort));
        TSavingsJob plain;
        TSavingsJob cleaned;
        const TBytes plainOutput = plain.Run(icon, {}, effort);
        const TBytes cleanedOutput = cleaned.Run(icon, {TStripLevel::slNone, true}, effort);
        EXPECT_EQ(cleaned.Job.FOutcome, coDone);
        EXPECT_LT(cleanedOutput.size(), plainOutput.size());
        EXPECT_EQ(VisiblePixelProblems(icon, cleanedOutput), "");
        EXPECT_EQ(cleaned.Job.FWarning, "");
    }
}

// Noise that no encoding makes smaller than its stored, unfiltered rows
// deflated at level 9, with a text and a time: stripping still takes them
// out, keeping the file's image data byte for byte, at every effort.
TEST(SavingsJob, StrippingNeedsNoSmallerEncoding) {
    const TSampleFunction noise = BinaryNoise(4);
    std::vector<uint16_t> samples;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 48; ++x)
            samples.push_back(noise(x, y, 0));
    const TBytes file =
        PngOf(48, 48, 8, 0, samples,
              {{"tEXt", Concat({AsBytes("Comment"), {0}, AsBytes("scanned at the office")})},
               {"tIME", {7, 232, 5, 17, 12, 0, 0}}},
              9);
    {
        TSavingsJob plain;
        plain.Run(file, {});
        ASSERT_EQ(plain.Job.FOutcome, coSkipped) << "no encoding may beat the fixture";
    }
    for (TEffort effort : {TEffort::efStandard, TEffort::efStrong}) {
        SCOPED_TRACE(EffortName(effort));
        TSavingsJob stripped;
        const TBytes output = stripped.Run(file, {TStripLevel::slSafe, false}, effort);
        EXPECT_EQ(stripped.Job.FOutcome, coDone);
        EXPECT_EQ(ChunkData(output, "tEXt"), TBytes{});
        EXPECT_EQ(ChunkData(output, "tIME"), TBytes{});
        EXPECT_LE(output.size(), file.size() - 2 * ChunkFramingSize - 28);
        EXPECT_EQ(DecodeWithLibpngAsRgba(output), DecodeWithLibpngAsRgba(file));
        // Strong may find a smaller format; standard keeps the data as it is.
        if (effort == TEffort::efStandard) {
            EXPECT_EQ(IdatData(output), IdatData(file));
            EXPECT_EQ(NotableChunks(output), std::vector<std::string>{});
        }
    }
}

// A 2-bit image is written at 4 bits, so its own image data no longer fits
// the header: it is not offered, and the file stays whole when no encoding
// beats it.
TEST(SavingsJob, ImageDataThatNoLongerFitsTheHeaderIsNotKept) {
    const TSampleFunction noise = BinaryNoise(5);
    std::vector<uint16_t> samples;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 48; ++x)
            samples.push_back(uint16_t(noise(x, y, 0) * 3));
    const TBytes file = PngOf(48, 48, 2, 0, samples,
                              {{"tEXt", Concat({AsBytes("Comment"), {0}, AsBytes("grey")})}}, 9);
    TSavingsJob stripped;
    const TBytes output = stripped.Run(file, {TStripLevel::slSafe, false});
    EXPECT_EQ(stripped.Job.FOutcome, coSkipped);
    EXPECT_EQ(output, file);
}

// A tRNS chunk beside an alpha channel: decoders disagree on its pixels, so
// nothing is stripped or cleaned, and the warning says so.
TEST(SavingsJob, PixelsThatCannotBeComparedKeepEverything) {
    const std::vector<uint16_t> samples(4 * 4 * 4, 200);
    const TBytes file = PngOf(
        4, 4, 8, 6, samples,
        {{"tRNS", {0, 1, 0, 2, 0, 3}}, {"tEXt", Concat({AsBytes("Author"), {0}, AsBytes("Jane")})}},
        0);
    TSavingsJob job;
    const TBytes output = job.Run(file, {TStripLevel::slAll, true});
    EXPECT_EQ(job.Job.FWarning, SavingsLeftOutWarning);
    EXPECT_EQ(NotableChunks(output), NotableChunks(file));
}

} // namespace
