// Ancillary chunks: palette, transparency, gamma, pixel size, time and text
// loaded into their fields and written back from them.
#include "png_ancillary.h"
#include "png_image.h"
#include "png_registry.h"
#include "png_text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <typeindex>

namespace {

// Builds tiny PNG streams in memory, loads them into a TPngImage and checks both the fields its
// chunk classes expose and the bytes a save writes back. PngWith joins a header, ready-made chunks
// and filtered rows into a stream; FirstChunk reaches a loaded chunk by its class, and ChunkData
// picks the raw data of a named chunk out of a stream. Many tests run a table of cases through
// that round trip, so reading and writing are checked against the same input. The assign, setter
// and compression tests also work on chunk objects directly.
const TBytes Iend = Chunk("IEND", {});

// Filtered rows of the image the header describes, every row given by fill.
TBytes Rows(
    const TBytes& Ihdr, uint8_t (*Fill)(size_t At) = [](size_t) -> uint8_t { return 0; }) {
    // The header data holds the width in bytes 0 to 3, the height in bytes 4 to 7, the bit depth
    // in byte 8 and the colour type in byte 9.
    const uint32_t width = ReadBigEndian32(Ihdr.data());
    const uint32_t height = ReadBigEndian32(Ihdr.data() + 4);
    // Rows are packed bits rounded up to whole bytes: 13 palette pixels at depth 1 take (13 + 7) /
    // 8 = 2 bytes. Widening the width first keeps the product out of 32-bit arithmetic.
    const size_t rowBytes = (size_t{width} * ChannelCount(Ihdr[9]) * Ihdr[8] + 7) / 8;
    TBytes raw;
    for (uint32_t r = 0; r < height; ++r) {
        // Each row starts with filter type 0, so the bytes after it are the pixels themselves.
        // Fill never sees this byte: its index counts pixel bytes alone.
        raw.push_back(0);
        for (size_t i = 0; i < rowBytes; ++i)
            raw.push_back(Fill(r * rowBytes + i));
    }
    return raw;
}

// A PNG stream: the header, the chunks given, image data, the end chunk.
TBytes PngWith(const TBytes& Ihdr, std::initializer_list<TBytes> Chunks, const TBytes& Raw = {}) {
    // Empty Raw means zero-filled rows sized from the header. The extra chunks are passed as one
    // block that lands between the header and the image data, where a palette has to be.
    return PngFile(Ihdr, Raw.empty() ? Rows(Ihdr) : Raw, Concat(Chunks));
}

// One greyscale pixel is enough for chunks that do not depend on the colour type, and it needs no
// palette.
TBytes Grey8() {
    return IhdrData(1, 1, 8, 0);
}

// The data of the nth chunk of that name in a stream.
TBytes ChunkData(const TBytes& File, std::string_view Name, size_t Nth = 0) {
    // Nth counts from zero and goes down only when the name matches, because && skips the
    // decrement otherwise. With Nth 1 the first match lowers it to 0 and the second is returned.
    for (const TRawChunk& c : ParseChunks(File))
        if (c.Name == Name && Nth-- == 0)
            return c.Data;
    // ADD_FAILURE records the failure without leaving the function, so the caller goes on with
    // empty data and the test still fails.
    ADD_FAILURE() << "no chunk " << Name;
    return {};
}

// Finds the chunk by its class and throws when there is none, which ends the test instead of
// dereferencing null. The result is a reference to the image's own chunk, so changes made by a
// save show through it.
template <class T> T& FirstChunk(TPngImage& Image) {
    T* chunk = Image.Chunks().ItemFromClass<T>();
    if (!chunk)
        throw std::runtime_error("chunk missing");
    return *chunk;
}

// Counts upwards from First and wraps after 255, so neighbouring bytes differ and a swapped or
// shifted one shows. Repeated(12, 200) is 200 to 211.
TBytes Repeated(size_t Count, uint8_t First = 0) {
    TBytes bytes(Count);
    for (size_t i = 0; i < Count; ++i)
        bytes[i] = uint8_t(First + i);
    return bytes;
}

TEST(Palette, SizeDecidesLoadAndEntriesComeBackUnchanged) {
    // A size must be a multiple of 3 and at most 256 entries: 7 breaks the first rule, and 771 =
    // 257 * 3 only the second. 768 is the largest that loads, and an empty palette loads too.
    struct TCase {
        size_t Size;
        bool Fails;
    } cases[] = {{7, true}, {771, true}, {768, false}, {15, false}, {3, false}, {0, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Size);
        const TBytes plte = Repeated(c.Size, 9);
        const TBytes file = PngWith(IhdrData(1, 1, 8, 3), {Chunk("PLTE", plte)});
        if (c.Fails) {
            EXPECT_EQ(LoadError(file).Kind, typeid(EPNGInvalidPalette));
            continue;
        }
        TPngImage image;
        LoadFromBytes(image, file);
        EXPECT_EQ(FirstChunk<TChunkPLTE>(image).Count(), int32_t(c.Size / 3));
        // This has to stop the case on a mismatch, since the loop below uses the palette's size to
        // index the source bytes.
        ASSERT_EQ(image.Palette().size(), c.Size / 3);
        for (size_t i = 0; i < image.Palette().size(); ++i)
            EXPECT_EQ(image.Palette()[i],
                      (TPaletteEntry{plte[3 * i], plte[3 * i + 1], plte[3 * i + 2]}));
        EXPECT_EQ(ChunkData(SaveToBytes(image), "PLTE"), plte);
    }
}

TEST(Palette, TruecolourSuggestedPaletteIsWrittenBackButNotKept) {
    // Pixels of colour types 2 and 6 carry their own colours, so a palette is only a hint. The
    // image's Palette() stays empty while the chunk keeps its 12 bytes for the save.
    for (uint8_t colorType : {2, 6}) {
        const TBytes plte = Repeated(12, 200);
        TPngImage image;
        LoadFromBytes(image, PngWith(IhdrData(1, 1, 8, colorType), {Chunk("PLTE", plte)}));
        EXPECT_TRUE(image.Palette().empty());
        EXPECT_EQ(ChunkData(SaveToBytes(image), "PLTE"), plte);
    }
}

TEST(Palette, AssignNeedsAPaletteChunk) {
    TPngImage image;
    LoadFromBytes(image, PngWith(IhdrData(1, 1, 8, 3), {Chunk("PLTE", Repeated(9))}));
    // A second chunk made by hand, empty until Assign fills it; the 9 bytes of the loaded one then
    // count as 3 entries.
    TChunkPLTE copy(&image);
    copy.Assign(FirstChunk<TChunkPLTE>(image));
    EXPECT_EQ(copy.Count(), 3);
    try {
        copy.Assign(FirstChunk<TChunkIHDR>(image));
        // Reached only if Assign returns. ADD_FAILURE does not throw by default, so the handler
        // below does not swallow it.
        ADD_FAILURE() << "assigned";
    } catch (const EPngError& e) {
        EXPECT_EQ(e.Message(), "The chunks must be compatible to be assigned.");
    }
}

TEST(Transparency, OverlongDataFailsWhateverTheColourType) {
    // The limit is the same 256 bytes for colour types where the data is not a list of alphas. The
    // palette goes into every stream, so the cases differ only in colour type and length.
    for (uint8_t colorType : {0, 2, 3, 4, 6}) {
        SCOPED_TRACE(int(colorType));
        const TBytes ihdr = IhdrData(1, 1, 8, colorType);
        const TBytes plte = Chunk("PLTE", Repeated(3));
        EXPECT_EQ(LoadError(PngWith(ihdr, {plte, Chunk("tRNS", TBytes(257, 0))})).Kind,
                  typeid(EPNGInvalidPalette));
        // LoadError gives typeid(void) for a stream that loads, so 256 bytes is the last accepted
        // length.
        EXPECT_EQ(LoadError(PngWith(ihdr, {plte, Chunk("tRNS", TBytes(256, 0))})).Kind,
                  typeid(void));
    }
}

TEST(Transparency, BitTransparencyByColourTypeAndAlphas) {
    // For a palette the flag needs at least one alpha of 0 and no value between 0 and 255: 0x80
    // spoils it, and so does having only 0xFF or no data. Greyscale and truecolour name one
    // transparent colour, which counts as bit transparency; types 4 and 6 have an alpha channel
    // and do not.
    struct TCase {
        uint8_t ColorType;
        TBytes Data;
        bool Bit;
    } cases[] = {
        {3, {0xFF, 0xFF, 0x00, 0xFF}, true},
        {3, {0x00, 0x80}, false},
        {3, {0xFF, 0xFF}, false},
        {3, {}, false},
        {0, {0x00, 0x10}, true},
        {2, {0, 1, 0, 2, 0, 3}, true},
        {6, {0x00, 0x80}, false},
        {4, {0x00, 0x80}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.ColorType) << " " << c.Data.size());
        TPngImage image;
        LoadFromBytes(image, PngWith(IhdrData(1, 1, 8, c.ColorType),
                                     {Chunk("PLTE", Repeated(12)), Chunk("tRNS", c.Data)}));
        const TChunktRNS& trns = FirstChunk<TChunktRNS>(image);
        EXPECT_EQ(trns.BitTransparency(), c.Bit);
        // Entries the data does not reach stay opaque: {0x00, 0x80} gives 0, 128 and then 254
        // times 255. The raw bytes fill the front of the table for the other colour types as well.
        TBytes table(256, 255);
        std::copy(c.Data.begin(), c.Data.end(), table.begin());
        EXPECT_EQ(TBytes(trns.PaletteValues.begin(), trns.PaletteValues.end()), table);
        EXPECT_EQ(ChunkData(SaveToBytes(image), "tRNS"), c.Data);
    }
}

