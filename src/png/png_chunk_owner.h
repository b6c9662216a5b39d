#pragma once

// What a chunk sees of the image that holds it: the image's settings, its
// chunk list, header and palette. TPngImage is the owner; chunks know it only
// through this, so that the chunk classes sit below the image object.

#include "png_errors.h"
#include "png_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TChunk;
class TChunkIHDR;
class TChunkOwner;

struct TPaletteEntry {
    uint8_t Red, Green, Blue;
    bool operator==(const TPaletteEntry&) const = default;
};
// A palette of up to 256 entries.
using TPngPalette = std::vector<TPaletteEntry>;

// Asked while image data is deflated, with the compressed bytes so far;
// false stops the encoding.
using TDeflateProgress = std::function<bool(uint64_t CompressedBytes)>;

// A growable array of untyped pointers; the entries are not owned.
class TPNGPointerList {
public:
    explicit TPNGPointerList(TChunkOwner* Owner) : fOwner(Owner) {}

    uint32_t Count() const { return static_cast<uint32_t>(fMemory.size()); }
    void SetCount(uint32_t Value);
    void* GetItem(uint32_t Index) const { return Index < Count() ? fMemory[Index] : nullptr; }
    void SetItem(uint32_t Index, void* Value);
    void AppendItem(void* Value);
    TChunkOwner* Owner() const { return fOwner; }

private:
    TChunkOwner* fOwner;
    std::vector<void*> fMemory;
};

// The chunks of an image in stream order. The image frees them; the list
// frees only its storage.
class TPNGList : public TPNGPointerList {
public:
    using TPNGPointerList::TPNGPointerList;

    TChunk* GetItem(uint32_t Index) const {
        return static_cast<TChunk*>(TPNGPointerList::GetItem(Index));
    }
    TChunk* Item(uint32_t Index) const { return GetItem(Index); }
    // The first chunk whose class is T or derives from it.
    template <class T> T* ItemFromClass() const {
        for (uint32_t i = 0; i < Count(); ++i)
            if (auto* chunk = dynamic_cast<T*>(GetItem(i)))
                return chunk;
        return nullptr;
    }
};

class TChunkOwner {
public:
    TChunkOwner() : fChunkList(this) {}
    virtual ~TChunkOwner() = default;
    TChunkOwner(const TChunkOwner&) = delete;
    TChunkOwner& operator=(const TChunkOwner&) = delete;

    // Every codec error is raised here, with the kind's fixed message or a text.
    template <class E> [[noreturn]] static void RaiseError(std::string_view Text) {
        throw E(std::string(Text));
    }
    template <class E> [[noreturn]] static void RaiseError() { RaiseError<E>(E::DefaultMessage); }

    TCompressionLevel CompressionLevel() const { return fCompressionLevel; }
    void SetCompressionLevel(TCompressionLevel Value) { fCompressionLevel = Value; }
    TFilters Filters() const { return fFilters; }
    void SetFilters(TFilters Value) { fFilters = Value; }
    TInterlaceMethod InterlaceMethod() const { return fInterlaceMethod; }
    void SetInterlaceMethod(TInterlaceMethod Value) { fInterlaceMethod = Value; }
    int32_t MaxIdatSize() const { return fMaxIdatSize; }
    void SetMaxIdatSize(int32_t Value);

    TPNGList& Chunks() { return fChunkList; }
    const TPNGList& Chunks() const { return fChunkList; }

    // The header chunk, first in the list; raises EPNGHeaderNotPresent.
    virtual TChunkIHDR& Header() const = 0;
    // Packed row size of the full width and the filter distance in bytes.
    virtual void GetRowInfo(uint32_t& RowBytes, uint32_t& Offset) const = 0;
    // The image takes the palette; it is kept only when the header holds one.
    virtual void SetPalette(TPngPalette Palette) = 0;

protected:
    TFilters fFilters{pfSub};
    TCompressionLevel fCompressionLevel = 7;
    int32_t fMaxIdatSize = 65535;
    TInterlaceMethod fInterlaceMethod = imNone;
    TPNGList fChunkList;
};
