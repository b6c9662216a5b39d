// Writing crafted images: rows get the filters asked for, the compressed
// stream is cut into IDAT chunks as promised, and images of no width or of
// 2-bit samples are written as they are held.
#include "png_image.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// An 8-bit grey image of the given rows, stored without filters.
TBytes GreyPng(uint32_t Width, const std::vector<TBytes>& Rows, uint8_t Interlace = 0) {
    TBytes raw;
    for (const TBytes& row : Rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    return PngFile(IhdrData(Width, uint32_t(Rows.size()), 8, 0, Interlace), raw);
}

// Filter type bytes of the rows written for a non-interlaced image.
std::vector<int> FilterTypes(const TBytes& File, uint32_t RowBytes) {
    const TBytes raw = ZlibInflate(IdatData(File));
    std::vector<int> types;
    for (size_t at = 0; at < raw.size(); at += RowBytes + 1)
        types.push_back(raw[at]);
    return types;
}

TEST(Filters, RowsGetTheFilterAsked) {
    const std::vector<TBytes> rows = {{10, 10, 10, 10}, {10, 10, 10, 10}, {1, 5, 2, 9}};
    struct TCase {
        const char* What;
        TFilters Filters;
        std::vector<int> Types;
    };
    const TCase cases[] = {
        {"default Sub", TFilters{pfSub}, {1, 1, 1}},
        {"empty", TFilters{}, {0, 0, 0}},
        {"None alone", TFilters{pfNone}, {0, 0, 0}},
        {"Up alone", TFilters{pfUp}, {2, 2, 2}},
        {"Paeth alone", TFilters{pfPaeth}, {4, 4, 4}},
        // Row 0: Sub 10,0,0,0 and Up 10,10,10,10 both score 2: the tie keeps Sub.
        // Row 1: Up gives zeros and scores 2, Sub too: Sub again. Row 2: no
        // candidate repeats a byte, so None.
        {"Sub and Up", TFilters{pfSub, pfUp}, {1, 1, 0}},
        {"all five", TFilters{pfNone, pfSub, pfUp, pfAverage, pfPaeth}, {0, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TPngImage image;
        LoadFromBytes(image, GreyPng(4, rows));
        image.SetFilters(c.Filters);
        const TBytes output = SaveToBytes(image);
        EXPECT_EQ(FilterTypes(output, 4), c.Types);
        EXPECT_EQ(DecodeWithLibpng(output), DecodeWithLibpng(GreyPng(4, rows)));
    }
}

TEST(Filters, RowsOfTwoBytesScoreNothing) {
    TPngImage image;
    LoadFromBytes(image, GreyPng(2, {{5, 5}, {5, 5}}));
    image.SetFilters({pfSub, pfUp});
    EXPECT_EQ(FilterTypes(SaveToBytes(image), 2), (std::vector<int>{0, 0}));
}

// A grey image of noise, which deflate cannot shrink.
TBytes NoisePng(uint32_t Width, uint32_t Height) {
    std::mt19937 random(42);
    std::vector<TBytes> rows(Height, TBytes(Width));
    for (TBytes& row : rows)
        for (uint8_t& b : row)
            b = uint8_t(random());
    return GreyPng(Width, rows);
}

TEST(IdatChunks, CutAtMaxIdatSizeWithoutEmptyChunks) {
    TPngImage image;
    LoadFromBytes(image, NoisePng(400, 400));
    std::vector<uint32_t> sizes;
    const TBytes output = SaveToBytes(image);
    const uint32_t total = uint32_t(IdatData(output, &sizes).size());
    ASSERT_GT(total, 2u * 65535);
    ASSERT_LT(total, 3u * 65535);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{65535, 65535, total - 2 * 65535}));

    // A stream exactly as long as the chunk size fills one chunk, no more.
    image.SetMaxIdatSize(int32_t(total));
    sizes.clear();
    IdatData(SaveToBytes(image), &sizes);
    EXPECT_EQ(sizes, std::vector<uint32_t>{total});
}

TEST(IdatChunks, HeightZeroWritesOneChunkOfAnEmptyStream) {
    TPngImage image;
    LoadFromBytes(image, GreyPng(3, {}));
    std::vector<uint32_t> sizes;
    const TBytes data = IdatData(SaveToBytes(image), &sizes);
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_TRUE(ZlibInflate(data).empty());
}

// The image data is the very stream zlib writes of the same rows at each
// level, which holds every deflate setting (window, memory, strategy) to
// zlib's own; noise fills more than one block of deflate's symbol buffer.
TEST(Save, ImageDataIsZlibsOwnStreamAtEachLevel) {
    TPngImage image;
    LoadFromBytes(image, NoisePng(400, 400));
    for (int level = 1; level <= 9; ++level) {
        image.SetCompressionLevel(TCompressionLevel(level));
        const TBytes data = IdatData(SaveToBytes(image));
        EXPECT_TRUE(data == ZlibCompress(ZlibInflate(data), level)) << "level " << level;
    }
}

// Rows of width 0 hold only their filter byte; they are written the same way.
TEST(Save, ImagesOfWidthZero) {
    const std::pair<uint8_t, uint8_t> formats[] = {{8, 0}, {1, 3}, {16, 4}, {8, 6}};
    for (const auto& [depth, colorType] : formats)
        for (uint8_t interlace : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << int(depth) << "/" << int(colorType) << "/" << int(interlace));
            const TBytes raw = interlace ? TBytes{} : TBytes{0, 0, 0};
            TPngImage image;
            LoadFromBytes(image, PngFile(IhdrData(0, 3, depth, colorType, interlace), raw));
            const TBytes output = SaveToBytes(image);
            // The default filter still names Sub on every row.
            const TBytes filterBytes = interlace ? TBytes{} : TBytes{1, 1, 1};
            EXPECT_EQ(ZlibInflate(IdatData(output)), filterBytes);
            TPngImage again;
            LoadFromBytes(again, output);
            EXPECT_EQ(again.Height(), 3u);
        }
}

TEST(Adam7, NarrowImageWritesOnlyItsPasses) {
    std::vector<TBytes> rows;
    for (uint8_t r = 0; r < 8; ++r)
        rows.push_back({uint8_t(r * 3)});
    TPngImage image;
    LoadFromBytes(image, GreyPng(1, rows));
    image.SetInterlaceMethod(imAdam7);
    const TBytes output = SaveToBytes(image);
    // Passes 1, 3, 5 and 7 hold rows 0, 4 | 2, 6 | 1, 3, 5, 7: eight rows of 2 bytes.
    EXPECT_EQ(ZlibInflate(IdatData(output)).size(), 16u);
    EXPECT_EQ(DecodeWithLibpng(output), DecodeWithLibpng(GreyPng(1, rows)));
}

TEST(Save, TwoSavesWriteTheSameBytes) {
    TPngImage image;
    image.LoadFromFile(PngSuiteDir() + "/basi6a16.png");
    EXPECT_EQ(SaveToBytes(image), SaveToBytes(image));
}

TEST(Save, TwoBitImagesBecomeFourBitImages) {
    const TBytes grey = PngFile(IhdrData(4, 1, 2, 0), {0, 0x1B});
    TPngImage image;
    LoadFromBytes(image, grey);
    const TBytes output = SaveToBytes(image);
    EXPECT_EQ(ParseChunks(output)[0].Data[8], 4);
    EXPECT_EQ(DecodeWithLibpng(output).Values, (std::vector<uint16_t>{0, 5, 10, 15}));
    EXPECT_EQ(image.Header().BitDepth(), 4);
    EXPECT_EQ(SaveToBytes(image), output);
}

} // namespace