TEST(Transparency, TwoBitGreyValueRestatedOnceAtFourBits) {
    // A grey level of 0 to 3 becomes its four-bit equal by a factor of 15 / 3 = 5, so 2 turns into
    // 10 and 3 into 15. Values beyond two bits, such as 7 or 0x0102, data of another length and
    // other bit depths are written as loaded.
    struct TCase {
        uint8_t BitDepth;
        TBytes Data;
        TBytes Written;
    } cases[] = {
        {2, {0x00, 0x02}, {0x00, 0x0A}}, {2, {0x00, 0x03}, {0x00, 0x0F}},
        {2, {0x00, 0x00}, {0x00, 0x00}}, {2, {0x00, 0x07}, {0x00, 0x07}},
        {2, {0x01, 0x02}, {0x01, 0x02}}, {2, {0x02}, {0x02}},
        {8, {0x00, 0x02}, {0x00, 0x02}}, {4, {0x00, 0x02}, {0x00, 0x02}},
        {1, {0x00, 0x01}, {0x00, 0x01}}, {16, {0x00, 0x02}, {0x00, 0x02}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.BitDepth) << " " << int(c.Data.back()));
        TPngImage image;
        LoadFromBytes(image, PngWith(IhdrData(1, 1, c.BitDepth, 0), {Chunk("tRNS", c.Data)}));
        // The worker saves one image many times: each save writes the same.
        EXPECT_EQ(ChunkData(SaveToBytes(image), "tRNS"), c.Written);
        EXPECT_EQ(ChunkData(SaveToBytes(image), "tRNS"), c.Written);
    }
}

