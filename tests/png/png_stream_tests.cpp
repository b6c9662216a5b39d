// Crafted streams: the load loop, the header, the image data run and the
// buffer layout.
#include "png_ancillary.h"
#include "png_idat.h"
#include "png_image.h"
#include "png_registry.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <typeindex>

namespace {

const TBytes Iend = Chunk("IEND", {});

// Filtered rows of a 5x4 truecolour image, with every filter type once.
TBytes SampleRaw() {
    // Each row is a filter byte and 15 data bytes (5 pixels of 3 channels), 64 bytes in all. The
    // values stand for already filtered data, as the zlib stream carries them.
    TBytes raw;
    for (uint8_t row = 0; row < 4; ++row) {
        raw.push_back(row % 5);
        for (uint8_t i = 0; i < 15; ++i)
            raw.push_back(uint8_t(row * 31 + i * 7));
    }
    return raw;
}

// Takes finished chunks rather than compressed data, so that a caller can split the stream, spoil
// a CRC or slip another chunk in between. The header is fixed at the size and format of SampleRaw.
TBytes SamplePng(const std::vector<TBytes>& IdatChunks) {
    TBytes file = Concat({Signature(), Chunk("IHDR", IhdrData(5, 4, 8, 2))});
    for (const TBytes& c : IdatChunks)
        file.insert(file.end(), c.begin(), c.end());
    file.insert(file.end(), Iend.begin(), Iend.end());
    return file;
}

// Lists what the image holds in stored order. It also works after a failed load, which is how the
// loop tests see how far the load got.
std::vector<std::string> ChunkNames(const TPngImage& Image) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < Image.Chunks().Count(); ++i)
        names.push_back(Image.Chunks().Item(i)->Name());
    return names;
}

