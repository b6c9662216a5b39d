#pragma once

// The ancillary chunk classes: palette, gamma, transparency, pixel size, time and text.

#include "png_chunk.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The palette chunk; its entries become the palette held with the header.
class TChunkPLTE : public TChunk {
    TINDREL_CHUNK_CLASS(TChunkPLTE)
    explicit TChunkPLTE(TChunkOwner* Owner) : TChunk(Owner, ClassChunkName()) {}

    bool LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) override;
    bool SaveToStream(TStream& Stream) override;
    void Assign(const TChunk& Source) override;

    int32_t Count() const { return fCount; }

private:
    int32_t fCount = 0;
};

// Gamma, carried through as data and never applied.
class TChunkgAMA : public TChunk {
    TINDREL_CHUNK_CLASS(TChunkgAMA)
    explicit TChunkgAMA(TChunkOwner* Owner);

    void Assign(const TChunk& Source) override;

    // The 4 data bytes as a big-endian number; 1 when the data is not 4 bytes.
    uint32_t Gamma() const;
    void SetGamma(uint32_t Value);
};

// Transparency: the data as loaded, spread into a table of 256 bytes.
class TChunktRNS : public TChunk {
    TINDREL_CHUNK_CLASS(TChunktRNS)
    explicit TChunktRNS(TChunkOwner* Owner) : TChunk(Owner, ClassChunkName()) {}

    bool LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) override;
    bool SaveToStream(TStream& Stream) override;
    void Assign(const TChunk& Source) override;

    bool BitTransparency() const { return fBitTransparency; }

    // Palette images: the alpha of entry i at i. Grey and truecolour images:
    // the 16-bit sample values, big-endian. Bytes past the data hold 255.
    std::array<uint8_t, 256> PaletteValues{};

private:
    bool IsSingleColour() const;
    void RestateTwoBitGrey();

    bool fBitTransparency = false;
};

// A chunk whose data is parsed into fields at load and rebuilt from them at
// save. Data without the chunk's layout leaves it unparsed: its fields keep
// their initial values and its data is written back as loaded.
class TParsedChunk : public TChunk {
public:
    bool LoadFromStream(TStream& Stream, const TChunkName& ChunkName, int32_t Size) override;
    bool SaveToStream(TStream& Stream) override;

    bool Unparsed() const { return fUnparsed; }

protected:
    TParsedChunk(TChunkOwner* Owner, std::string_view ClassChunkName)
        : TChunk(Owner, ClassChunkName) {}

    // Fills the fields from the data; false when the data lacks the layout.
    virtual bool ParseData() = 0;
    // Rebuilds the data from the fields; false leaves the chunk out of the save.
    virtual bool BuildData() = 0;
    // An unparsed source is only its data, so a copy of it takes that data.
    void AssignParsedState(const TParsedChunk& Source);

private:
    bool fUnparsed = false;
};

enum TUnitType : uint8_t { utUnknown = 0, utMeter = 1 };

// Physical pixel size.
class TChunkpHYs : public TParsedChunk {
    TINDREL_CHUNK_CLASS(TChunkpHYs)
    explicit TChunkpHYs(TChunkOwner* Owner) : TParsedChunk(Owner, ClassChunkName()) {}

    void Assign(const TChunk& Source) override;

    uint32_t PPUnitX() const { return fPPUnitX; }
    void SetPPUnitX(uint32_t Value) { fPPUnitX = Value; }
    uint32_t PPUnitY() const { return fPPUnitY; }
    void SetPPUnitY(uint32_t Value) { fPPUnitY = Value; }
    // Any byte read is kept, also values other than utUnknown and utMeter.
    TUnitType UnitType() const { return fUnit; }
    void SetUnitType(TUnitType Value) { fUnit = Value; }

private:
    bool ParseData() override;
    bool BuildData() override;

    uint32_t fPPUnitX = 0;
    uint32_t fPPUnitY = 0;
    TUnitType fUnit = utUnknown;
};

// Time of the last change.
class TChunktIME : public TParsedChunk {
    TINDREL_CHUNK_CLASS(TChunktIME)
    explicit TChunktIME(TChunkOwner* Owner) : TParsedChunk(Owner, ClassChunkName()) {}

    void Assign(const TChunk& Source) override;

    uint16_t Year() const { return fYear; }
    void SetYear(uint16_t Value) { fYear = Value; }
    uint8_t Month() const { return fMonth; }
    void SetMonth(uint8_t Value) { fMonth = Value; }
    uint8_t Day() const { return fDay; }
    void SetDay(uint8_t Value) { fDay = Value; }
    uint8_t Hour() const { return fHour; }
    void SetHour(uint8_t Value) { fHour = Value; }
    uint8_t Minute() const { return fMinute; }
    void SetMinute(uint8_t Value) { fMinute = Value; }
    uint8_t Second() const { return fSecond; }
    void SetSecond(uint8_t Value) { fSecond = Value; }

private:
    bool ParseData() override;
    bool BuildData() override;

    uint16_t fYear = 0;
    uint8_t fMonth = 0;
    uint8_t fDay = 0;
    uint8_t fHour = 0;
    uint8_t fMinute = 0;
    uint8_t fSecond = 0;
};

// Text: a keyword and a text, both byte strings taken and written unchanged.
class TChunktEXt : public TParsedChunk {
    TINDREL_CHUNK_CLASS(TChunktEXt)
    explicit TChunktEXt(TChunkOwner* Owner) : TChunktEXt(Owner, ClassChunkName()) {}

    void Assign(const TChunk& Source) override;

    const std::string& Keyword() const { return fKeyword; }
    void SetKeyword(std::string Value) { fKeyword = std::move(Value); }
    const std::string& Text() const { return fText; }
    void SetText(std::string Value) { fText = std::move(Value); }

protected:
    TChunktEXt(TChunkOwner* Owner, std::string_view ClassChunkName)
        : TParsedChunk(Owner, ClassChunkName) {}

    bool ParseData() override;
    bool BuildData() override;
    // The offset of the zero byte ending the keyword, or DataSize() when none.
    uint32_t KeywordEnd() const;
    // The data becomes the keyword, a zero byte, lead and body; false when
    // that is more than a chunk holds.
    bool JoinData(std::string_view Lead, const uint8_t* Body, size_t BodySize);

    std::string fKeyword;
    std::string fText;
};

// Compressed text: inflated once at load, deflated at each save at the owner
// image's compression level.
class TChunkzTXt : public TChunktEXt {
    TINDREL_CHUNK_CLASS(TChunkzTXt)
    explicit TChunkzTXt(TChunkOwner* Owner) : TChunktEXt(Owner, ClassChunkName()) {}

private:
    bool ParseData() override;
    bool BuildData() override;
};