TEST(Transparency, TwoBitGreyKeepsItsTransparentPixelsPerLibpng) {
    const TBytes ihdr = IhdrData(4, 1, 2, 0);
    // Filter type 0, then one byte holding the four pixels 0, 1, 2 and 3, so every two-bit level
    // occurs once.
    const TBytes raw = {0, 0b00011011};
    const TBytes file = PngWith(ihdr, {Chunk("tRNS", {0, 2})}, raw);
    TPngImage image;
    LoadFromBytes(image, file);
    const TBytes saved = SaveToBytes(image);
    // Level 2 of 3 and level 10 of 15 both expand to 170 in eight bits. Samples and transparent
    // value must therefore change together, or the third pixel would lose its transparency.
    EXPECT_EQ(DecodeWithLibpngAsRgba(saved), DecodeWithLibpngAsRgba(file));
}

TEST(Transparency, AssignCopiesTableFlagAndData) {
    TPngImage image;
    LoadFromBytes(image, PngWith(IhdrData(1, 1, 8, 3),
                                 {Chunk("PLTE", Repeated(9)), Chunk("tRNS", {0xFF, 0x00})}));
    TChunktRNS copy(&image);
    copy.Assign(FirstChunk<TChunktRNS>(image));
    EXPECT_TRUE(copy.BitTransparency());
    EXPECT_EQ(copy.PaletteValues, FirstChunk<TChunktRNS>(image).PaletteValues);
    // The size is that of the loaded data, not of the 256-entry table, so a save of the copy would
    // not grow.
    EXPECT_EQ(copy.DataSize(), 2u);
    EXPECT_EQ(copy.Name(), "tRNS");
}

