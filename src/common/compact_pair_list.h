#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/record_pool.h"

namespace waygrid {

// An ordered list of trivially copyable items, each with a companion value kept beside it
// in the same heap block (all items, then all companions), so that a loop over the
// companions reads one contiguous array. Costs one pointer when empty; insertion order is
// kept and removal moves the later entries up one place, as CompactList does. Blocks come
// from the small-block pools, so that the lists of a grid stay near each other.
template <typename T, typename Companion> class CompactPairList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_copyable_v<Companion>);
    static_assert(alignof(T) <= 16 && alignof(Companion) <= 16, "small blocks are 16-byte aligned");

    struct Header {
        uint32_t count;
        uint32_t capacity;
    };

public:
    CompactPairList() = default;
    CompactPairList(const CompactPairList&) = delete;
    CompactPairList& operator=(const CompactPairList&) = delete;
    CompactPairList(CompactPairList&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    CompactPairList& operator=(CompactPairList&& other) noexcept {
        if (this != &other) {
            release();
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    ~CompactPairList() { release(); }

    uint32_t size() const { return block_ ? header()->count : 0; }
    bool empty() const { return size() == 0; }
    uint32_t capacity() const { return block_ ? header()->capacity : 0; }
    T* begin() { return block_ ? items() : nullptr; }
    T* end() { return block_ ? items() + header()->count : nullptr; }
    const T* begin() const { return block_ ? items() : nullptr; }
    const T* end() const { return block_ ? items() + header()->count : nullptr; }
    T& operator[](uint32_t i) {
        assert(i < size());
        return items()[i];
    }
    const T& operator[](uint32_t i) const {
        assert(i < size());
        return items()[i];
    }
    // The companions, index-aligned with the items.
    Companion* companions() { return block_ ? companionsOf(block_, capacity()) : nullptr; }
    const Companion* companions() const { return block_ ? companionsOf(block_, capacity()) : nullptr; }
    Companion& companion(uint32_t i) {
        assert(i < size());
        return companions()[i];
    }
    const Companion& companion(uint32_t i) const {
        assert(i < size());
        return companions()[i];
    }

    void push_back(T value, Companion with = Companion{}) {
        const uint32_t count = size();
        if (!block_ || count == capacity()) grow(count == 0 ? 2 : count * 2);
        items()[count] = value;
        companions()[count] = with;
        header()->count = count + 1;
    }

    // Index of the first item equal to value, or -1.
    int32_t find(T value) const {
        const uint32_t count = size();
        for (uint32_t i = 0; i < count; ++i)
            if (items()[i] == value) return static_cast<int32_t>(i);
        return -1;
    }

    void eraseAt(uint32_t i) {
        const uint32_t count = size();
        assert(i < count);
        std::memmove(items() + i, items() + i + 1, sizeof(T) * (count - i - 1));
        Companion* with = companions();
        std::memmove(with + i, with + i + 1, sizeof(Companion) * (count - i - 1));
        header()->count = count - 1;
    }

    // Removes the first item equal to value (and its companion); false when there is none.
    bool eraseFirst(T value) {
        const int32_t i = find(value);
        if (i < 0) return false;
        eraseAt(static_cast<uint32_t>(i));
        return true;
    }

    void clear() {
        release();
        block_ = nullptr;
    }

private:
    static constexpr size_t align(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }
    static constexpr size_t itemOffset() { return align(sizeof(Header), alignof(T)); }
    static size_t companionOffset(uint32_t capacity) {
        return align(itemOffset() + sizeof(T) * capacity, alignof(Companion));
    }
    static Companion* companionsOf(void* block, uint32_t capacity) {
        return reinterpret_cast<Companion*>(static_cast<char*>(block) + companionOffset(capacity));
    }
    Header* header() const { return static_cast<Header*>(block_); }
    T* items() const { return reinterpret_cast<T*>(static_cast<char*>(block_) + itemOffset()); }

    static size_t blockBytes(uint32_t capacity) {
        return companionOffset(capacity) + sizeof(Companion) * capacity;
    }
    void release() {
        if (block_) giveSmallBlock(block_, blockBytes(capacity()));
    }

    [[gnu::noinline]] void grow(uint32_t capacity) {
        if (capacity >= (1u << 31)) throw std::bad_alloc();
        const uint32_t count = size();
        void* block = takeSmallBlock(blockBytes(capacity));
        if (block_) {
            std::memcpy(static_cast<char*>(block) + itemOffset(), items(), sizeof(T) * count);
            std::memcpy(companionsOf(block, capacity), companions(), sizeof(Companion) * count);
            release();
        }
        block_ = block;
        header()->count = count;
        header()->capacity = capacity;
    }

    void* block_ = nullptr;
};

} // namespace waygrid
