#pragma once

// A compact map from 32-bit key hashes to values, held in one array sorted by
// hash. Keys are never stored: two keys with the same hash are the same key.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct THashedEntry {
    uint32_t Hash;
    void* Value;
};

// Keeps the entry array; what a value slot holds is up to the descendant.
class TTovuHashedBase {
public:
    TTovuHashedBase(uint16_t InitialCapacity, uint16_t Growth);
    virtual ~TTovuHashedBase();
    TTovuHashedBase(const TTovuHashedBase&) = delete;
    TTovuHashedBase& operator=(const TTovuHashedBase&) = delete;

    // h := h * 33 + code unit, from 0, modulo 2^32.
    static uint32_t HashText(std::u16string_view Text);

    // Bulk-load mode: lookups miss, additions append; the last EndUpdate sorts.
    void BeginUpdate();
    void EndUpdate();
    void Clear();

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }

protected:
    // Puts the value that ValueRef refers to into the slot, releasing what it held.
    virtual void StoreValue(THashedEntry& Entry, const void* ValueRef) = 0;
    // Copies the slot's value into the variable that ValueRef refers to.
    virtual void FetchValue(const THashedEntry& Entry, void* ValueRef) const = 0;

    int32_t AddByHash(uint32_t Hash, const void* ValueRef);
    bool FindByHash(uint32_t Hash, void* ValueRef) const;
    void ClearEntries(bool Shrink);

    void* const FNilValue = nullptr;

private:
    bool Search(uint32_t Hash, int32_t& Index) const;
    void InsertEntry(int32_t Index, uint32_t Hash);
    void RemoveEntry(int32_t Index);
    void GrowIfFilledByNext();
    void Reallocate(int32_t NewCapacity);
    void Sort();
    void QuickSort(int32_t L, int32_t R);

    std::vector<THashedEntry> FEntries;
    int32_t FCount = 0;
    uint16_t FGrowth;
    uint16_t FInitialCapacity;
    int32_t FUpdateCount = 0;
    int32_t FCapacity = 0;
};

// Texts as values: each slot owns a NUL-terminated UTF-16 copy, or is empty.
class TTovuHashedString : public TTovuHashedBase {
public:
    using TTovuHashedBase::TTovuHashedBase;
    ~TTovuHashedString() override;

    int32_t Add(std::u16string_view Key, const std::u16string& Value);
    int32_t AddByHash(uint32_t Hash, const std::u16string& Value);
    bool Find(std::u16string_view Key, std::u16string& Value) const;
    bool FindByHash(uint32_t Hash, std::u16string& Value) const;

protected:
    void StoreValue(THashedEntry& Entry, const void* ValueRef) override;
    void FetchValue(const THashedEntry& Entry, void* ValueRef) const override;
};