TEST(Gamma, DataCarriedThroughAndValueRead) {
    struct TCase {
        TBytes Data;
        uint32_t Gamma;
    } cases[] = {{{0x00, 0x00, 0xB1, 0x8F}, 45455}, {{0x00, 0x00, 0xB1}, 1}, {{}, 1}};
    // The value is big-endian: 0xB18F is 45455, the gamma 0.45455 times 100000. Data too short to
    // hold four bytes reads as 1, yet its bytes are still written back unchanged.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Data.size());
        TPngImage image;
        LoadFromBytes(image, PngWith(Grey8(), {Chunk("gAMA", c.Data)}));
        EXPECT_EQ(FirstChunk<TChunkgAMA>(image).Gamma(), c.Gamma);
        EXPECT_EQ(ChunkData(SaveToBytes(image), "gAMA"), c.Data);
    }
}

TEST(Assign, ChunksOfAnotherClassAreRefused) {
    TPngImage image;
    LoadFromBytes(image, PngWith(Grey8(), {Chunk("gAMA", {0, 0, 0, 1})}));
    const TChunk& other = FirstChunk<TChunkgAMA>(image);
    TChunkPLTE palette(&image);
    TChunktRNS transparency(&image);
    TChunkpHYs pixelSize(&image);
    TChunktIME time(&image);
    TChunktEXt text(&image);
    TChunkzTXt compressed(&image);
    TChunkgAMA gamma(&image);
    // The calls go through the base class, so each target has to check the source's class at run
    // time. The gamma chunk is left out because it would accept this source; it gets a text chunk
    // below.
    for (TChunk* target : std::initializer_list<TChunk*>{&palette, &transparency, &pixelSize, &time,
                                                         &text, &compressed})
        EXPECT_THROW(target->Assign(other), EPngError) << target->Name();
    EXPECT_THROW(gamma.Assign(text), EPngError);
}

TEST(PixelSize, NineBytesParsedOtherLengthsKeptAsLoaded) {
    // Nine bytes are two big-endian 32-bit numbers and a unit byte: 0x0B13 is 2835. The numbers
    // are unsigned up to 0xFFFFFFFF, and a unit without a name, like 7, is passed on. With one
    // byte less or more the fields read 0 and the data is kept.
    struct TCase {
        TBytes Data;
        bool Unparsed;
        uint32_t X, Y;
        uint8_t Unit;
    } cases[] = {
        {{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}, false, 2835, 2835, utMeter},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0}, false, 0xFFFFFFFF, 1, utUnknown},
        {{0, 0, 0, 2, 0, 0, 0, 3, 7}, false, 2, 3, 7},
        {{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13}, true, 0, 0, 0},
        {{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1, 5}, true, 0, 0, 0},
        {{}, true, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Data.size() << " " << c.X);
        TPngImage image;
        LoadFromBytes(image, PngWith(Grey8(), {Chunk("pHYs", c.Data)}));
        const TChunkpHYs& phys = FirstChunk<TChunkpHYs>(image);
        EXPECT_EQ(phys.Unparsed(), c.Unparsed);
        EXPECT_EQ(phys.PPUnitX(), c.X);
        EXPECT_EQ(phys.PPUnitY(), c.Y);
        EXPECT_EQ(phys.UnitType(), c.Unit);
        EXPECT_EQ(ChunkData(SaveToBytes(image), "pHYs"), c.Data);
    }
}

TEST(Time, SevenBytesParsedOtherLengthsKeptAsLoaded) {
    // The year takes two big-endian bytes, 0x07DC = 2012, and the other five fields one byte each.
    const TBytes time = {0x07, 0xDC, 0x08, 0x1E, 0x0C, 0x00, 0x00};
    TPngImage image;
    LoadFromBytes(image, PngWith(Grey8(), {Chunk("tIME", time)}));
    const TChunktIME& chunk = FirstChunk<TChunktIME>(image);
    EXPECT_FALSE(chunk.Unparsed());
    EXPECT_EQ(chunk.Year(), 2012);
    EXPECT_EQ(chunk.Month(), 8);
    EXPECT_EQ(chunk.Day(), 30);
    EXPECT_EQ(chunk.Hour(), 12);
    EXPECT_EQ(chunk.Minute(), 0);
    EXPECT_EQ(chunk.Second(), 0);
    EXPECT_EQ(ChunkData(SaveToBytes(image), "tIME"), time);

    // One byte short and one byte over: a longer chunk is not read as seven bytes plus a tail,
    // since that would report a year.
    for (const TBytes& odd : {TBytes(time.begin(), time.end() - 1), Concat({time, {9}})}) {
        TPngImage other;
        LoadFromBytes(other, PngWith(Grey8(), {Chunk("tIME", odd)}));
        EXPECT_TRUE(FirstChunk<TChunktIME>(other).Unparsed());
        EXPECT_EQ(FirstChunk<TChunktIME>(other).Year(), 0);
        EXPECT_EQ(ChunkData(SaveToBytes(other), "tIME"), odd);
    }
}

