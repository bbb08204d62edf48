#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace waygrid {

// Storage that lists are placed in (CompactList::placeIn). It comes from malloc, as the
// lists' own blocks do.
struct FreeListStorage {
    void operator()(std::byte* storage) const { std::free(storage); }
};
using ListStorage = std::unique_ptr<std::byte[], FreeListStorage>;

inline ListStorage allocateListStorage(size_t bytes) {
    void* storage = std::malloc(bytes);
    if (!storage) throw std::bad_alloc();
    return ListStorage(static_cast<std::byte*>(storage));
}

// An ordered list of trivially copyable items (references) that costs one pointer when
// empty: count and capacity live in the heap block in front of the items. Cells hold three
// of these, and containers can hold millions of cells.
// Insertion order is kept; removal moves the later items up one place.
// A list may also be placed in storage its owner keeps (placeIn), so that many lists of
// known size share one allocation; such a block is never freed by the list, and growing
// beyond it moves the items to a heap block of the list's own.
template <typename T>
class CompactList {
    static_assert(std::is_trivially_copyable_v<T>);

    struct Header {
        uint32_t count;
        uint32_t capacity; // kPlaced set when the block belongs to storage outside the list
    };
    static constexpr uint32_t kPlaced = 1u << 31;

public:
    CompactList() = default;
    CompactList(const CompactList&) = delete;
    CompactList& operator=(const CompactList&) = delete;
    CompactList(CompactList&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    CompactList& operator=(CompactList&& other) noexcept {
        if (this != &other) {
            release();
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    ~CompactList() { release(); }

    uint32_t size() const { return block_ ? header()->count : 0; }
    bool empty() const { return size() == 0; }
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
    const T& back() const {
        assert(!empty());
        return items()[header()->count - 1];
    }
    uint32_t capacity() const { return block_ ? header()->capacity & ~kPlaced : 0; }

    // Bytes of storage a list placed with room for `capacity` items takes; a multiple of
    // the alignment placed storage needs.
    static constexpr size_t placedBytes(uint32_t capacity) {
        const size_t bytes = itemOffset() + sizeof(T) * capacity;
        return (bytes + kPlacedAlignment - 1) / kPlacedAlignment * kPlacedAlignment;
    }
    static constexpr size_t kPlacedAlignment = alignof(Header) > alignof(T) ? alignof(Header) : alignof(T);

    // Puts the (empty, never allocated) list into `storage` of placedBytes(capacity) bytes,
    // which must outlive the list.
    void placeIn(void* storage, uint32_t capacity) {
        assert(!block_ && capacity > 0 && capacity < kPlaced);
        block_ = storage;
        header()->count = 0;
        header()->capacity = capacity | kPlaced;
    }

    // Room for `capacity` items in all, so that pushes up to it do not reallocate.
    void reserve(uint32_t capacity) {
        if (capacity > this->capacity()) grow(capacity);
    }

    void push_back(T value) {
        uint32_t count = size();
        if (!block_ || count == capacity()) grow(count == 0 ? 2 : count * 2);
        items()[count] = value;
        header()->count = count + 1;
    }

    // Index of the first item equal to value, or -1.
    int32_t find(T value) const {
        uint32_t count = size();
        for (uint32_t i = 0; i < count; ++i)
            if (items()[i] == value) return static_cast<int32_t>(i);
        return -1;
    }

    void eraseAt(uint32_t i) {
        uint32_t count = size();
        assert(i < count);
        std::memmove(items() + i, items() + i + 1, sizeof(T) * (count - i - 1));
        header()->count = count - 1;
    }

    // Removes the first item equal to value; false when there is none.
    bool eraseFirst(T value) {
        int32_t i = find(value);
        if (i < 0) return false;
        eraseAt(static_cast<uint32_t>(i));
        return true;
    }

    void clear() {
        release();
        block_ = nullptr;
    }

private:
    Header* header() const { return static_cast<Header*>(block_); }
    T* items() const {
        return reinterpret_cast<T*>(static_cast<char*>(block_) + itemOffset());
    }
    static constexpr size_t itemOffset() {
        return (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);
    }
    bool placed() const { return block_ && (header()->capacity & kPlaced); }
    void release() {
        if (!placed()) std::free(block_);
    }
    // Out of line: the slow path of push_back, and a placed block's origin stays out of sight
    // of the compiler's checks on what realloc is given.
    [[gnu::noinline]] void grow(uint32_t capacity) {
        if (capacity >= kPlaced) throw std::bad_alloc();
        uint32_t count = size();
        const size_t bytes = itemOffset() + sizeof(T) * capacity;
        void* block;
        if (placed()) {
            block = std::malloc(bytes);
            if (block) std::memcpy(block, block_, itemOffset() + sizeof(T) * count);
        } else {
            block = std::realloc(block_, bytes);
        }
        if (!block) throw std::bad_alloc();
        block_ = block;
        header()->count = count;
        header()->capacity = capacity;
    }

    void* block_ = nullptr;
};

}  // namespace waygrid
