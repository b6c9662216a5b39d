// The ancillary chunk classes: PLTE, gAMA, tRNS, pHYs, tIME and the text chunks.
#include "png_ancillary.h"

#include "png_header.h"
#include "png_text.h"

#include <algorithm>
#include <cstring>

namespace {

// The source of an Assign as the target's own class; other classes cannot be
// assigned.
template <class T> const T& CompatibleSource(const TChunk& Source) {
    // The pointer form of the cast gives null on a mismatch instead of throwing std::bad_cast, so
    // a wrong source ends in the library's own EPngError. Classes derived from T pass too. Each
    // Assign here makes this call before it changes a field, so a refused source leaves the target
    // as it was.
    const auto* typed = dynamic_cast<const T*>(&Source);
    if (!typed)
        TChunkOwner::RaiseError<EPngError>();
    return *typed;
}

constexpr uint32_t MaxPaletteEntries = 256;

// The compression method byte of a zTXt chunk: zlib's deflate.
constexpr uint8_t DeflateMethod = 0;

} // namespace

bool TChunkPLTE::LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) {
    // Raw data is loaded first; the checks and the entries below work on it.
    if (!TChunk::LoadFromStream(Stream, ChunkName, Size))
        return false;
    // At most 768 bytes in whole triples: 767 fails the first test, 771 the second. Empty data
    // passes and gives a palette with no entries.
    if (DataSize() % 3 != 0 || DataSize() > MaxPaletteEntries * 3)
        TChunkOwner::RaiseError<EPNGInvalidPalette>();
    fCount = static_cast<int32_t>(DataSize() / 3);
    TPngPalette palette(static_cast<size_t>(fCount));
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {Data()[3 * i], Data()[3 * i + 1], Data()[3 * i + 2]};
    // The header owns the palette from here on. This chunk keeps its raw bytes and the count, and
    // SaveToStream fetches the colours back from the header.
    fOwner->SetPalette(std::move(palette));
    return true;
}

bool TChunkPLTE::SaveToStream(TStream& Stream) {
    // The header's palette is the source of the bytes written, so colours changed there after
    // loading reach the stream. The count stays the chunk's own and is taken from the palette only
    // while it is 0.
    const TChunkIHDR& header = Header();
    const TPngPalette* palette = header.HasPalette ? header.ImagePalette.get() : nullptr;
    if (fCount == 0)
        fCount = palette ? static_cast<int32_t>(palette->size()) : 0;
    // A truecolour image's suggested palette is not kept: its data stays as loaded.
    if (palette) {
        ResizeData(static_cast<uint32_t>(fCount) * 3);
        // The count and the palette's size can differ, for instance after Assign, which copies a
        // count alone. The smaller one keeps both the read and the write in range.
        const size_t count = std::min(static_cast<size_t>(fCount), palette->size());
        for (size_t i = 0; i < count; ++i) {
            Data()[3 * i] = (*palette)[i].Red;
            Data()[3 * i + 1] = (*palette)[i].Green;
            Data()[3 * i + 2] = (*palette)[i].Blue;
        }
    }
    return SaveData(Stream);
}

void TChunkPLTE::Assign(const TChunk& Source) {
    // Only the count is copied, because SaveToStream takes the colours from the header's palette.
    fCount = CompatibleSource<TChunkPLTE>(Source).fCount;
}

TChunkgAMA::TChunkgAMA(TChunkOwner* Owner) : TChunk(Owner, ClassChunkName()) {
    // A new chunk holds the valid data 00 00 00 01 from the start.
    SetGamma(1);
}

uint32_t TChunkgAMA::Gamma() const {
    return DataSize() == 4 ? ReadBigEndian32(Data()) : 1;
}

void TChunkgAMA::SetGamma(uint32_t Value) {
    ResizeData(4);
    WriteBigEndian32(Data(), Value);
}

void TChunkgAMA::Assign(const TChunk& Source) {
    // Going through the number means the target always ends up with 4 bytes: a source with data of
    // another size arrives as the value 1.
    SetGamma(CompatibleSource<TChunkgAMA>(Source).Gamma());
}

