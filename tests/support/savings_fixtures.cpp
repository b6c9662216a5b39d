/*
 * Builds PNG files in memory for the strip and clean tests, and compares pictures by what libpng
 * decodes. Pixel rows are made by RowsOf, then framed by FileOf, which puts chunks before and
 * after one stored IDAT; StripFixtures pairs such files with the chunk names expected at each
 * strip level. NotableChunks and ChunkData take files apart again through ParseChunks, so expected
 * and found names can be compared as lists. Random content comes from generators with fixed seeds,
 * created inside the function that uses them, so a call gives the same bytes whatever ran before
 * it.
 */
#include "savings_fixtures.h"

#include <functional>
#include <random>

namespace {

using TNames = std::vector<std::string>;

// Shared by the headers, the rows and the frame controls of the small fixtures, which must agree
// on the size.
constexpr uint32_t Side = 8;

// High byte first, the order of PNG fields and of the "MM" Exif built below: 0x0112 becomes 01 12.
TBytes Word16(uint16_t Value) {
    return {uint8_t(Value >> 8), uint8_t(Value)};
}

// Unfiltered rows of 8-bit samples, the bytes of each pixel appended by Pixel.
using TPixelBytes = std::function<void(uint32_t X, uint32_t Y, TBytes& Row)>;
// The 0 that opens each row is filter type None, so Pixel must append plain samples. The row
// length is whatever Pixel appends, and it has to match the size, depth and colour type given to
// IhdrData.
TBytes RowsOf(uint32_t Width, uint32_t Height, const TPixelBytes& Pixel) {
    TBytes raw;
    for (uint32_t y = 0; y < Height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < Width; ++x)
            Pixel(x, y, raw);
    }
    return raw;
}

// The samples a smooth ramp.
TBytes RampRows(uint32_t Width, uint32_t Height, uint32_t Channels, uint32_t Shift = 0) {
    // Sums wrap at 256, but an 8 x 8 RGB ramp stays below that: the last sample is (7 * 3 + 2) * 5
    // + 7 * 7 = 164, and 254 with the shift of 90 used for the second animation frame.
    return RowsOf(Width, Height, [&](uint32_t X, uint32_t Y, TBytes& Row) {
        for (uint32_t c = 0; c < Channels; ++c)
            Row.push_back(uint8_t((X * Channels + c) * 5 + Y * 7 + Shift));
    });
}

// The chunks around stored image data, so that every encoding is smaller.
TBytes FileOf(const TBytes& Header, const std::vector<TRawChunk>& Before, const TBytes& Rows,
              const std::vector<TRawChunk>& After = {}) {
    // Before lands between IHDR and IDAT, where PNG requires PLTE and tRNS to be; After lands
    // between IDAT and IEND, where later animation frames belong.
    TBytes file = Concat({Signature(), Chunk("IHDR", Header)});
    for (const TRawChunk& chunk : Before)
        file = Concat({file, Chunk(chunk.Name, chunk.Data)});
    file = Concat({file, Chunk("IDAT", ZlibCompress(Rows, 0))});
    for (const TRawChunk& chunk : After)
        file = Concat({file, Chunk(chunk.Name, chunk.Data)});
    return Concat({file, Chunk("IEND", {})});
}

TBytes RgbFile(const std::vector<TRawChunk>& Before, const std::vector<TRawChunk>& After = {}) {
    return FileOf(IhdrData(Side, Side, 8, 2), Before, RampRows(Side, Side, 3), After);
}

// The zero byte ends the keyword, as in tEXt. The sCAL fixture uses the same layout for its two
// numbers written as text.
TBytes Text(std::string_view Keyword, std::string_view Rest) {
    return Concat({AsBytes(Keyword), {0}, AsBytes(Rest)});
}

TStripFixture TextFixture() {
    // In zTXt the first zero ends the keyword and the second is the compression method. The five
    // zeros in iTXt end the keyword, give the compression flag and method, and end an empty
    // language tag and an empty translated keyword.
    const std::vector<TRawChunk> before = {
        {"tEXt", Text("Author", "Jane Doe")},
        {"zTXt", Concat({AsBytes("Comment"), {0, 0}, ZlibCompress(AsBytes("made on a Tuesday"))})},
        {"iTXt", Concat({AsBytes("XML:com.adobe.xmp"), {0, 0, 0, 0, 0}, AsBytes("<x:xmpmeta/>")})}};
    // A text chunk behind the image data, so the expected list names tEXt twice and stripping has
    // to work on both sides of IDAT.
    const std::vector<TRawChunk> after = {{"tEXt", Text("Software", "a painter")}};
    return {"texts", RgbFile(before, after), {"tEXt", "zTXt", "iTXt", "tEXt"}, {}, {}};
}