TEST(Text, KeywordAndTextAreBytesSplitAtTheFirstZero) {
    // Explicit lengths keep the zero bytes in the literals. Zeros after the first belong to the
    // text, and bytes that are not valid UTF-8 pass through unchanged. An empty keyword is still
    // parsed; only Unparsed tells it from data with no zero byte.
    struct TCase {
        std::string Data;
        bool Unparsed;
        std::string Keyword, Text;
    } cases[] = {
        {std::string("Title\0abc", 9), false, "Title", "abc"},
        {std::string("T\0", 2), false, "T", ""},
        {std::string("\0only text", 10), false, "", "only text"},
        {std::string("k\0a\0b\0", 6), false, "k", std::string("a\0b\0", 4)},
        {std::string("Aut\xE9ur\0\xC3\xA9t\xE9\x80\xFF", 13), false, "Aut\xE9ur",
         "\xC3\xA9t\xE9\x80\xFF"},
        {"no zero byte", true, "", ""},
        {"", true, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Data);
        TPngImage image;
        LoadFromBytes(image, PngWith(Grey8(), {Chunk("tEXt", AsBytes(c.Data))}));
        const TChunktEXt& text = FirstChunk<TChunktEXt>(image);
        EXPECT_EQ(text.Unparsed(), c.Unparsed);
        EXPECT_EQ(text.Keyword(), c.Keyword);
        EXPECT_EQ(text.Text(), c.Text);
        EXPECT_EQ(AsString(ChunkData(SaveToBytes(image), "tEXt")), c.Data);
    }
}

// Setting the fields of a loaded chunk rebuilds the data it writes, and a new
// chunk of its class that assigns it writes the same bytes.
TEST(Setters, FieldsRebuildTheDataAndAssignCopiesThem) {
    struct TCase {
        const char* Name;
        TBytes Loaded;
        std::function<void(TChunk&)> Set;
        TBytes Written;
        TBytes Created; // the data of a new chunk of the class
    };
    // A new gAMA chunk already holds four bytes with the value 1, the same value short data reads
    // as. The other classes start without data.
    const TCase cases[] = {
        {"gAMA",
         {0x00, 0x00, 0xB1, 0x8F},
         [](TChunk& C) { dynamic_cast<TChunkgAMA&>(C).SetGamma(0x01020304); },
         {1, 2, 3, 4},
         {0, 0, 0, 1}},
        {"pHYs",
         TBytes(9, 0),
         [](TChunk& C) {
             auto& phys = dynamic_cast<TChunkpHYs&>(C);
             phys.SetPPUnitX(0x01020304);
             phys.SetPPUnitY(5);
             phys.SetUnitType(utMeter);
         },
         {1, 2, 3, 4, 0, 0, 0, 5, 1},
         {}},
        {"tIME",
         TBytes(7, 0),
         [](TChunk& C) {
             auto& time = dynamic_cast<TChunktIME&>(C);
             time.SetYear(0x07E8);
             time.SetMonth(2);
             time.SetDay(29);
             time.SetHour(23);
             time.SetMinute(59);
             // Second 60, a leap second, has to be stored as given and not clamped to 59.
             time.SetSecond(60);
         },
         {0x07, 0xE8, 2, 29, 23, 59, 60},
         {}},
        {"tEXt",
         AsBytes(std::string("a\0b", 3)),
         [](TChunk& C) {
             auto& text = dynamic_cast<TChunktEXt&>(C);
             text.SetKeyword("Comment");
             text.SetText(std::string("x\0y", 3));
         },
         AsBytes(std::string("Comment\0x\0y", 11)),
         {}},
        // Unparsed: a copy writes the data of its source as loaded.
        {"tEXt", AsBytes("unparsed"), [](TChunk&) {}, AsBytes("unparsed"), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name + (" " + AsString(c.Loaded)));
        TPngImage image;
        LoadFromBytes(image, PngWith(Grey8(), {Chunk(c.Name, c.Loaded)}));
        // Item 0 is the header, so the chunk under test is item 1.
        TChunk& chunk = *image.Chunks().Item(1);
        c.Set(chunk);
        EXPECT_EQ(ChunkData(SaveToBytes(image), c.Name), c.Written);

        TChunkName name;
        // Exactly four letters are copied, without the terminating zero of the literal.
        std::copy_n(c.Name, 4, name.begin());
        // The created chunk belongs to the caller. It is declared after the image, so it is
        // destroyed before the image it was given.
        const std::unique_ptr<TChunk> copy(CreateChunkByName(&image, name));
        const TChunk& made = *copy;
        // typeid on a reference gives the dynamic type, which shows that the name led to the same
        // class as loading did.
        ASSERT_EQ(typeid(made), typeid(chunk));
        EXPECT_EQ(TBytes(copy->Data(), copy->Data() + copy->DataSize()), c.Created);
        copy->Assign(chunk);
        TMemoryStream copyOut, sourceOut;
        copy->SaveToStream(copyOut);
        chunk.SaveToStream(sourceOut);
        // Comparing streams instead of Data() covers whatever SaveToStream adds around the data.
        EXPECT_EQ(copyOut.Bytes(), sourceOut.Bytes());
    }
}

