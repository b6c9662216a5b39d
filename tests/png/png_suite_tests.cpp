// PngSuite: every valid image loads into libpng's samples and every save of
// it, at each level in both interlace methods, keeps those samples and the
// other chunks, cuts its image data into IDAT chunks as promised and holds
// the very deflate streams plain zlib writes at that level; every broken image
// fails with its error kind.
#include "png_image.h"
#include "test_params.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// A stream equals what compress2 makes of its inflated content at the level,
// the reference for every deflate parameter: window, memory, strategy, level.
void ExpectZlibsOwnStream(const TBytes& Stream, int Level) {
    const TBytes reference = ZlibCompress(ZlibInflate(Stream), Level);
    const auto [ours, theirs] =
        std::mismatch(Stream.begin(), Stream.end(), reference.begin(), reference.end());
    EXPECT_TRUE(ours == Stream.end() && theirs == reference.end())
        << Stream.size() << " bytes against zlib's " << reference.size()
        << ", the first different one at " << ours - Stream.begin();
}

// Checks the order rules of a written file: IHDR first, IEND last, one
// consecutive IDAT run; every IDAT chunk but the last full.
void ExpectWellFormed(const TBytes& File, int32_t MaxIdatSize) {
    const auto chunks = ParseChunks(File);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().Name, "IHDR");
    EXPECT_EQ(chunks.back().Name, "IEND");
    size_t first = chunks.size(), last = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].Name == "IDAT") {
            first = std::min(first, i);
            last = i;
        }
    }
    for (size_t i = first; i <= last; ++i) {
        EXPECT_EQ(chunks[i].Name, "IDAT");
        EXPECT_GT(chunks[i].Data.size(), 0u);
        if (i < last)
            EXPECT_EQ(chunks[i].Data.size(), size_t(MaxIdatSize));
        else
            EXPECT_LE(chunks[i].Data.size(), size_t(MaxIdatSize));
    }
}

// Chunks as the load keeps them: one run of image data chunks stands for all.
std::vector<TRawChunk> KeptChunks(const TBytes& File) {
    std::vector<TRawChunk> kept;
    for (TRawChunk& c : ParseChunks(File)) {
        if (c.Name == "IDAT" && !kept.empty() && kept.back().Name == "IDAT")
            continue;
        if (c.Name == "IDAT")
            c.Data.clear();
        kept.push_back(std::move(c));
    }
    return kept;
}

// The length of a zTXt chunk's keyword, its zero byte and the method byte.
size_t ZtxtHeadSize(const TBytes& Data) {
    return size_t(std::find(Data.begin(), Data.end(), 0) - Data.begin()) + 2;
}

// The header as a save writes it: 13 bytes, 2-bit samples as 4-bit ones, the
// interlace method of the save.
TBytes SavedHeader(const TBytes& Loaded, TInterlaceMethod Interlace) {
    TBytes header(Loaded.begin(), Loaded.begin() + 13);
    if (header[8] == 2)
        header[8] = 4;
    header[12] = Interlace;
    return header;
}

// A chunk as loaded against the same chunk as written, compared by what it
// means where the bytes may differ.
void ExpectSameChunk(const TRawChunk& Before, const TRawChunk& After, const TBytes& Ihdr,
                     TInterlaceMethod Interlace, int Level) {
    if (Before.Name == "IHDR") {
        EXPECT_EQ(After.Data, SavedHeader(Before.Data, Interlace));
    } else if (Before.Name == "zTXt") {
        const size_t head = ZtxtHeadSize(Before.Data);
        ASSERT_LE(head, After.Data.size());
        EXPECT_TRUE(
            std::equal(Before.Data.begin(), Before.Data.begin() + long(head), After.Data.begin()));
        const TBytes stream(After.Data.begin() + long(head), After.Data.end());
        EXPECT_EQ(ZlibInflate(stream),
                  ZlibInflate(TBytes(Before.Data.begin() + long(head), Before.Data.end())));
        ExpectZlibsOwnStream(stream, Level);
    } else if (Before.Name == "tRNS" && Ihdr[8] == 2 && Ihdr[9] == 0) {
        EXPECT_EQ(After.Data, (TBytes{0, uint8_t(Before.Data[1] * 5)}));
    } else if (Before.Name != "IDAT") {
        EXPECT_EQ(After.Data, Before.Data);
    }
}