TStripFixture TimeFixture() {
    // Seven bytes: the year in two, then month, day, hour, minute and second in one each.
    const TBytes time = Concat({Word16(2026), {12, 17, 14, 0, 0}});
    return {"time", RgbFile({{"tIME", time}}), {"tIME"}, {}, {}};
}

TStripFixture ColourFixture() {
    // gAMA and cHRM hold values times 100000: 45455 is a gamma of 1/2.2, and the first cHRM pair
    // is a white point of 0.3127, 0.3290.
    const std::vector<TRawChunk> colour = {
        {"sRGB", {0}},
        {"gAMA", BigEndianWords({45455})},
        {"cHRM", BigEndianWords({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})},
        {"cICP", {1, 13, 0, 1}}};
    const TNames names = {"sRGB", "gAMA", "cHRM", "cICP"};
    return {"colour", RgbFile(colour), names, names, names};
}

TStripFixture PaletteFixture() {
    const TBytes rows = RowsOf(Side, Side, [](uint32_t X, uint32_t Y, TBytes& Row) {
        Row.push_back(uint8_t((X + Y) % 4));
    });
    // Three bytes an entry make four entries, matching the indices 0 to 3 in the rows. The single
    // tRNS byte makes entry 0 transparent and leaves the others opaque. hIST needs one count per
    // entry: 64 pixels spread evenly over four entries give 16 each.
    const std::vector<TRawChunk> chunks = {
        {"PLTE", {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
        {"tRNS", {0}},
        {"hIST", Concat({Word16(16), Word16(16), Word16(16), Word16(16)})}};
    return {"palette",
            FileOf(IhdrData(Side, Side, 8, 3), chunks, rows),
            {"PLTE", "tRNS", "hIST"},
            {"PLTE", "tRNS"},
            {"PLTE", "tRNS"}};
}

TStripFixture AnimationFixture() {
    // The five words are the sequence number, width, height and the x and y offsets; then come a
    // delay of 1/10 second and zero for the dispose and blend operations.
    const auto control = [](uint32_t Sequence) {
        return Concat({BigEndianWords({Sequence, Side, Side, 0, 0}), {0, 1, 0, 10, 0, 0}});
    };
    // acTL announces two frames and endless looping. An fcTL before IDAT makes the still image the
    // first frame.
    const std::vector<TRawChunk> before = {{"acTL", BigEndianWords({2, 0})}, {"fcTL", control(0)}};
    const TBytes secondFrame = ZlibCompress(RampRows(Side, Side, 3, 90), 0);
    // fcTL and fdAT share one run of sequence numbers, 0, 1, 2 in file order; fdAT carries its
    // number in front of the compressed data.
    const std::vector<TRawChunk> after = {{"fcTL", control(1)},
                                          {"fdAT", Concat({BigEndianWords({2}), secondFrame})}};
    const TNames names = {"acTL", "fcTL", "fcTL", "fdAT"};
    return {"animation", RgbFile(before, after), names, names, names};
}

// Chunks of one name each, kept at safe and removed at all.
TStripFixture SafeOnlyFixture(std::string Name, const std::vector<TRawChunk>& Chunks) {
    TNames names;
    for (const TRawChunk& chunk : Chunks)
        names.push_back(chunk.Name);
    return {std::move(Name), RgbFile(Chunks), names, names, {}};
}

} // namespace

std::vector<TStripFixture> StripFixtures() {
    // Pixels per unit across and down, then unit 1 for the metre. Equal densities leave the shape
    // of the picture alone, so the fixture expects this chunk to go at all.
    const TBytes squarePixels = Concat({BigEndianWords({2835, 2835}), {1}});
    // The 1 to 2 ratio changes the shape in which the picture is to be shown, so the chunk is
    // expected at each level.
    const TBytes tallPixels = Concat({BigEndianWords({2835, 5670}), {1}});
    // After the name come the sample depth 8 and one entry: red, green, blue, alpha and a two-byte
    // frequency of 1.
    const TBytes suggested = Concat({AsBytes("hints"), {0, 8, 255, 0, 0, 255, 0, 1}});
    return {
        TextFixture(),
        TimeFixture(),
        ColourFixture(),
        PaletteFixture(),
        AnimationFixture(),
        {"exif without orientation", PictureWithExif(ExifWithPosition(0)), {"eXIf"}, {}, {}},
        {"exif with orientation",
         PictureWithExif(ExifWithPosition(6)),
         {"eXIf"},
         {"eXIf"},
         {"eXIf"}},
        {"suggested palette", RgbFile({{"sPLT", suggested}}), {"sPLT"}, {}, {}},
        {"tall pixels", RgbFile({{"pHYs", tallPixels}}), {"pHYs"}, {"pHYs"}, {"pHYs"}},
        SafeOnlyFixture("square pixels", {{"pHYs", squarePixels}}),
        SafeOnlyFixture(
            "display hints",
            {{"sBIT", {5, 6, 5}}, {"bKGD", Concat({Word16(255), Word16(255), Word16(255)})}}),
        SafeOnlyFixture("page and scale", {{"oFFs", Concat({BigEndianWords({10, 20}), {0}})},
                                           {"sCAL", Concat({{1}, Text("0.5", "0.5")})},
                                           {"sTER", {0}}}),
        SafeOnlyFixture("unknown", {{"prVt", AsBytes("private")}}),
    };
}

// A name is listed once per chunk, repeats included, so the result also shows how many copies
// remain.
std::vector<std::string> NotableChunks(const TBytes& File) {
    TNames names;
    for (const TRawChunk& chunk : ParseChunks(File))
        if (chunk.Name != "IHDR" && chunk.Name != "IDAT" && chunk.Name != "IEND")
            names.push_back(chunk.Name);
    return names;
}

// A chunk without data gives the same empty result as a missing one; use NotableChunks to tell
// them apart.
TBytes ChunkData(const TBytes& File, const std::string& Name) {
    for (const TRawChunk& chunk : ParseChunks(File))
        if (chunk.Name == Name)
            return chunk.Data;
    return {};
}

// Directory 0 holds the maker, the orientation and where the GPS directory
// is; that holds the latitude's hemisphere and its three rationals.
TBytes ExifWithPosition(uint16_t Orientation) {
    const uint32_t entries = Orientation != 0 ? 3 : 2;
    // Offsets count from the first byte of the Exif. The header takes 8 bytes, the entry count 2,
    // an entry 12 and the link to the next directory 4. With an orientation there are 3 entries,
    // so the maker is at 50, the GPS directory at 56 and the latitude at 86; without it they are
    // at 38, 44 and 74. Adding an entry or changing the maker's length means changing these sums.
    const uint32_t makerAt = 8 + 2 + 12 * entries + 4;
    const uint32_t gpsAt = makerAt + 6;
    const uint32_t latitudeAt = gpsAt + 2 + 2 * 12 + 4;
    TBytes exif = Concat({AsBytes("MM"), Word16(42), BigEndianWords({8}), Word16(uint16_t(entries)),
                          Word16(0x010F), Word16(2), BigEndianWords({6, makerAt})});
    // A 16-bit value sits in the first half of the four-byte value field, so a zero word pads it.
    // The entry goes between 0x010F and 0x8825 because tags must ascend.
    if (Orientation != 0)
        exif = Concat(
            {exif, Word16(0x0112), Word16(3), BigEndianWords({1}), Word16(Orientation), Word16(0)});
    // The explicit length 6 keeps the text's closing zero, which the count in the maker's entry
    // includes. The last 0 in each list with an offset is the link saying no directory follows.
    // The rationals read 48/1, 51/1 and 2959/100.
    return Concat({exif,
                   Word16(0x8825),
                   Word16(4),
                   BigEndianWords({1, gpsAt, 0}),
                   AsBytes(std::string_view("Canon\0", 6)),
                   Word16(2),
                   Word16(1),
                   Word16(2),
                   BigEndianWords({2}),
                   {'N', 0, 0, 0},
                   Word16(2),
                   Word16(5),
                   BigEndianWords({3, latitudeAt, 0}),
                   BigEndianWords({48, 1, 51, 1, 2959, 100})});
}

TBytes PictureWithExif(const TBytes& Exif) {
    return RgbFile({{"eXIf", Exif}});
}

TBytes OrientationOnly(uint16_t Orientation) {
    return Concat({AsBytes("MM"), Word16(42), BigEndianWords({8}), Word16(1), Word16(0x0112),
                   Word16(3), BigEndianWords({1}), Word16(Orientation), Word16(0),
                   BigEndianWords({0})});
}

TBytes NoisyTransparentIcon() {
    constexpr int IconSide = 32;
    std::mt19937 random(33);
    const TBytes rows = RowsOf(IconSide, IconSide, [&](uint32_t X, uint32_t Y, TBytes& Row) {
        // Doubled coordinates put the centre between the middle pixels: columns 0 and 31 give -31
        // and 31. The limits 22 and 26 are therefore radii of 11 and 13 pixels.
        const int dx = 2 * int(X) - IconSide + 1;
        const int dy = 2 * int(Y) - IconSide + 1;
        const int distance = dx * dx + dy * dy;
        const uint8_t alpha = distance < 22 * 22 ? 255 : distance < 26 * 26 ? 128 : 0;
        for (uint32_t c = 0; c < 3; ++c)
            Row.push_back(alpha == 0 ? uint8_t(random()) : uint8_t(X * 6 + Y * 2 + c * 60));
        Row.push_back(alpha);
    });
    return FileOf(IhdrData(IconSide, IconSide, 8, 6), {}, rows);
}

TBytes PaletteWithTransparentEntries() {
    constexpr uint32_t PaletteSide = 24;
    std::mt19937 random(7);
    // Rows 0 and 1 of each six use the opaque entries 4 to 7 in order; the other four rows draw
    // from the transparent entries 0 to 3.
    const TBytes rows = RowsOf(PaletteSide, PaletteSide, [&](uint32_t X, uint32_t Y, TBytes& Row) {
        Row.push_back(Y % 6 < 2 ? uint8_t(4 + X % 4) : uint8_t(random() % 4));
    });
    TBytes palette;
    for (int entry = 0; entry < 8; ++entry)
        palette.insert(palette.end(), {uint8_t(entry * 30), uint8_t(200 - entry * 20), 90});
    return FileOf(IhdrData(PaletteSide, PaletteSide, 8, 3),
                  {{"PLTE", palette}, {"tRNS", {0, 0, 0, 0, 255, 255, 255, 255}}}, rows);
}

TBytes ColourKeyPicture() {
    TBytes rows = RampRows(Side, Side, 3);
    // Rewrites the first pixel of rows 0, 2, 4 and 6; the + 1 steps over the filter byte. No ramp
    // pixel equals the key, since its channels differ by 5.
    for (uint32_t y = 0; y < Side; y += 2)
        for (uint32_t c = 0; c < 3; ++c)
            rows[y * (Side * 3 + 1) + 1 + c] = 7;
    return FileOf(IhdrData(Side, Side, 8, 2), {{"tRNS", Concat({Word16(7), Word16(7), Word16(7)})}},
                  rows);
}

// Decoding both files to 16-bit RGBA lets a palette or grey file be compared with an RGB one. The
// text names the first differing pixel, counted row by row from 0.
std::string VisiblePixelProblems(const TBytes& Before, const TBytes& After) {
    const TSamples before = DecodeWithLibpngAsRgba(Before);
    const TSamples after = DecodeWithLibpngAsRgba(After);
    if (before.Width != after.Width || before.Height != after.Height)
        return "the sizes differ";
    for (size_t pixel = 0; pixel < size_t(before.Width) * before.Height; ++pixel) {
        const uint16_t* a = &before.Values[pixel * 4];
        const uint16_t* b = &after.Values[pixel * 4];
        if (a[3] != b[3])
            return "alpha differs at pixel " + std::to_string(pixel);
        // Both alphas are known to be equal here, so testing one of them is enough.
        if (a[3] != 0 && !std::equal(a, a + 3, b))
            return "the colour differs at pixel " + std::to_string(pixel);
    }
    return "";
}
