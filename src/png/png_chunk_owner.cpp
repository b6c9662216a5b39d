// The chunk list's storage and the settings every owner of chunks keeps.
#include "png_chunk_owner.h"

#include <algorithm>

void TPNGPointerList::SetCount(uint32_t value) {
    fMemory.resize(value, nullptr);
    if (value == 0)
        std::vector<void*>().swap(fMemory);
}

void TPNGPointerList::SetItem(uint32_t index, void* value) {
    if (index < Count())
        fMemory[index] = value;
}

void TPNGPointerList::AppendItem(void* value) {
    // Storage grows ten entries at a time.
    if (fMemory.size() == fMemory.capacity())
        fMemory.reserve(fMemory.size() + 10);
    fMemory.push_back(value);
}

void TChunkOwner::SetMaxIdatSize(int32_t value) {
    fMaxIdatSize = std::max<int32_t>(value, 65535);
}
