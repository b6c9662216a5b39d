// Filter trials: rows filtered in parts and in place match the whole image,
// and a zlib stream outgrows a short estimate.
#include "png_deflate.h"
#include "png_filter_trials.h"

#include <gtest/gtest.h>

#include <set>
#include <zlib.h>

namespace {

// Rows of three-byte pixels: smooth on the left, noisy on the right, with
// flat bands, so that the adaptive strategies choose several filters.
TPackedImage MixedImage() {
    TPackedImage image;
    image.Height = 48;
    image.RowBytes = 3 * 64;
    image.PixelBytes = 3;
    image.Rows.resize(size_t{image.RowBytes} * image.Height);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < image.Height; ++y)
        for (uint32_t x = 0; x < image.RowBytes; ++x) {
            noise = noise * 1103515245 + 12345;
            const bool flat = y % 16 < 4;
            const bool smooth = x < image.RowBytes / 2;
            image.Rows[size_t{y} * image.RowBytes + x] = flat     ? 90
                                                         : smooth ? uint8_t(x + 2 * y)
                                                                  : uint8_t(noise >> 16);
        }
    return image;
}

// One row of bytes far from zero, all alike.
TPackedImage FlatRow() {
    TPackedImage image;
    image.Height = 1;
    image.RowBytes = 16;
    image.PixelBytes = 1;
    image.Rows.assign(image.RowBytes, 200);
    return image;
}

} // namespace

// Rows taken one at a time, the output emptied after each, make the same
// image data as the whole image filtered at once, so trials may deflate it in
// parts; the filters they report rebuild it in the packed rows' own storage,
// and undoing them there gives the rows back.
TEST(FilterTrials, RowsInPartsAndInPlaceMatchTheWholeImage) {
    const TPackedImage image = MixedImage();
    std::vector<TFilterStrategy> strategies(FilterStrategies.begin(), FilterStrategies.end());
    strategies.push_back(TFilterStrategy::fsSmallestDeflate);
    for (const TFilterStrategy strategy : strategies) {
        SCOPED_TRACE(int(strategy));
        const std::vector<uint8_t> whole = FilterImage(image, strategy);
        TImageFilter filter(image, strategy);
        std::vector<uint8_t> joined;
        std::vector<TFilter> filters;
        while (!filter.Done()) {
            std::vector<uint8_t> part;
            filters.push_back(filter.AppendRow(part));
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(joined, whole);
        // The strategies after the five filters choose row by row.
        if (strategy >= TFilterStrategy::fsMinimumSum) {
            EXPECT_GT(std::set<TFilter>(filters.begin(), filters.end()).size(), 2u);
        }
        TPackedImage copy = image;
        std::vector<uint8_t> inPlace = FilterImageInPlace(std::move(copy), filters);
        EXPECT_EQ(inPlace, whole);
        const TPackedImage restored =
            UnfilterImageInPlace(std::move(inPlace), image.RowBytes, image.PixelBytes);
        EXPECT_EQ(restored.Height, image.Height);
        EXPECT_EQ(restored.Rows, image.Rows);
    }
}

// A stream given too little room at first is made again with all it may
// need: complete, and the same as with room enough.
TEST(FilterTrials, ZlibStreamOutgrowsAShortEstimate) {
    const std::vector<uint8_t> data = FilterImage(MixedImage(), TFilterStrategy::fsNone);
    TLibdeflate deflater(StrongestDeflateLevel);
    const std::vector<uint8_t> roomy = deflater.ZlibStream(data.data(), data.size(), data.size());
    const std::vector<uint8_t> tight = deflater.ZlibStream(data.data(), data.size(), 16);
    EXPECT_EQ(tight, roomy);
    std::vector<uint8_t> inflated(data.size());
    uLongf length = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &length, tight.data(), tight.size()), Z_OK);
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(inflated, data);
}