bool TChunktRNS::LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) {
    if (!TChunk::LoadFromStream(Stream, ChunkName, Size))
        return false;
    // This must come before the copy below, which would otherwise run past the 256 bytes of the
    // table.
    if (DataSize() > PaletteValues.size())
        TChunkOwner::RaiseError<EPNGInvalidPalette>();
    // Entries the data does not reach become opaque, also when the chunk had been loaded before.
    PaletteValues.fill(255);
    std::copy(fData.begin(), fData.end(), PaletteValues.begin());
    // Grey and truecolour data names one transparent colour, so it counts as bit transparency as
    // it stands. A palette qualifies only when a single entry is not opaque. The header has to be
    // loaded by now, since it decides the case.
    switch (Header().Format().ColorType) {
    case TColorType::ctGrey:
    case TColorType::ctTruecolour:
        fBitTransparency = true;
        break;
    case TColorType::ctPalette:
        fBitTransparency = IsSingleColour();
        break;
    default:
        break;
    }
    RestateTwoBitGrey();
    return true;
}

// Exactly one palette entry is not fully opaque.
bool TChunktRNS::IsSingleColour() const {
    // Only the entries the data covers are counted; the rest hold 255 and could not match. Alphas
    // 255, 0, 255 give true, and 0, 0 gives false. The one entry found may also be half
    // transparent, such as 128.
    return std::count_if(PaletteValues.begin(), PaletteValues.begin() + DataSize(),
                         [](uint8_t Alpha) { return Alpha != 255; }) == 1;
}

// A 2-bit grey image is held and written at 4 bits, where grey v is 5 x v.
void TChunktRNS::RestateTwoBitGrey() {
    const TChunkIHDR& header = Header();
    if (header.Format().ColorType != TColorType::ctGrey || header.BitDepth() != 2)
        return;
    // Data shorter than two bytes leaves 255 in the low byte, so the number read is above 3 and
    // nothing is changed.
    const unsigned grey = ReadBigEndian16(PaletteValues.data());
    if (grey <= 3) {
        PaletteValues[0] = 0;
        // Grey 2 becomes 10, stored as the bytes 0 and 10. Only the table changes here; the loaded
        // data follows in SaveToStream.
        PaletteValues[1] = static_cast<uint8_t>(grey * 5);
    }
}

bool TChunktRNS::SaveToStream(TStream& Stream) {
    // The table is what gets written, so edits to PaletteValues and the restated grey take effect
    // here. The length stays that of the data, and entries beyond it are not saved.
    if (DataSize() <= PaletteValues.size())
        std::copy_n(PaletteValues.begin(), DataSize(), fData.begin());
    return SaveData(Stream);
}

void TChunktRNS::Assign(const TChunk& Source) {
    const auto& transparency = CompatibleSource<TChunktRNS>(Source);
    PaletteValues = transparency.PaletteValues;
    fBitTransparency = transparency.fBitTransparency;
    TChunk::Assign(Source);
}

bool TParsedChunk::LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) {
    if (!TChunk::LoadFromStream(Stream, ChunkName, Size))
        return false;
    // A layout that does not parse is no load error: the chunk stays in the image and is saved
    // from its raw data.
    fUnparsed = !ParseData();
    return true;
}

bool TParsedChunk::SaveToStream(TStream& Stream) {
    // BuildData must not run on an unparsed chunk, as it would replace the loaded data with bytes
    // made from initial field values.
    if (!fUnparsed && !BuildData())
        return false;
    return SaveData(Stream);
}

void TParsedChunk::AssignParsedState(const TParsedChunk& Source) {
    fUnparsed = Source.fUnparsed;
    // A parsed source needs no copy of its data, since BuildData makes it again from the copied
    // fields at save.
    if (fUnparsed)
        fData = Source.fData;
}

bool TChunkpHYs::ParseData() {
    if (DataSize() != 9)
        return false;
    fPPUnitX = ReadBigEndian32(Data());
    fPPUnitY = ReadBigEndian32(Data() + 4);
    // The enum has uint8_t as its fixed underlying type, so any byte value survives the cast and
    // is written back unchanged.
    fUnit = static_cast<TUnitType>(Data()[8]);
    return true;
}

bool TChunkpHYs::BuildData() {
    ResizeData(9);
    WriteBigEndian32(Data(), fPPUnitX);
    WriteBigEndian32(Data() + 4, fPPUnitY);
    Data()[8] = fUnit;
    return true;
}

void TChunkpHYs::Assign(const TChunk& Source) {
    const auto& size = CompatibleSource<TChunkpHYs>(Source);
    fPPUnitX = size.fPPUnitX;
    fPPUnitY = size.fPPUnitY;
    fUnit = size.fUnit;
    AssignParsedState(size);
}