// The layout is the keyword, a zero byte, the method byte and the zlib stream; method 0 is
// deflate. Other methods are passed to build data that must stay unparsed.
TBytes ZtxtData(std::string_view Keyword, const TBytes& Compressed, uint8_t Method = 0) {
    return Concat({AsBytes(Keyword), {0, Method}, Compressed});
}

// A text of tens of kilobytes, random enough to fill more than one deflate
// block, so that the level and the memory zlib is given change the stream.
std::string LongText() {
    // The standard fixes what this engine yields for a seed but not how its distributions work, so
    // taking the remainder gives the same text with every library. The 12 characters match the
    // modulus.
    std::mt19937 random(7);
    std::string text(60000, ' ');
    for (char& c : text)
        c = "abcdefghij \n"[random() % 12];
    return text;
}

TEST(CompressedText, WrittenAsZlibsOwnStreamAtEveryLevel) {
    const std::string text = LongText();
    // The loaded stream is made at level 9, so the other levels can match only if the save
    // compresses the text again.
    const TBytes file =
        PngWith(Grey8(), {Chunk("zTXt", ZtxtData("Comment", ZlibCompress(AsBytes(text), 9)))});
    TPngImage image;
    LoadFromBytes(image, file);
    EXPECT_EQ(FirstChunk<TChunkzTXt>(image).Keyword(), "Comment");
    EXPECT_EQ(FirstChunk<TChunkzTXt>(image).Text(), text);
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(level);
        image.SetCompressionLevel(TCompressionLevel(level));
        const TBytes data = ChunkData(SaveToBytes(image), "zTXt");
        // Nine bytes: the seven letters, the zero after the keyword and method 0.
        const TBytes head = AsBytes(std::string("Comment\0\0", 9));
        ASSERT_GT(data.size(), head.size());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
        // The stream plain zlib writes at that level, so the level of each
        // save and every other deflate parameter are those of zlib's own.
        EXPECT_EQ(TBytes(data.begin() + long(head.size()), data.end()),
                  ZlibCompress(AsBytes(text), level));
    }
}

TEST(CompressedText, EmptyTextWrittenAsOneSpace) {
    TPngImage image;
    LoadFromBytes(image, PngWith(Grey8(), {Chunk("zTXt", ZtxtData("Empty", ZlibCompress({})))}));
    EXPECT_FALSE(FirstChunk<TChunkzTXt>(image).Unparsed());
    EXPECT_EQ(FirstChunk<TChunkzTXt>(image).Text(), "");
    // The stream begins at offset 7: five letters of the keyword, its zero and the method byte.
    const TBytes data = ChunkData(SaveToBytes(image), "zTXt");
    EXPECT_EQ(AsString(ZlibInflate(TBytes(data.begin() + 7, data.end()))), " ");
    // Saving changes the loaded chunk too: its text, empty before, is now the space that was
    // written.
    EXPECT_EQ(FirstChunk<TChunkzTXt>(image).Text(), " ");
}