// A stream below a limit is the whole stream when it fits and nothing when
// it would reach the limit.
TEST(FilterTrials, ZlibStreamBelowALimitFitsOrIsNothing) {
    const std::vector<uint8_t> data = FilterImage(MixedImage(), TFilterStrategy::fsNone);
    TLibdeflate deflater(StrongestDeflateLevel);
    const std::vector<uint8_t> whole = deflater.ZlibStream(data.data(), data.size(), data.size());
    EXPECT_EQ(deflater.ZlibStreamBelow(data.data(), data.size(), whole.size() + 1), whole);
    EXPECT_TRUE(deflater.ZlibStreamBelow(data.data(), data.size(), whole.size()).empty());
    for (size_t limit : {size_t{0}, size_t{1}})
        EXPECT_TRUE(deflater.ZlibStreamBelow(data.data(), data.size(), limit).empty());
}

// Strong and max write the same bytes on every machine only with the pinned
// libdeflate built into the program, whatever the system holds.
TEST(DeflateLibraries, ThePinnedLibdeflateIsBuiltIn) {
    EXPECT_EQ(DeflateLibraryVersions().rfind(std::string("libdeflate ") +
                                                 TINDREL_PINNED_LIBDEFLATE_VERSION + ", zlib " +
                                                 zlibVersion() + ", Zopfli ",
                                             0),
              0u)
        << DeflateLibraryVersions();
}

// A flat row of bytes far from zero: unfiltered it is one pair repeated,
// which the fewest-pairs choice keeps, while its sum of absolute values is
// least after the sub filter.
TEST(FilterTrials, FewestPairsAndMinimumSumChooseByTheirOwnMeasure) {
    EXPECT_EQ(FilterImage(FlatRow(), TFilterStrategy::fsFewestPairs).at(0), pfNone);
    EXPECT_EQ(FilterImage(FlatRow(), TFilterStrategy::fsMinimumSum).at(0), pfSub);
}

// Each row adds the same noise to the row above: filtered by up, every row
// after the first repeats the first row, and the fewest-literals and
// smallest-deflate choices find that, where the sum of absolute values sees
// noise under every filter. A ramp repeats itself within its row once
// filtered by sub.
TEST(FilterTrials, FewestLiteralsAndSmallestDeflateFollowRepeatsOfEarlierRows) {
    TPackedImage noise;
    noise.Height = 8;
    noise.RowBytes = 64;
    noise.PixelBytes = 1;
    noise.Rows.resize(size_t{noise.RowBytes} * noise.Height);
    uint32_t seed = 2024;
    for (uint32_t x = 0; x < noise.RowBytes; ++x) {
        seed = seed * 1103515245 + 12345;
        for (uint32_t y = 0; y < noise.Height; ++y)
            noise.Rows[size_t{y} * noise.RowBytes + x] = uint8_t((y + 1) * (seed >> 16));
    }
    const auto rowFilters = [&](TFilterStrategy Strategy) {
        const std::vector<uint8_t> data = FilterImage(noise, Strategy);
        std::vector<uint8_t> filters;
        for (uint32_t y = 1; y < noise.Height; ++y)
            filters.push_back(data.at(size_t{y} * (noise.RowBytes + 1)));
        return filters;
    };
    for (TFilterStrategy strategy :
         {TFilterStrategy::fsFewestLiterals, TFilterStrategy::fsSmallestDeflate})
        EXPECT_EQ(rowFilters(strategy), std::vector<uint8_t>(noise.Height - 1, pfUp))
            << int(strategy);
    EXPECT_NE(rowFilters(TFilterStrategy::fsMinimumSum),
              std::vector<uint8_t>(noise.Height - 1, pfUp));
    TPackedImage ramp = FlatRow();
    for (size_t x = 0; x < ramp.Rows.size(); ++x)
        ramp.Rows[x] = uint8_t(3 * x);
    EXPECT_EQ(FilterImage(ramp, TFilterStrategy::fsFewestLiterals).at(0), pfSub);
}
