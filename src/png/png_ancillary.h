#pragma once

#include "png_chunk.h"

#include <array>
#include <cstdint>
#include <string>

// The palette chunk; its entries become the palette held with the header.
class TChunkPLTE : public TChunk {
    TINDREL_CHUNK_CLASS(TChunkPLTE)
    explicit TChunkPLTE(TPngImage* owner) : TChunk(owner, ClassChunkName()) {}

    bool LoadFromStream(TStream& stream, const TChunkName& chunkName, int32_t size) override;
    bool SaveToStream(TStream& stream) override;
    void Assign(const TChunk& source) override;

    int32_t Count() const { return fCount; }

private:
    int32_t fCount = 0;
};

// Gamma, carried through as data.
class TChunkgAMA : public TChunk {
    TINDREL_CHUNK_CLASS(TChunkgAMA)
    explicit TChunkgAMA(TPngImage* owner) : TChunk(owner, ClassChunkName()) {}
};

// Transparency.
class TChunktRNS : public TChunk {
    TINDREL_CHUNK_CLASS(TChunktRNS)
    explicit TChunktRNS(TPngImage* owner) : TChunk(owner, ClassChunkName()) {}
};

// Physical pixel size.
class TChunkpHYs : public TChunk {
    TINDREL_CHUNK_CLASS(TChunkpHYs)
    explicit TChunkpHYs(TPngImage* owner) : TChunk(owner, ClassChunkName()) {}
};

// Time of last change.
class TChunktIME : public TChunk {
    TINDREL_CHUNK_CLASS(TChunktIME)
    explicit TChunktIME(TPngImage* owner) : TChunk(owner, ClassChunkName()) {}
};

// Text: a keyword and a text, both byte strings.
class TChunktEXt : public TChunk {
    TINDREL_CHUNK_CLASS(TChunktEXt)
    explicit TChunktEXt(TPngImage* owner) : TChunk(owner, ClassChunkName()) {}
};

// Compressed text.
class TChunkzTXt : public TChunktEXt {
    TINDREL_CHUNK_CLASS(TChunkzTXt)
    explicit TChunkzTXt(TPngImage* owner) : TChunktEXt(owner) { SetNameFrom(ClassChunkName()); }

private:
    void SetNameFrom(std::string_view name) { std::copy(name.begin(), name.end(), fName.begin()); }
};
