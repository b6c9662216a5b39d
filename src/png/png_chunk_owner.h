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
using TDeflateProgress = std::function<bool(uint64_t compressedBytes)>;

// A growable array of untyped pointers; the entries are not owned.
class TPNGPointerList {
public:
    explicit TPNGPointerList(TChunkOwner* owner) : fOwner(owner) {}

    uint32_t Count() const { return static_cast<uint32_t>(fMemory.size()); }
    void SetCount(uint32_t value);
    void* GetItem(uint32_t index) const { return index < Count() ? fMemory[index] : nullptr; }
    void SetItem(uint32_t index, void* value);
    void AppendItem(void* value);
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

class TChunkOwner {
public:
    TChunkOwner() : fChunkList(this) {}
    virtual ~TChunkOwner() = default;
    TChunkOwner(const TChunkOwner&) = delete;
    TChunkOwner& operator=(const TChunkOwner&) = delete;

    // Every codec error is raised here, with the kind's fixed message or a text.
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

    // The header chunk, first in the list; raises EPNGHeaderNotPresent.
    virtual TChunkIHDR& Header() const = 0;
    // Packed row size of the full width and the filter distance in bytes.
    virtual void GetRowInfo(uint32_t& rowBytes, uint32_t& offset) const = 0;
    // The image takes the palette; it is kept only when the header holds one.
    virtual void SetPalette(TPngPalette palette) = 0;

protected:
    TFilters fFilters{pfSub};
    TCompressionLevel fCompressionLevel = 7;
    int32_t fMaxIdatSize = 65535;
    TInterlaceMethod fInterlaceMethod = imNone;
    TPNGList fChunkList;
};