TEST(CompressedText, DataWithoutTheLayoutStaysUnparsedAndComesBackUnchanged) {
    const TBytes good = ZlibCompress(AsBytes("some text"));
    TBytes damaged = good;
    // Index 4 lies past the two-byte zlib header, so the compressed data itself is damaged.
    damaged[4] ^= 0x55;
    TBytes badChecksum = good;
    // A zlib stream ends in a four-byte checksum of the text, so here the text inflates and only
    // the final comparison fails.
    badChecksum.back() ^= 1;
    // A zlib header asking for a preset dictionary, then its identifier.
    const TBytes dictionary = Concat({{0x78, 0xBB, 0x00, 0x00, 0x00, 0x01}, good});
    // Each entry breaks one thing, from a wrong method with a good stream to data that ends before
    // the method byte. The truncated stream loses three of its four checksum bytes.
    const struct TCase {
        const char* Name;
        TBytes Data;
    } cases[] = {
        {"method 1", ZtxtData("Key", good, 1)},
        {"damaged", ZtxtData("Key", damaged)},
        {"bad checksum", ZtxtData("Key", badChecksum)},
        {"dictionary", ZtxtData("Key", dictionary)},
        {"truncated", ZtxtData("Key", TBytes(good.begin(), good.end() - 3))},
        {"no compressed bytes", ZtxtData("Key", {})},
        {"no method byte", AsBytes(std::string("Key\0", 4))},
        {"no zero byte", AsBytes("Key")},
        {"empty", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPngImage image;
        LoadFromBytes(image, PngWith(Grey8(), {Chunk("zTXt", c.Data)}));
        const TChunkzTXt& chunk = FirstChunk<TChunkzTXt>(image);
        EXPECT_TRUE(chunk.Unparsed());
        // Parsing is all or nothing: most of these entries have a readable keyword, but it is not
        // reported without a good text.
        EXPECT_EQ(chunk.Keyword(), "");
        EXPECT_EQ(chunk.Text(), "");
        EXPECT_EQ(ChunkData(SaveToBytes(image), "zTXt"), c.Data);
    }
}

TEST(CompressedText, BytesAfterTheStreamAreIgnored) {
    TPngImage image;
    // The three extra bytes follow a complete stream with its checksum, so unlike a truncated one
    // it can be read to its end.
    const TBytes data = ZtxtData("K", Concat({ZlibCompress(AsBytes("abc")), {1, 2, 3}}));
    LoadFromBytes(image, PngWith(Grey8(), {Chunk("zTXt", data)}));
    EXPECT_FALSE(FirstChunk<TChunkzTXt>(image).Unparsed());
    EXPECT_EQ(FirstChunk<TChunkzTXt>(image).Text(), "abc");
}

TEST(CompressedText, InflatingStopsAtTheCap) {
    const TBytes stream = ZlibCompress(TBytes(1000, 'a'));
    std::string text;
    // The cap is inclusive: 1000 bytes fit a cap of 1000 and fail at 999. The failed call must
    // also clear the text, which still holds the result of the first.
    EXPECT_TRUE(InflateText(stream.data(), stream.size(), text, 1000));
    EXPECT_EQ(text, std::string(1000, 'a'));
    EXPECT_FALSE(InflateText(stream.data(), stream.size(), text, 999));
    EXPECT_TRUE(text.empty());
}

TEST(CompressedText, SmallChunkInflatingPastTheCapStaysUnparsed) {
    // One byte over the cap, all zeros, so that it compresses to very little. The assertion below
    // holds the test to its point: the size of the chunk gives no hint of the size of its text.
    const TBytes bomb = ZlibCompress(TBytes(MaxInflatedTextSize + 1, 0), 9);
    ASSERT_LT(bomb.size(), 100000u);
    const TBytes data = ZtxtData("Bomb", bomb);
    TPngImage image;
    LoadFromBytes(image, PngWith(Grey8(), {Chunk("zTXt", data)}));
    EXPECT_TRUE(FirstChunk<TChunkzTXt>(image).Unparsed());
    EXPECT_EQ(FirstChunk<TChunkzTXt>(image).Text(), "");
    EXPECT_EQ(ChunkData(SaveToBytes(image), "zTXt"), data);
}

TEST(CompressedText, DeflateFailureLeavesTheChunkOutOfThatSave) {
    TPngImage image;
    LoadFromBytes(image, PngWith(Grey8(), {Chunk("zTXt", ZtxtData("K", ZlibCompress({'x'})))}));
    TChunkzTXt& chunk = FirstChunk<TChunkzTXt>(image);
    // Copied beforehand, because a successful save rebuilds the data and a failed one must leave
    // it alone.
    const TBytes before(chunk.Data(), chunk.Data() + chunk.DataSize());
    // zlib knows no level 10 and refuses to start.
    image.SetCompressionLevel(10);
    TMemoryStream out;
    EXPECT_FALSE(chunk.SaveToStream(out));
    // Not even a length or name may reach the stream, since part of a chunk would spoil whatever
    // follows it.
    EXPECT_EQ(out.Size(), 0);
    EXPECT_EQ(TBytes(chunk.Data(), chunk.Data() + chunk.DataSize()), before);
    // The failure must not stick: with a valid level the same chunk saves to the same stream.
    image.SetCompressionLevel(9);
    EXPECT_TRUE(chunk.SaveToStream(out));
    EXPECT_GT(out.Size(), 0);
}

TEST(ChunkOrder, TextChunksStayInPlace) {
    const TBytes zdata = ZtxtData("Z", ZlibCompress(AsBytes("zipped")));
    const TBytes file =
        PngWith(Grey8(), {Chunk("tEXt", AsBytes(std::string("A\0one", 5))), Chunk("zTXt", zdata),
                          Chunk("tEXt", AsBytes(std::string("B\0two", 5))),
                          Chunk("tIME", {0x07, 0xDC, 8, 30, 12, 0, 0}), Chunk("gAMA", {0, 1})});
    TPngImage image;
    LoadFromBytes(image, file);
    const std::vector<TRawChunk> before = ParseChunks(file);
    const std::vector<TRawChunk> after = ParseChunks(SaveToBytes(image));
    // Both lists are indexed together below, so a lost or added chunk has to stop the test here.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].Name);
        EXPECT_EQ(after[i].Name, before[i].Name);
        // These two are compressed again by the save, so their bytes may differ while the content
        // stays the same.
        if (before[i].Name != "IDAT" && before[i].Name != "zTXt") {
            EXPECT_EQ(after[i].Data, before[i].Data);
        }
    }
    // Chunk 2 is the zTXt, after the header and the first tEXt; 3 skips its one-letter keyword,
    // the zero and the method byte.
    EXPECT_EQ(AsString(ZlibInflate(TBytes(after[2].Data.begin() + 3, after[2].Data.end()))),
              "zipped");
}

