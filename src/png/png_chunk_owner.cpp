// The chunk list's storage and the settings every owner of chunks keeps.
#include "png_chunk_owner.h"

#include <algorithm>

void TPNGPointerList::SetCount(uint32_t Value) {
    fMemory.resize(Value, nullptr);
    if (Value == 0)
        std::vector<void*>().swap(fMemory);
}

void TPNGPointerList::SetItem(uint32_t Index, void* Value) {
    if (Index < Count())
        fMemory[Index] = Value;
}

void TPNGPointerList::AppendItem(void* Value) {
    // Storage grows ten entries at a time.
    if (fMemory.size() == fMemory.capacity())
        fMemory.reserve(fMemory.size() + 10);
    fMemory.push_back(Value);
}

void TChunkOwner::SetMaxIdatSize(int32_t Value) {
    fMaxIdatSize = std::max<int32_t>(Value, 65535);
}
