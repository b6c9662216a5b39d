#pragma once

// The image object TPngImage and its chunk list.

#include "graphic.h"
#include "png_chunk.h"
#include "png_errors.h"
#include "png_header.h"
#include "png_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// Asked while image data is deflated, with the compressed bytes so far;
// false stops the encoding.
using TDeflateProgress = std::function<bool(uint64_t compressedBytes)>;

// A growable array of untyped pointers; the entries are not owned.
class TPNGPointerList {
public:
    explicit TPNGPointerList(TPngImage* owner) : fOwner(owner) {}

    uint32_t Count() const { return static_cast<uint32_t>(fMemory.size()); }
    void SetCount(uint32_t value);
    void* GetItem(uint32_t index) const { return index < Count() ? fMemory[index] : nullptr; }
    void SetItem(uint32_t index, void* value);
    void AppendItem(void* value);
    TPngImage* Owner() const { return fOwner; }

private:
    TPngImage* fOwner;
    std::vector<void*> fMemory;
};

// The chunks of an image in stream order. The image frees them; the list
// frees only its storage.
class TPNGList : public TPNGPointerList {
public:
    using TPNGPointerList::TPNGPointerList;

    TChunk* GetItem(uint32_t index) const {
        return static_cast<TChunk*>(TPNGPointerList::GetItem(index));
    }
    TChunk* Item(uint32_t index) const { return GetItem(index); }
    // The first chunk whose class is T or derives from it.
    template <class T> T* ItemFromClass() const {
        for (uint32_t i = 0; i < Count(); ++i)
            if (auto* chunk = dynamic_cast<T*>(GetItem(i)))
                return chunk;
        return nullptr;
    }
};

// A PNG file held as an ordered list of chunks plus the decoded image held by
// its header chunk.
class TPngImage : public TGraphic {
public:
    TPngImage();
    ~TPngImage() override;
    TPngImage(const TPngImage&) = delete;
    TPngImage& operator=(const TPngImage&) = delete;

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void RemoveAllChunks();

    // The save in parts, so that the image data can be encoded at several
    // levels at once. This writes what SaveToStream writes at
    // CompressionLevel() but the image data: the signature and the chunks
    // before it to head, the chunks after it to tail. Raises EPNGNoImageData
    // when the image has no image data chunk.
    void SaveAroundImageData(TStream& head, TStream& tail);
    // The image data chunks as SaveToStream writes them at the level, once
    // SaveAroundImageData or SaveToStream has brought the other chunks up to
    // date. The image is only read, so calls may run at once. progress, which
    // may be null, is asked between slices of the deflate input whether to go
    // on; false when it said no, the stream then holding part of the data.
    bool SaveImageData(TStream& stream, TCompressionLevel level, const TDeflateProgress* progress);

    template <class E> [[noreturn]] static void RaiseError(std::string_view text) {
        throw E(std::string(text));
    }
    template <class E> [[noreturn]] static void RaiseError() { RaiseError<E>(E::DefaultMessage); }

    TCompressionLevel CompressionLevel() const { return fCompressionLevel; }
    void SetCompressionLevel(TCompressionLevel value) { fCompressionLevel = value; }
    TFilters Filters() const { return fFilters; }
    void SetFilters(TFilters value) { fFilters = value; }
    TInterlaceMethod InterlaceMethod() const { return fInterlaceMethod; }
    void SetInterlaceMethod(TInterlaceMethod value) { fInterlaceMethod = value; }
    int32_t MaxIdatSize() const { return fMaxIdatSize; }
    void SetMaxIdatSize(int32_t value);

    TPNGList& Chunks() { return fChunkList; }
    const TPNGList& Chunks() const { return fChunkList; }
    TChunkIHDR& Header() const;
    bool HasHeader() const;
    bool Empty() const { return fChunkList.Count() == 0; }
    uint32_t Width() const;
    uint32_t Height() const;

    // Packed row size of the full width and the filter distance in bytes.
    void GetRowInfo(uint32_t& rowBytes, uint32_t& offset) const;

    const TPngPalette& Palette() const;
    // The image takes the palette; it is kept only when the header holds one.
    void SetPalette(TPngPalette palette);

    uint8_t* Scanline(uint32_t row) const;
    uint8_t* ExtraScanline(uint32_t row) const;
    uint8_t* AlphaScanline(uint32_t row) const;

private:
    void LoadChunks(TStream& stream);

    TFilters fFilters{pfSub};
    TCompressionLevel fCompressionLevel = 7;
    int32_t fMaxIdatSize = 65535;
    TInterlaceMethod fInterlaceMethod = imNone;
    TPNGList fChunkList;
};

std::unique_ptr<TGraphic> CreatePngGraphic();