// Palette images keep their indices and entries; with transparency they look
// the same to libpng.
TEST(PaletteImages, IndicesEntriesAndTransparencyKeptAtEveryDepth) {
    for (uint8_t depth : {1, 2, 4, 8}) {
        for (bool withAlpha : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(depth) << (withAlpha ? " alpha" : ""));
            // As many entries as the depth can index, 2 at depth 1 and 256 at depth 8, so any
            // pixel bits name an existing entry.
            const size_t entries = size_t{1} << depth;
            TBytes plte;
            for (size_t i = 0; i < entries; ++i)
                plte.insert(plte.end(), {uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)});
            TBytes trns(entries);
            for (size_t i = 0; i < entries; ++i)
                trns[i] = uint8_t(255 - i * 29);
            // A width of 13 leaves the last byte of a row partly unused below depth 8: at depth 1
            // the pixels fill 13 of 16 bits.
            const TBytes ihdr = IhdrData(13, 5, depth, 3);
            const TBytes raw = Rows(ihdr, [](size_t At) { return uint8_t(At * 53 + 7); });
            const TBytes file = withAlpha
                                    ? PngWith(ihdr, {Chunk("PLTE", plte), Chunk("tRNS", trns)}, raw)
                                    : PngWith(ihdr, {Chunk("PLTE", plte)}, raw);
            TPngImage image;
            LoadFromBytes(image, file);
            const TBytes saved = SaveToBytes(image);
            EXPECT_EQ(AsHeld(DecodeWithLibpng(saved)), AsHeld(DecodeWithLibpng(file)));
            EXPECT_EQ(ChunkData(saved, "PLTE"), plte);
            // Decoding to RGBA applies palette and alphas, so this catches indices and entries
            // that no longer belong together.
            EXPECT_EQ(DecodeWithLibpngAsRgba(saved), DecodeWithLibpngAsRgba(file));
            if (withAlpha) {
                EXPECT_EQ(ChunkData(saved, "tRNS"), trns);
            }
        }
    }
}

} // namespace
