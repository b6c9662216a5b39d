// The hashed string table: texts found by the hash of their lower-cased key.
#include "unitTovuHashedObject.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

// Maps hashed keys to values through an array that a binary search reads and insertions keep in
// hash order. An addition searches, makes room, opens an empty slot and then has the descendant's
// StoreValue fill it; a lookup searches and hands the slot to FetchValue. Between BeginUpdate and
// the matching EndUpdate the order is suspended: additions go to the end and the closing call
// sorts once. The string descendant owns a heap copy per non-empty text and must release them in
// its own destructor.
TTovuHashedBase::TTovuHashedBase(uint16_t InitialCapacity, uint16_t Growth)
    : FGrowth(Growth), FInitialCapacity(InitialCapacity) {
    // With either at 0 an insertion would find no free slot.
    if (InitialCapacity == 0 || Growth == 0) {
        throw std::invalid_argument("hashed table: capacity and growth must be at least 1");
    }
    // FCount is still 0, so no virtual StoreValue call happens here; the call only allocates the
    // initial array, because FCapacity starts at 0.
    ClearEntries(true);
}

// A descendant empties its slots in its own destructor: the base cannot reach
// StoreValue any more once the descendant is gone.
TTovuHashedBase::~TTovuHashedBase() = default;

// Case is not folded here, so callers pass keys already lower-cased. For "ab" the result is 97 *
// 33 + 98 = 3299.
uint32_t TTovuHashedBase::HashText(std::u16string_view Text) {
    uint32_t hash = 0;
    for (char16_t codeUnit : Text) {
        hash = hash * 33u + codeUnit;
    }
    return hash;
}

void TTovuHashedBase::BeginUpdate() {
    ++FUpdateCount;
}

void TTovuHashedBase::EndUpdate() {
    --FUpdateCount;
    if (FUpdateCount == 0) {
        Sort();
    }
}

void TTovuHashedBase::Clear() {
    ClearEntries(true);
}

int32_t TTovuHashedBase::AddByHash(uint32_t Hash, const void* ValueRef) {
    int32_t index = 0;
    if (Search(Hash, index)) {
        StoreValue(FEntries[index], ValueRef);
        return index;
    }
    // Growing first keeps a free slot even when the allocation fails.
    GrowIfFilledByNext();
    // The new slot starts at nil, so StoreValue has nothing to release, and if it throws, the slot
    // can be removed again without freeing anything.
    InsertEntry(index, Hash);
    try {
        StoreValue(FEntries[index], ValueRef);
    } catch (...) {
        RemoveEntry(index);
        throw;
    }
    return index;
}

bool TTovuHashedBase::FindByHash(uint32_t Hash, void* ValueRef) const {
    int32_t index = 0;
    if (!Search(Hash, index)) {
        return false;
    }
    FetchValue(FEntries[index], ValueRef);
    return true;
}

void TTovuHashedBase::ClearEntries(bool Shrink) {
    for (int32_t i = 0; i < FCount; ++i) {
        StoreValue(FEntries[i], &FNilValue);
    }
    // Set before reallocating, so that a failed allocation leaves a valid empty table.
    FCount = 0;
    if (Shrink && FCapacity != FInitialCapacity) {
        Reallocate(FInitialCapacity);
    }
}

bool TTovuHashedBase::Search(uint32_t Hash, int32_t& Index) const {
    // Unsorted entries cannot be searched by halving. Reporting a miss at FCount makes AddByHash
    // append, even when the same hash is already present.
    if (FUpdateCount != 0) {
        Index = FCount;
        return false;
    }
    int32_t lo = 0;
    int32_t hi = FCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const uint32_t midHash = FEntries[mid].Hash;
        if (midHash == Hash) {
            Index = mid;
            return true;
        }
        if (midHash < Hash) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // The insertion point: with hashes 10, 20, 30 and a search for 25, lo ends at 2, just before
    // 30.
    Index = lo;
    return false;
}

void TTovuHashedBase::InsertEntry(int32_t Index, uint32_t Hash) {
    std::move_backward(FEntries.begin() + Index, FEntries.begin() + FCount,
                       FEntries.begin() + FCount + 1);
    FEntries[Index] = THashedEntry{Hash, FNilValue};
    ++FCount;
}