void ExpectChunksKept(const std::vector<TRawChunk>& Before, const std::vector<TRawChunk>& After,
                      TInterlaceMethod Interlace, int Level) {
    ASSERT_EQ(After.size(), Before.size());
    for (size_t i = 0; i < Before.size(); ++i) {
        SCOPED_TRACE(Before[i].Name);
        EXPECT_EQ(After[i].Name, Before[i].Name);
        ExpectSameChunk(Before[i], After[i], Before[0].Data, Interlace, Level);
    }
}

class PngSuiteImage : public testing::TestWithParam<std::string> {};

TEST_P(PngSuiteImage, EverySaveKeepsSamplesAndChunksAndHoldsZlibsStreams) {
    const TBytes input = ReadFileBytes(PngSuiteDir() + "/" + GetParam());
    const TSamples samples = AsHeld(DecodeWithLibpng(input));
    const TSamples rgba = DecodeWithLibpngAsRgba(input);
    const std::vector<TRawChunk> kept = KeptChunks(input);
    TPngImage image;
    LoadFromBytes(image, input);
    EXPECT_EQ(ReadBackImage(image), samples);
    for (TInterlaceMethod interlace : {imNone, imAdam7})
        for (int level = 1; level <= 9; ++level) {
            SCOPED_TRACE(testing::Message()
                         << GetParam() << " interlace " << int(interlace) << " level " << level);
            image.SetInterlaceMethod(interlace);
            image.SetCompressionLevel(TCompressionLevel(level));
            const TBytes output = SaveToBytes(image);
            EXPECT_EQ(DecodeWithLibpng(output), samples);
            EXPECT_EQ(DecodeWithLibpngAsRgba(output), rgba);
            ExpectWellFormed(output, image.MaxIdatSize());
            ExpectChunksKept(kept, KeptChunks(output), interlace, level);
            ExpectZlibsOwnStream(IdatData(output), level);
        }
}

INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteImage,
                         testing::ValuesIn(FileParams([] { return PngSuiteFiles(false); })),
                         FileParamName);

// The suite holds enough images, among them ones with every chunk the codec
// rebuilds from its fields or keeps byte for byte, so that the checks above meet each.
TEST(PngSuite, HoldsEveryKindOfChunk) {
    const std::vector<std::string> files = PngSuiteFiles(false);
    EXPECT_GT(files.size(), 150u);
    std::set<std::string> names;
    for (const std::string& file : files)
        for (const TRawChunk& c : ParseChunks(ReadFileBytes(PngSuiteDir() + "/" + file)))
            names.insert(c.Name);
    for (const char* name : {"PLTE", "tRNS", "gAMA", "pHYs", "tIME", "tEXt", "zTXt", "cHRM"})
        EXPECT_TRUE(names.contains(name)) << name;
}

struct TBrokenCase {
    const char* File;
    std::type_index Kind;
};

TEST(PngSuite, BrokenFilesFailWithTheirErrorKind) {
    const TBrokenCase cases[] = {
        {"xs1n0g01.png", typeid(EPNGInvalidFileHeader)},
        {"xs2n0g01.png", typeid(EPNGInvalidFileHeader)},
        {"xs4n0g01.png", typeid(EPNGInvalidFileHeader)},
        {"xs7n0g01.png", typeid(EPNGInvalidFileHeader)},
        {"xcrn0g04.png", typeid(EPNGInvalidFileHeader)},
        {"xlfn0g04.png", typeid(EPNGInvalidFileHeader)},
        {"xhdn0g08.png", typeid(EPngInvalidCRC)},
        {"xcsn0g01.png", typeid(EPngInvalidCRC)},
        {"xdtn0g01.png", typeid(EPNGNoImageData)},
        // Colour types and bit depths without row routines.
        {"xc1n0g08.png", typeid(EPngInvalidIHDR)},
        {"xc9n2c08.png", typeid(EPngInvalidIHDR)},
        {"xd0n2c08.png", typeid(EPngInvalidIHDR)},
        {"xd3n2c08.png", typeid(EPngInvalidIHDR)},
        {"xd9n2c08.png", typeid(EPngInvalidIHDR)},
    };
    EXPECT_EQ(std::size(cases), PngSuiteFiles(true).size()) << "every broken file has a case";
    for (const TBrokenCase& c : cases) {
        SCOPED_TRACE(c.File);
        const TLoadFailure failure = LoadError(ReadFileBytes(PngSuiteDir() + "/" + c.File));
        EXPECT_EQ(failure.Kind, c.Kind) << failure.Message;
    }
}

} // namespace