bool TChunktIME::ParseData() {
    if (DataSize() != 7)
        return false;
    fYear = ReadBigEndian16(Data());
    fMonth = Data()[2];
    fDay = Data()[3];
    fHour = Data()[4];
    fMinute = Data()[5];
    fSecond = Data()[6];
    return true;
}

bool TChunktIME::BuildData() {
    // The two leading zeros are room for the year, filled in by the next statement: 2024 is stored
    // as 7, 232.
    uint8_t bytes[] = {0, 0, fMonth, fDay, fHour, fMinute, fSecond};
    WriteBigEndian16(bytes, fYear);
    fData.assign(std::begin(bytes), std::end(bytes));
    return true;
}

void TChunktIME::Assign(const TChunk& Source) {
    const auto& time = CompatibleSource<TChunktIME>(Source);
    fYear = time.fYear;
    fMonth = time.fMonth;
    fDay = time.fDay;
    fHour = time.fHour;
    fMinute = time.fMinute;
    fSecond = time.fSecond;
    AssignParsedState(time);
}

uint32_t TChunktEXt::KeywordEnd() const {
    return static_cast<uint32_t>(std::find(fData.begin(), fData.end(), 0) - fData.begin());
}

bool TChunktEXt::JoinData(std::string_view Lead, const uint8_t* Body, size_t BodySize) {
    const size_t headSize = fKeyword.size() + 1 + Lead.size();
    // The head is tested first so that the subtraction cannot wrap below zero. A refusal comes
    // before fData is touched.
    if (headSize > MaxChunkDataSize || BodySize > MaxChunkDataSize - headSize)
        return false;
    // Body must not point into fData, because this resize may move or overwrite it. Both callers
    // pass a separate buffer.
    fData.resize(headSize + BodySize);
    uint8_t* out = std::copy(fKeyword.begin(), fKeyword.end(), fData.data());
    *out++ = 0;
    out = std::copy(Lead.begin(), Lead.end(), out);
    // An empty vector may give a null pointer, which memcpy must not be handed even for 0 bytes.
    if (BodySize > 0)
        std::memcpy(out, Body, BodySize);
    return true;
}

bool TChunktEXt::ParseData() {
    const uint32_t end = KeywordEnd();
    // No zero byte means no keyword. For "Title", a zero and "Hi", end is 5 and the text starts at
    // 6; a zero as the last byte gives an empty text.
    if (end == DataSize())
        return false;
    fKeyword.assign(fData.begin(), fData.begin() + end);
    fText.assign(fData.begin() + end + 1, fData.end());
    return true;
}

bool TChunktEXt::BuildData() {
    return JoinData({}, reinterpret_cast<const uint8_t*>(fText.data()), fText.size());
}

void TChunktEXt::Assign(const TChunk& Source) {
    // A zTXt source is accepted as well, since its class derives from this one; its fText is
    // already the inflated text.
    const auto& text = CompatibleSource<TChunktEXt>(Source);
    fKeyword = text.fKeyword;
    fText = text.fText;
    AssignParsedState(text);
}

bool TChunkzTXt::ParseData() {
    const uint32_t end = KeywordEnd();
    // The first test covers both a missing zero byte and a zero byte with nothing after it, and so
    // keeps the read of the method byte in range.
    if (end + 1 >= DataSize() || fData[end + 1] != DeflateMethod)
        return false;
    const size_t start = size_t{end} + 2;
    if (!InflateText(Data() + start, DataSize() - start, fText))
        return false;
    // The keyword is set only once the text has inflated, so a failed parse leaves it at its
    // initial value.
    fKeyword.assign(fData.begin(), fData.begin() + end);
    return true;
}

bool TChunkzTXt::BuildData() {
    // An empty text is saved as one space. The field itself changes, so Text() returns that space
    // after the save.
    if (fText.empty())
        fText.assign(1, ' ');
    std::vector<uint8_t> compressed;
    if (!DeflateText(fText, fOwner->CompressionLevel(), compressed))
        return false;
    // The method byte is passed with an explicit length of 1, because its value is 0 and it would
    // otherwise read as an empty C string.
    const char method[] = {static_cast<char>(DeflateMethod)};
    return JoinData({method, 1}, compressed.data(), compressed.size());
}
