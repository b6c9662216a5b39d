// The small pieces every encoding path shares: the row filters, the packing
// of samples below 8 bits, the pixel format's sizes and the chunk writer,
// each against a plain statement of what PNG defines.
#include "png_chunk.h"
#include "png_filter.h"
#include "png_format.h"
#include "stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

// PNG's filter definitions written out byte by byte, with a and c taken as 0
// before the first whole pixel.
uint8_t Predictor(TFilter Filter, int A, int B, int C) {
    switch (Filter) {
    case pfSub:
        return uint8_t(A);
    case pfUp:
        return uint8_t(B);
    case pfAverage:
        // The sum is taken in int and can reach 510. With A = B = 255 the result is 255, while a
        // sum cut to 8 bits would give 254 / 2 = 127.
        return uint8_t((A + B) / 2);
    case pfPaeth: {
        const int p = A + B - C;
        const int pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
        // On a tie A goes before B and B before C. With A = 10, B = 25, C = 20: p = 15, pa = 5, pb
        // = 10, pc = 5, so A wins over C with the same distance.
        return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
    }
    default:
        return 0;
    }
}

// Filters as an encoder does: the predictor sees the raw bytes of Row and Above, never bytes
// already filtered. Above must be at least as long as Row.
TBytes ReferenceFilter(TFilter Filter, const TBytes& Row, const TBytes& Above, uint32_t Bpp) {
    TBytes out(Row.size());
    for (size_t j = 0; j < Row.size(); ++j) {
        // In the first Bpp bytes there is no pixel to the left, so a and c are 0. A row shorter
        // than a pixel, such as 1 byte at a distance of 3, uses only the byte above.
        const int a = j >= Bpp ? Row[j - Bpp] : 0;
        const int c = j >= Bpp ? Above[j - Bpp] : 0;
        // The difference wraps modulo 256: 5 minus a prediction of 10 is stored as 251.
        out[j] = uint8_t(Row[j] - Predictor(Filter, a, Above[j], c));
    }
    return out;
}

// Takes the generator by reference, so each call goes on in its sequence and row and above get
// different bytes.
TBytes RandomBytes(std::mt19937& Random, size_t Size) {
    TBytes bytes(Size);
    for (uint8_t& b : bytes)
        b = uint8_t(Random());
    return bytes;
}

TEST(FilterKernel, EveryFilterMatchesItsDefinitionAndUndoesItself) {
    // The fixed seed gives the same rows in every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Row sizes and pixel distances of every layout, rows shorter than a pixel included.
    const std::pair<uint32_t, uint32_t> shapes[] = {{1, 1},  {5, 1}, {2, 2},  {1, 3}, {12, 3},
                                                    {16, 4}, {3, 6}, {48, 6}, {40, 8}};
    for (const auto& [size, bpp] : shapes)
        for (TFilter filter : {pfNone, pfSub, pfUp, pfAverage, pfPaeth}) {
            SCOPED_TRACE(testing::Message()
                         << "size " << size << ", bpp " << bpp << ", filter " << int(filter));
            const TBytes row = RandomBytes(random, size);
            const TBytes above = RandomBytes(random, size);
            TBytes filtered(size);
            FilterRow(filter, row.data(), above.data(), size, bpp, filtered.data());
            EXPECT_EQ(filtered, ReferenceFilter(filter, row, above, bpp));
            // Undoes the filter in place, with the same raw row above that filtering used. The
            // comparison with row shows that nothing is lost.
            UnfilterRow(filter, filtered.data(), above.data(), size, bpp);
            EXPECT_EQ(filtered, row);
        }
}

TEST(PackedSamples, RowOfSamplesBelowEightBits) {
    struct TCase {
        int Depth;
        std::vector<unsigned> Samples;
        TBytes Row;
    };
    // The first sample takes the highest bits of a byte. At depth 1 the first eight samples make
    // 10110001 = 0xB1, and the ninth is the top bit of the next byte, 0x80.
    const TCase cases[] = {
        {1, {1, 0, 1, 1, 0, 0, 0, 1, 1}, {0xB1, 0x80}},
        {2, {3, 0, 2, 1, 1}, {0xC9, 0x40}},
        {4, {0xA, 0x5, 0xF}, {0xA5, 0xF0}},
        {8, {0x12, 0xFE}, {0x12, 0xFE}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Depth);
        TBytes row(c.Row.size(), 0);
        for (size_t i = 0; i < c.Samples.size(); ++i)
            PutPackedSample(row.data(), i, c.Depth, c.Samples[i]);
        EXPECT_EQ(row, c.Row);
        // Reads from the expected row rather than the one just written, so matching mistakes in
        // writer and reader cannot cancel out.
        for (size_t i = 0; i < c.Samples.size(); ++i)
            EXPECT_EQ(PackedSample(c.Row.data(), i, c.Depth), c.Samples[i]) << i;
    }
}

TEST(PixelFormat, SizesFollowFromColourTypeAndDepth) {
    struct TCase {
        uint8_t ColorType, BitDepth;
        int Channels;
        uint32_t RowBytesOf5, PixelBytes;
    };
    // Row sizes round up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes. PixelBytes
    // does not go below 1, even where a pixel is a single bit.
    const TCase cases[] = {
        {0, 1, 1, 1, 1},   {0, 2, 1, 2, 1},  {0, 16, 1, 10, 2}, {2, 8, 3, 15, 3},
        {2, 16, 3, 30, 6}, {3, 4, 1, 3, 1},  {3, 8, 1, 5, 1},   {4, 8, 2, 10, 2},
        {4, 16, 2, 20, 4}, {6, 8, 4, 20, 4}, {6, 16, 4, 40, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.ColorType) << "/" << int(c.BitDepth));
        const std::optional<TPixelFormat> format =
            TPixelFormat::FromHeader(c.ColorType, c.BitDepth);
        ASSERT_TRUE(format);
        EXPECT_TRUE(format->Supported());
        EXPECT_EQ(format->Channels(), c.Channels);
        EXPECT_EQ(format->RowBytes(5), c.RowBytesOf5);
        EXPECT_EQ(format->PixelBytes(), c.PixelBytes);
    }
    for (uint8_t type : {1, 5, 7, 255})
        EXPECT_FALSE(TPixelFormat::FromHeader(type, 8)) << int(type);
    // A known colour type with a depth it does not allow still gives a format, and only
    // Supported() turns it down.
    for (const auto& [type, depth] : {std::pair{2, 4}, {4, 2}, {6, 1}, {0, 3}, {3, 32}})
        EXPECT_FALSE(TPixelFormat::FromHeader(uint8_t(type), uint8_t(depth))->Supported())
            << type << "/" << depth;
}

TEST(ChunkWriter, WritesLengthNameDataAndCrc) {
    // No data, a few bytes, and a length that does not fit in 16 bits.
    for (const TBytes& data : {TBytes{}, AsBytes("gamma"), TBytes(70000, 0xA5)}) {
        TMemoryStream stream;
        WriteChunk(stream, {'t', 'E', 'X', 't'}, data.data(), uint32_t(data.size()));
        EXPECT_EQ(stream.Bytes(), Chunk("tEXt", data)) << data.size();
    }
}

} // namespace