TEST(ImageData, SameBuffersWhateverTheSplit) {
    const TBytes z = ZlibCompress(SampleRaw());
    TPngImage whole;
    LoadFromBytes(whole, SamplePng({Chunk("IDAT", z)}));
    const TSamples expected = ReadBackImage(whole);

    // The hardest splits: one chunk for each compressed byte, and the same with an empty chunk
    // before each of them. Every boundary inside the zlib stream is crossed this way.
    std::vector<TBytes> ones, withEmpty;
    for (uint8_t b : z) {
        ones.push_back(Chunk("IDAT", {b}));
        withEmpty.push_back(Chunk("IDAT", {}));
        withEmpty.push_back(Chunk("IDAT", {b}));
    }
    for (const auto& split : {ones, withEmpty}) {
        TPngImage image;
        LoadFromBytes(image, SamplePng(split));
        EXPECT_EQ(ReadBackImage(image), expected);
        // However many IDAT chunks the file has, the run is held as a single entry.
        EXPECT_EQ(ChunkNames(image), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    }
}

TEST(ImageData, FailuresOfTheIdatRun) {
    const TBytes z = ZlibCompress(SampleRaw());
    // a, b and c joined again give z, since c takes whatever the division leaves over.
    const size_t third = z.size() / 3;
    const TBytes a(z.begin(), z.begin() + long(third));
    const TBytes b(z.begin() + long(third), z.begin() + long(2 * third));
    const TBytes c(z.begin() + long(2 * third), z.end());
    // Flips a bit in the last CRC byte and leaves the data intact, so only the CRC check can
    // object. The chunk comes in by value, and the caller's copy stays good.
    const auto badCrc = [](TBytes Chunk) {
        Chunk.back() ^= 1;
        return Chunk;
    };
    // A zlib header with the preset dictionary flag set, followed by a dictionary id of 1. inflate
    // stops there and asks for the dictionary.
    TBytes dictionary = {0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00};
    TBytes shortRaw = SampleRaw();
    // The stream itself stays valid but inflates to 61 bytes instead of 64, so the last row lacks
    // one pixel.
    shortRaw.resize(shortRaw.size() - 3);
    TBytes corrupt = z;
    // Index 2 is the first deflate byte, after the two bytes of the zlib header.
    corrupt[2] = 0xFF; // an invalid block type

    struct TCase {
        const char* What;
        TBytes File;
        std::type_index Kind;
        // Only the end of the message is compared, where zlib's own result is described; the full
        // texts are checked in the Errors tests.
        const char* MessageEnd;
    };
    // Cut to 45 bytes below: 8 of signature, 25 of IHDR chunk, 8 of IDAT length and name, then 4
    // bytes of compressed data. The load reports this as a CRC error, not as an unexpected end.
    const TBytes whole = SamplePng({Chunk("IDAT", z)});
    const TCase cases[] = {
        {"first CRC wrong",
         SamplePng({badCrc(Chunk("IDAT", a)), Chunk("IDAT", b), Chunk("IDAT", c)}),
         typeid(EPngInvalidCRC), ""},
        {"middle CRC wrong",
         SamplePng({Chunk("IDAT", a), badCrc(Chunk("IDAT", b)), Chunk("IDAT", c)}),
         typeid(EPngInvalidCRC), ""},
        {"last CRC wrong",
         SamplePng({Chunk("IDAT", a), Chunk("IDAT", b), badCrc(Chunk("IDAT", c))}),
         typeid(EPngInvalidCRC), ""},
        {"other chunk while rows are missing",
         SamplePng({Chunk("IDAT", a), Chunk("tEXt", {'a', 0}), Chunk("IDAT", b)}),
         typeid(EPNGMissingMultipleIDAT), ""},
        {"compressed stream ends early", SamplePng({Chunk("IDAT", ZlibCompress(shortRaw))}),
         typeid(EPNGMissingMultipleIDAT), ""},
        {"file ends inside the image data", TBytes(whole.begin(), whole.begin() + 45),
         typeid(EPngInvalidCRC), ""},
        {"preset dictionary", SamplePng({Chunk("IDAT", dictionary)}), typeid(EPNGZLIBError),
         "need dictionary (2)"},
        {"corrupt deflate data", SamplePng({Chunk("IDAT", corrupt)}), typeid(EPNGZLIBError),
         "data error (-3)"},
    };
    for (const TCase& cs : cases) {
        SCOPED_TRACE(cs.What);
        TPngImage image;
        const auto [kind, message] = LoadError(image, cs.File);
        EXPECT_EQ(kind, cs.Kind) << message;
        EXPECT_TRUE(message.ends_with(cs.MessageEnd)) << message;
    }
}

struct TLoopCase {
    const char* What;
    TBytes File;
    std::type_index Kind;
    // The chunks the image holds after the load, failed or not. A chunk with a bad CRC or an
    // unknown critical name is already in the list when the load stops.
    std::vector<std::string> ChunksLeft;
};

TEST(LoadLoop, RulesOfTheChunkStream) {
    const TBytes ihdr = Chunk("IHDR", IhdrData(5, 4, 8, 2));
    const TBytes idat = Chunk("IDAT", ZlibCompress(SampleRaw()));
    TBytes badText = Chunk("tEXt", {'k', 0, 'v'});
    // Data starts at index 8, after length and name, so index 9 is the zero between keyword and
    // text. The CRC still belongs to the unchanged data.
    badText[9] ^= 0x20;
    TBytes hugeLength = Concat({Signature(), ihdr, Chunk("tEXt", TBytes(64, 'x'))});
    // Offset 33 (signature 8, IHDR chunk 25) is the length field of the tEXt chunk. The new value
    // is within PNG's limit of 2^31 - 1 but far more than the bytes that follow.
    WriteBigEndian32(hugeLength.data() + 33, 0x7FFFFF00);
    TBytes overLimit = hugeLength;
    // One above the limit. Here the load stops before the chunk is added, so the case expects IHDR
    // alone, while the length just below the limit leaves tEXt in the list.
    WriteBigEndian32(overLimit.data() + 33, 0x80000000);
    // LoadError gives the type void when the load ends without an exception.
    const std::type_index ok = typeid(void);
    // An unknown name stops the load when it starts with an upper-case letter, as ABCD does; iDAT
    // and the name with a zero first byte are kept as plain chunks. Once the image data is
    // complete, a later IDAT leaves no entry, whatever it contains.
    const TLoopCase cases[] = {
        {"three chunks", Concat({Signature(), ihdr, idat, Iend}), ok, {"IHDR", "IDAT", "IEND"}},
        {"short file",
         TBytes(PngSignature.begin(), PngSignature.begin() + 7),
         typeid(EPNGInvalidFileHeader),
         {}},
        {"other signature",
         Concat({TBytes{0x89, 'P', 'N', 'G', 13, 10, 26, 0}, ihdr}),
         typeid(EPNGInvalidFileHeader),
         {}},
        {"cHRM first",
         Concat({Signature(), Chunk("cHRM", TBytes(32)), ihdr, idat, Iend}),
         typeid(EPNGIHDRNotFirst),
         {}},
        {"cHRM kept",
         Concat({Signature(), ihdr, Chunk("cHRM", TBytes(32, 1)), idat, Iend}),
         ok,
         {"IHDR", "cHRM", "IDAT", "IEND"}},
        {"cHRM with a wrong CRC",
         Concat({Signature(), ihdr, TBytes{0, 0, 0, 1, 'c', 'H', 'R', 'M', 7, 1, 2, 3, 4}, idat,
                 Iend}),
         typeid(EPngInvalidCRC),
         {"IHDR", "cHRM"}},
        {"later IDAT skipped",
         Concat({Signature(), ihdr, idat, Chunk("IDAT", {}), Chunk("tIME", TBytes(7)),
                 Chunk("IDAT", {1, 2}), Iend}),
         ok,
         {"IHDR", "IDAT", "tIME", "IEND"}},
        {"unknown critical chunk",
         Concat({Signature(), ihdr, Chunk("ABCD", {1}), idat, Iend}),
         typeid(EPNGUnknownCriticalChunk),
         {"IHDR", "ABCD"}},
        {"iDAT is ancillary",
         Concat({Signature(), ihdr, Chunk("iDAT", {1}), idat, Iend}),
         ok,
         {"IHDR", "iDAT", "IDAT", "IEND"}},
        {"zero first name byte",
         Concat({Signature(), ihdr, Chunk(std::string_view("\0abc", 4), {1}), idat, Iend}),
         ok,
         {"IHDR", std::string("\0abc", 4), "IDAT", "IEND"}},
        {"changed data byte",
         Concat({Signature(), ihdr, badText, idat, Iend}),
         typeid(EPngInvalidCRC),
         {"IHDR", "tEXt"}},
        {"ends after a complete chunk",
         Concat({Signature(), ihdr, idat}),
         typeid(EPngUnexpectedEnd),
         {"IHDR", "IDAT"}},
        {"ends inside a length",
         Concat({Signature(), ihdr, TBytes{0, 0}}),
         typeid(EPngUnexpectedEnd),
         {"IHDR"}},
        {"nothing after IEND is read",
         Concat({Signature(), ihdr, idat, Iend, TBytes{1, 2, 3}}),
         ok,
         {"IHDR", "IDAT", "IEND"}},
        {"no image data",
         Concat({Signature(), ihdr, Iend}),
         typeid(EPNGNoImageData),
         {"IHDR", "IEND"}},
        {"length beyond the stream", hugeLength, typeid(EPngInvalidCRC), {"IHDR", "tEXt"}},
        {"length above 2^31 - 1", overLimit, typeid(EPngInvalidCRC), {"IHDR"}},
    };
    for (const TLoopCase& c : cases) {
        SCOPED_TRACE(c.What);
        TPngImage image;
        const auto [kind, message] = LoadError(image, c.File);
        EXPECT_EQ(kind, c.Kind) << message;
        EXPECT_EQ(ChunkNames(image), c.ChunksLeft);
    }
}

TEST(LoadLoop, UnregisteredAncillaryChunkIsCopiedByteForByte) {
    // bKGD has no class in the registry, so its data must come through the save without being
    // interpreted.
    const TBytes bkgd = Chunk("bKGD", {0, 1, 0, 2, 0, 3});
    const TBytes file = PngFile(IhdrData(5, 4, 8, 2), SampleRaw(), bkgd);
    TPngImage image;
    LoadFromBytes(image, file);
    // Index 1 is the chunk right after IHDR. Its class is the base TChunk itself, not a derived
    // one.
    EXPECT_EQ(image.Chunks().Item(1)->ClassType(), ChunkClassOf<TChunk>());
    const TBytes saved = SaveToBytes(image);
    // The search covers the whole chunk, with length, name and CRC, and not just its data.
    EXPECT_NE(std::search(saved.begin(), saved.end(), bkgd.begin(), bkgd.end()), saved.end());
    EXPECT_EQ(DecodeWithLibpng(saved), DecodeWithLibpng(file));
}

TEST(LoadLoop, ImageObjectServesManyLoads) {
    TPngImage image;
    LoadFromBytes(image, PngFile(IhdrData(2, 2, 8, 0), {0, 1, 2, 0, 3, 4}));
    EXPECT_EQ(image.Width(), 2u);
    TPngImage other;
    // Three bytes are too short for a signature. The failed load must also drop the 2x2 image
    // loaded before, so no old pixels stay behind an error.
    EXPECT_NE(LoadError(image, TBytes{1, 2, 3}).Kind, std::type_index(typeid(void)));
    EXPECT_TRUE(image.Empty());
    LoadFromBytes(image, PngFile(IhdrData(1, 3, 8, 0), {0, 9, 0, 8, 0, 7}));
    EXPECT_EQ(image.Height(), 3u);
    // Row 2 exists only in the second image, so this value cannot be left over from the first one.
    EXPECT_EQ(image.Scanline(2)[0], 7);
}

TEST(ChunkRegistry, FilledInOrderAndCreatesByExactName) {
    // The order is part of the check: a class registered at another place fails the test even if
    // all names are there.
    const std::vector<std::string> expected = {"IEND", "IHDR", "IDAT", "PLTE", "gAMA",
                                               "tRNS", "pHYs", "tIME", "tEXt", "zTXt"};
    std::vector<std::string> names;
    for (TChunkClass c : ChunkClasses())
        names.push_back(std::string(c->ClassChunkName()));
    EXPECT_EQ(names, expected);

    TPngImage image;
    // The caller owns the chunk that is returned, hence the unique_ptr. The image is only passed
    // in, and the chunk is not looked up in its list here.
    std::unique_ptr<TChunk> z(CreateChunkByName(&image, {'z', 'T', 'X', 't'}));
    EXPECT_NE(dynamic_cast<TChunkzTXt*>(z.get()), nullptr);
    // Names are compared with their case: ihdr does not find the IHDR class and becomes a base
    // chunk that keeps the name it was asked for.
    std::unique_ptr<TChunk> lower(CreateChunkByName(&image, {'i', 'h', 'd', 'r'}));
    EXPECT_EQ(lower->ClassType(), ChunkClassOf<TChunk>());
    EXPECT_EQ(lower->Name(), "ihdr");
}

TEST(ImageObject, SettingsAndEmptySave) {
    TPngImage image;
    EXPECT_EQ(image.CompressionLevel(), 7);
    EXPECT_EQ(image.Filters(), TFilters{pfSub});
    EXPECT_EQ(image.MaxIdatSize(), 65535);
    // A size below 65535 does not lower the limit, while the larger one further down is taken as
    // given.
    image.SetMaxIdatSize(1000);
    EXPECT_EQ(image.MaxIdatSize(), 65535);
    image.SetMaxIdatSize(100000);
    EXPECT_EQ(image.MaxIdatSize(), 100000);
    image.SetCompressionLevel(3);
    EXPECT_EQ(image.CompressionLevel(), 3);
    // With no chunks to write, a save still puts out the signature and does not fail.
    EXPECT_EQ(SaveToBytes(image), Signature());
    // Header() throws without an IHDR chunk, whereas Width() answers 0, so sizes can be asked of
    // an empty image.
    EXPECT_THROW(image.Header(), EPNGHeaderNotPresent);
    EXPECT_EQ(image.Width(), 0u);
}

struct THeaderCase {
    const char* What;
    TBytes Ihdr;
    std::type_index Kind;
};

TEST(Header, ChecksInOrder) {
    TBytes fourteen = IhdrData(1, 1, 8, 0);
    fourteen.push_back(0xEE);
    TBytes compression = IhdrData(1, 1, 8, 0);
    // Offsets within the IHDR data: width 0, height 4, depth 8, colour type 9, compression 10,
    // filter method 11, interlace 12.
    compression[10] = 1;
    TBytes filterMethod = IhdrData(1, 1, 8, 0);
    TBytes twelve = IhdrData(1, 1, 8, 0);
    twelve.pop_back();
    filterMethod[11] = 1;
    const std::type_index ok = typeid(void);
    // The memory cases also guard against overflow. 60000 x 60000 at 4 bytes a pixel is
    // 14,400,000,000, which would wrap to 1,515,098,112 in 32 bits and seem to fit. 46341 is the
    // smallest side whose square, 2,147,488,281, is above 2^31.
    const THeaderCase cases[] = {
        {"12 bytes", twelve, typeid(EPngInvalidIHDR)},
        {"14 bytes", fourteen, ok},
        {"width 65535", IhdrData(65535, 1, 1, 0), ok},
        {"width 65536", IhdrData(65536, 1, 1, 0), typeid(EPNGSizeExceeds)},
        {"height 65536", IhdrData(1, 65536, 1, 0), typeid(EPNGSizeExceeds)},
        {"width 0", IhdrData(0, 1, 8, 0), ok},
        {"compression method 1", compression, typeid(EPNGUnknownCompression)},
        {"interlace method 2", IhdrData(1, 1, 8, 0, 2), typeid(EPNGUnknownInterlace)},
        {"filter method 1", filterMethod, ok},
        {"truecolour of 4 bits", IhdrData(1, 1, 4, 2), typeid(EPngInvalidIHDR)},
        {"colour type 1", IhdrData(1, 1, 8, 1), typeid(EPngInvalidIHDR)},
        {"colour type 5", IhdrData(1, 1, 8, 5), typeid(EPngInvalidIHDR)},
        {"colour type 7", IhdrData(1, 1, 8, 7), typeid(EPngInvalidIHDR)},
        {"grey of 3 bits", IhdrData(1, 1, 3, 0), typeid(EPngInvalidIHDR)},
        {"buffers above 2 GiB", IhdrData(65535, 65535, 16, 6), typeid(EPNGMemoryExceeds)},
        {"60000 x 60000 truecolour with alpha", IhdrData(60000, 60000, 8, 6),
         typeid(EPNGMemoryExceeds)},
        {"46341 x 46341 grey", IhdrData(46341, 46341, 8, 0), typeid(EPNGMemoryExceeds)},
    };
    for (const THeaderCase& c : cases) {
        SCOPED_TRACE(c.What);
        TPngImage image;
        // The same two bytes serve every case: a filter byte and one sample, enough for a 1x1 grey
        // image of 8 bits. Larger images run out of rows after their header has been accepted.
        const TBytes file = PngFile(c.Ihdr, {0, 0});
        const auto [kind, message] = LoadError(image, file);
        // A valid header may still lack rows: only header errors matter here.
        if (c.Kind == ok)
            EXPECT_TRUE(kind == ok || image.HasHeader()) << message;
        else
            EXPECT_EQ(kind, c.Kind) << message;
    }
}

TEST(Header, SavedAsThirteenBytesWithTheImageInterlace) {
    TBytes ihdr = IhdrData(1, 1, 8, 0, 1);
    ihdr[11] = 1; // filter method kept as read
    // A 14th byte is accepted on load, and the save must leave it out.
    ihdr.push_back(0xEE);
    TPngImage image;
    LoadFromBytes(image, PngFile(ihdr, {0, 42}));
    EXPECT_EQ(image.InterlaceMethod(), imAdam7);
    // Changes the setting of the image, not the header that was loaded. The save writes the
    // setting, and the last check shows that the header still reports 1.
    image.SetInterlaceMethod(imNone);
    const auto chunks = ParseChunks(SaveToBytes(image));
    TBytes expected = IhdrData(1, 1, 8, 0, 0);
    expected[11] = 1;
    EXPECT_EQ(chunks[0].Data, expected);
    EXPECT_EQ(image.Header().InterlaceMethod(), 1);
}

TEST(Header, BufferLayout) {
    TPngImage image;
    LoadFromBytes(image, PngFile(IhdrData(1, 1, 8, 2), {0, 1, 2, 3}));
    // Fetched again after each load below, so that the test does not rely on the header object
    // outliving a reload.
    const TChunkIHDR* h = &image.Header();
    // Rows are padded to a multiple of 4 bytes: one pixel of 3 bytes takes 4.
    EXPECT_EQ(h->BytesPerRow, 4);
    EXPECT_FALSE(h->ExtraImageData);
    EXPECT_FALSE(h->ImageAlpha);
    EXPECT_FALSE(h->HasPalette);
    EXPECT_EQ(image.AlphaScanline(0), nullptr);
    // Colour is held as blue, green, red, so the file's 1, 2, 3 reads back as 3, 2, 1.
    EXPECT_EQ((std::vector<uint8_t>{image.Scanline(0), image.Scanline(0) + 3}),
              (std::vector<uint8_t>{3, 2, 1}));

    // 33 pixels of 1 bit need 5 bytes, which padding makes 8. The 6 raw bytes are the filter byte
    // and those 5.
    LoadFromBytes(image, PngFile(IhdrData(33, 1, 1, 0), TBytes(6, 0)));
    h = &image.Header();
    EXPECT_EQ(h->BytesPerRow, 8);
    EXPECT_EQ(h->BitmapInfo.bmiHeader.biClrUsed, 2u);
    // A 1-bit grey image gets a palette made for it, black for 0 and white for 1.
    EXPECT_EQ(image.Palette(), (TPngPalette{{0, 0, 0}, {255, 255, 255}}));

    // Each raw row has 13 bytes: the filter byte and 3 pixels of two 16-bit samples.
    LoadFromBytes(image, PngFile(IhdrData(3, 2, 16, 4), TBytes(2 * 13, 0)));
    h = &image.Header();
    // The main buffer holds 8 bits for a 16-bit grey sample, and the extra buffer has the same
    // size for the other byte. Alpha has its own pair of buffers without padding: 3 x 2 = 6 bytes
    // each.
    EXPECT_EQ(h->BitsPerPixel(), 8);
    EXPECT_EQ(h->BytesPerRow, 4);
    EXPECT_EQ(h->ExtraImageData.Size(), h->ImageData.Size());
    EXPECT_EQ(h->ImageAlpha.Size(), 6u);
    EXPECT_EQ(h->ExtraImageAlpha.Size(), 6u);

    // Rows are stored bottom-up: row 0 is the last row in memory.
    LoadFromBytes(image, PngFile(IhdrData(1, 3, 8, 0), {0, 9, 0, 8, 0, 7}));
    // With three rows of 4 bytes, row 0 begins at offset 8.
    EXPECT_EQ(image.Scanline(0), image.Header().ImageData.Get() + 2 * 4);
    EXPECT_EQ(image.Scanline(0)[0], 9);
}

TEST(Header, TwoBitSamplesHeldAsFourBits) {
    TPngImage grey, palette;
    // 0x1B is 00 01 10 11, the samples 0, 1, 2, 3. Grey is scaled by 5 to fill the 4-bit range,
    // giving 0, 5, 10, 15 and so the bytes 0x05 and 0xAF.
    LoadFromBytes(grey, PngFile(IhdrData(4, 1, 2, 0), {0, 0x1B}));
    EXPECT_EQ(grey.Scanline(0)[0], 0x05);
    EXPECT_EQ(grey.Scanline(0)[1], 0xAF);
    EXPECT_EQ(grey.Palette().size(), 16u);
    // Entry 5 of 16 is 5 x 17 = 85, the same grey as 1 of 3 in the file: 255 / 3.
    EXPECT_EQ(grey.Palette()[5], (TPaletteEntry{85, 85, 85}));

    const TBytes plte = Chunk("PLTE", TBytes(12, 7));
    // Palette indices are widened but not scaled, since 0 to 3 must still point at the same PLTE
    // entries. The bytes are therefore 0x01 and 0x23.
    LoadFromBytes(palette, PngFile(IhdrData(4, 1, 2, 3), {0, 0x1B}, plte));
    EXPECT_EQ(palette.Scanline(0)[0], 0x01);
    EXPECT_EQ(palette.Scanline(0)[1], 0x23);
}

TEST(Filters, UnknownTypeLeavesTheRowAsRead) {
    TPngImage image;
    // The second row has filter type 7. Its bytes must come out as 1, 2, 3, with nothing added
    // from the 10, 20, 30 above.
    LoadFromBytes(image, PngFile(IhdrData(3, 2, 8, 0), {0, 10, 20, 30, 7, 1, 2, 3}));
    EXPECT_EQ(std::memcmp(image.Scanline(1), "\x01\x02\x03", 3), 0);
}

TEST(Filters, FirstRowOfEveryPassSeesZeros) {
    // 2x2 Adam7 grey: passes 1 (pixel 0,0), 6 (pixel 1,0) and 7 (row 1).
    // Up, Average and Paeth rows that start a pass must not see earlier rows.
    TPngImage image;
    // The stream is Up 10, Average 20, then Paeth 30 and 40. If pass 6 still saw the 10 of pass 1
    // as the row above, its pixel would become 20 + 10 / 2 = 25.
    LoadFromBytes(image, PngFile(IhdrData(2, 2, 8, 0, 1), {2, 10, 3, 20, 4, 30, 40}));
    EXPECT_EQ(image.Scanline(0)[0], 10);
    EXPECT_EQ(image.Scanline(0)[1], 20);
    EXPECT_EQ(image.Scanline(1)[0], 30);
    // Within a row the left neighbour does count: Paeth predicts 30 from it, and 40 + 30 = 70.
    EXPECT_EQ(image.Scanline(1)[1], 70);
}

TEST(Adam7, NarrowAndFlatImagesSkipEmptyPasses) {
    // 1 pixel wide: passes 1, 3, 5, 7 only; rows 0, 4 | 2, 6 | 1, 3, 5, 7.
    TPngImage narrow;
    // One filter byte and one pixel for each row, in the order the passes deliver them. A skipped
    // pass has no bytes at all, not even a filter byte.
    TBytes raw;
    for (uint8_t row : {0, 4, 2, 6, 1, 3, 5, 7})
        raw.insert(raw.end(), {0, uint8_t(row * 10)});
    LoadFromBytes(narrow, PngFile(IhdrData(1, 8, 8, 0, 1), raw));
    for (uint32_t r = 0; r < 8; ++r)
        EXPECT_EQ(narrow.Scanline(r)[0], r * 10);

    // 1 pixel high, 5 wide: passes 1 (col 0), 2 (col 4), 4 (col 2), 6 (cols 1, 3).
    TPngImage flat;
    // The passes bring 1, then 5, then 3, then 2 and 4. They only land as 1 to 5 if each pass puts
    // its pixels in its own columns.
    LoadFromBytes(flat, PngFile(IhdrData(5, 1, 8, 0, 1), {0, 1, 0, 5, 0, 3, 0, 2, 4}));
    EXPECT_EQ(std::memcmp(flat.Scanline(0), "\x01\x02\x03\x04\x05", 5), 0);
}

TEST(ImageData, HeightZeroStoresNoRowsAndChecksTheChunk) {
    TPngImage image;
    LoadFromBytes(image, PngFile(IhdrData(4, 0, 8, 2), {}));
    EXPECT_EQ(image.Height(), 0u);
    TBytes bad = PngFile(IhdrData(4, 0, 8, 2), {});
    // The offset skips the signature (8), the IHDR chunk (25), the IDAT length and name (8) and
    // the zlib header (2). With no rows to fill, the CRC has to catch the change.
    bad[8 + 25 + 8 + 2] ^= 1; // a byte of the unread compressed data
    EXPECT_THROW(LoadFromBytes(image, bad), EPngInvalidCRC);
}

TEST(ImageData, SixteenBitAlphaKeepsBothBytes) {
    // 2x1 grey+alpha, 16 bits: samples 0x1234 0xABCD, 0x5678 0x0102.
    TPngImage image;
    // One filter byte, then grey and alpha of each pixel with the high byte first. The low bytes
    // 0x34, 0xCD, 0x78 and 0x02 must survive as well.
    LoadFromBytes(image, PngFile(IhdrData(2, 1, 16, 4, 0),
                                 {0, 0x12, 0x34, 0xAB, 0xCD, 0x56, 0x78, 0x01, 0x02}));
    EXPECT_EQ(ReadBackImage(image).Values, (std::vector<uint16_t>{0x1234, 0xABCD, 0x5678, 0x0102}));
}

// Every error kind, raised by a file that has its fault, carries its message
// word for word.
TEST(Errors, EveryKindRaisedWithItsMessage) {
    const TBytes ihdr = Chunk("IHDR", IhdrData(5, 4, 8, 2));
    const TBytes idat = Chunk("IDAT", ZlibCompress(SampleRaw()));
    // Pairs a header with image data of the 5x4 sample. The data need not match, because the
    // header is turned down before it matters.
    const auto withHeader = [&](const TBytes& Header) { return PngFile(Header, SampleRaw()); };
    TBytes badCrc = Concat({Signature(), ihdr, idat, Iend});
    // The last byte of the file belongs to the CRC of IEND, so even the closing chunk is verified.
    badCrc.back() ^= 1;
    TBytes shortRaw = SampleRaw();
    shortRaw.pop_back();
    TBytes compression = IhdrData(1, 1, 8, 0);
    compression[10] = 1;
    // Messages are compared in full, including line breaks and spacing, so rewording one in the
    // codec means changing it here too.
    const struct TCase {
        TBytes File;
        std::type_index Kind;
        const char* Message;
    } cases[] = {
        {{1, 2},
         typeid(EPNGInvalidFileHeader),
         "The file being read is not a valid \"Portable Network Graphics\" image because it "
         "contains an invalid header. This file may be corrupted, try obtaining it again"},
        {Concat({Signature(), ihdr, idat}), typeid(EPngUnexpectedEnd),
         "This \"Portable Network Graphics\" image is invalid because the decoder found an "
         "unexpected end of the file."},
        {Concat({Signature(), idat, ihdr, Iend}), typeid(EPNGIHDRNotFirst),
         "This \"Portable Network Graphics\" image is not supported or it might be "
         "invalid.\r\n(IHDR chunk is not the first)"},
        {Concat({Signature(), ihdr, Chunk("ABCD", {}), idat, Iend}),
         typeid(EPNGUnknownCriticalChunk),
         "This \"Portable Network Graphics\" image contains an unknown critical part which could "
         "not be decoded."},
        {Concat({Signature(), ihdr, Iend}), typeid(EPNGNoImageData),
         "This \"Portable Network Graphics\" image contains no data."},
        {badCrc, typeid(EPngInvalidCRC),
         "This \"Portable Network Graphics\" image is not valid because it contains invalid "
         "pieces of data (crc error)"},
        {withHeader(IhdrData(1, 1, 3, 0)), typeid(EPngInvalidIHDR),
         "The \"Portable Network Graphics\" image could not be loaded because one of its main "
         "piece of data (ihdr) might be corrupted"},
        {withHeader(IhdrData(65536, 1, 8, 0)), typeid(EPNGSizeExceeds),
         "This \"Portable Network Graphics\" image is not supported because either its width or "
         "height exceeds the maximum size of 65535 pixels."},
        {withHeader(IhdrData(60000, 60000, 8, 6)), typeid(EPNGMemoryExceeds),
         "This \"Portable Network Graphics\" image is not supported because its decoded pixels "
         "would need more than the maximum of 2 GiB of memory."},
        {withHeader(compression), typeid(EPNGUnknownCompression),
         "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
         "which could not be decoded."},
        {withHeader(IhdrData(1, 1, 8, 0, 2)), typeid(EPNGUnknownInterlace),
         "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could "
         "not be decoded."},
        {SamplePng({Chunk("IDAT", ZlibCompress(shortRaw))}), typeid(EPNGMissingMultipleIDAT),
         "This \"Portable Network Graphics\" image is invalid because it has missing image "
         "parts."},
        {SamplePng({Chunk("IDAT", {0x78, 0x9C, 0xFF})}), typeid(EPNGZLIBError),
         "Could not decompress the image because it contains invalid compressed data.\r\n "
         "Description: data error (-3)"},
        {Concat({Signature(), Chunk("IHDR", IhdrData(1, 1, 8, 3)), Chunk("PLTE", TBytes(7)), idat,
                 Iend}),
         typeid(EPNGInvalidPalette),
         "The \"Portable Network Graphics\" image contains an invalid palette."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        // This form of LoadError takes only the file, so no case depends on the image left by the
        // one before.
        const TLoadFailure failure = LoadError(c.File);
        EXPECT_EQ(failure.Kind, c.Kind);
        EXPECT_EQ(failure.Message, c.Message);
    }

    // This kind comes from asking an image for its header, not from loading a file, so it is
    // raised outside the table.
    TPngImage empty;
    try {
        empty.Header();
        ADD_FAILURE() << "an image without chunks has a header";
    } catch (const EPNGHeaderNotPresent& e) {
        EXPECT_EQ(e.Message(),
                  "This operation is not valid because the current image contains no valid "
                  "header.");
    }
}

TEST(Errors, KindsStandAloneAndZlibResultsAreDescribed) {
    static_assert(std::is_base_of_v<Exception, EPngError>);
    // A handler for EPngError does not catch a CRC error. Code that wants every kind has to catch
    // Exception.
    static_assert(!std::is_base_of_v<EPngError, EPngInvalidCRC>);
    // The number in brackets is zlib's own return code, negative for errors and positive for
    // special results such as 2.
    EXPECT_EQ(ZLibResultDescription(-6), "incompatible version (-6)");
    EXPECT_EQ(ZLibResultDescription(2), "need dictionary (2)");
}

} // namespace