// Only closes the gap; the slot's value must already be nil, since nothing is released here.
void TTovuHashedBase::RemoveEntry(int32_t Index) {
    std::move(FEntries.begin() + Index + 1, FEntries.begin() + FCount, FEntries.begin() + Index);
    --FCount;
}

// The array never becomes full: after an addition FCount < FCapacity.
void TTovuHashedBase::GrowIfFilledByNext() {
    if (FCount + 1 < FCapacity) {
        return;
    }
    // Compared by subtraction, because adding first could overflow int32_t.
    if (FCapacity > std::numeric_limits<int32_t>::max() - FGrowth) {
        throw std::length_error("hashed table: too many entries");
    }
    Reallocate(FCapacity + FGrowth);
}

// Allocates exactly the new capacity, so the array grows by FGrowth, not by doubling.
void TTovuHashedBase::Reallocate(int32_t NewCapacity) {
    std::vector<THashedEntry> entries(static_cast<size_t>(NewCapacity));
    std::copy_n(FEntries.begin(), std::min(FCount, NewCapacity), entries.begin());
    FEntries.swap(entries);
    FCapacity = NewCapacity;
}

void TTovuHashedBase::Sort() {
    if (FCount > 1) {
        QuickSort(0, FCount - 1);
    }
}

void TTovuHashedBase::QuickSort(int32_t L, int32_t R) {
    int32_t i = 0;
    do {
        i = L;
        int32_t j = R;
        const uint32_t pivot = FEntries[L + (R - L) / 2].Hash;
        do {
            while (FEntries[i].Hash < pivot) {
                ++i;
            }
            while (FEntries[j].Hash > pivot) {
                --j;
            }
            if (i <= j) {
                if (i != j) {
                    std::swap(FEntries[i], FEntries[j]);
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurses into the left part and loops on the right one. Hashes 5, 3, 9, 1 with pivot 3
        // become 1, 3, 9, 5 with i = 2 and j = 0, so only 9, 5 remain to be sorted.
        if (L < j) {
            QuickSort(L, j);
        }
        L = i;
    } while (i < R);
}

TTovuHashedString::~TTovuHashedString() {
    // Without shrinking, no allocation can fail during destruction.
    ClearEntries(false);
}

int32_t TTovuHashedString::Add(std::u16string_view Key, const std::u16string& Value) {
    return AddByHash(HashText(Key), Value);
}

int32_t TTovuHashedString::AddByHash(uint32_t Hash, const std::u16string& Value) {
    return TTovuHashedBase::AddByHash(Hash, &Value);
}

bool TTovuHashedString::Find(std::u16string_view Key, std::u16string& Value) const {
    return FindByHash(HashText(Key), Value);
}

bool TTovuHashedString::FindByHash(uint32_t Hash, std::u16string& Value) const {
    return TTovuHashedBase::FindByHash(Hash, &Value);
}

// ValueRef is a std::u16string, or FNilValue's address when a slot is emptied.
void TTovuHashedString::StoreValue(THashedEntry& Entry, const void* ValueRef) {
    char16_t* copy = nullptr;
    // The address, not the content, marks a request to empty the slot.
    if (ValueRef != &FNilValue) {
        const auto& text = *static_cast<const std::u16string*>(ValueRef);
        if (!text.empty()) {
            // Copied before the old text is freed, so a failed allocation leaves the slot intact.
            copy = new char16_t[text.size() + 1];
            std::copy(text.begin(), text.end(), copy);
            copy[text.size()] = u'\0';
        }
    }
    delete[] static_cast<char16_t*>(Entry.Value);
    // An empty text is stored as nil, yet its entry remains, so a lookup still succeeds and yields
    // an empty string.
    Entry.Value = copy != nullptr ? copy : FNilValue;
}

void TTovuHashedString::FetchValue(const THashedEntry& Entry, void* ValueRef) const {
    auto& text = *static_cast<std::u16string*>(ValueRef);
    if (Entry.Value == FNilValue) {
        text.clear();
    } else {
        text = static_cast<const char16_t*>(Entry.Value);
    }
}
