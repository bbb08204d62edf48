/*
 * Keeps data_ aimed either at the array inside the object or at a malloc block, so that reading
 * items is the same in both cases. Adding items goes through grow when the room runs out, release
 * returns the object to its in-place storage, and take hands one array's contents to another.
 * Items are trivially copyable, so they travel by memcpy and need no destructor calls. Growing
 * moves the items, which leaves earlier pointers to them dangling.
 */
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace waygrid {

// A growable array of trivially copyable items that holds up to N of them in place and
// moves to the heap beyond that. Brushes keep their points, edge lines and reference
// cells in these: walls and part lines have four points and enter a few cells, so
// making one costs a single allocation (the brush) instead of four.
template <typename T, uint32_t N> class SmallVector {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(N > 0);

public:
    SmallVector() = default;
    SmallVector(const SmallVector& other) { append(other.begin(), other.end()); }
    SmallVector& operator=(const SmallVector& other) {
        // Copying onto itself would set size_ to 0 first and lose the items. For another source
        // the current buffer is kept and refilled if it is large enough.
        if (this != &other) {
            size_ = 0;
            append(other.begin(), other.end());
        }
        return *this;
    }
    SmallVector(SmallVector&& other) noexcept { take(other); }
    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~SmallVector() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](size_t i) {
        assert(i < size_);
        return data_[i];
    }
    const T& operator[](size_t i) const {
        assert(i < size_);
        return data_[i];
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    void reserve(size_t capacity) {
        if (capacity > capacity_) grow(capacity);
    }
    // Taken by value, so pushing one of the array's own items still works when grow frees the old
    // block.
    void push_back(T value) {
        if (size_ == capacity_) grow(size_t{capacity_} * 2);
        data_[size_++] = value;
    }
    void append(const T* first, const T* last) {
        const auto n = static_cast<size_t>(last - first);
        if (n == 0) return;
        // At least doubles: with 4 of 4 used, adding 1 item gives room for 8, adding 10 gives room
        // for 14.
        if (size_ + n > capacity_) grow(std::max(size_ + n, size_t{capacity_} * 2));
        std::memcpy(static_cast<void*>(data_ + size_), first, n * sizeof(T));
        size_ += static_cast<uint32_t>(n);
    }
    // n copies of value in place of what the array held.
    void assign(size_t n, T value) {
        size_ = 0;
        // With size_ already 0, a growth here copies none of the old items.
        reserve(n);
        for (size_t i = 0; i < n; ++i)
            data_[i] = value;
        size_ = static_cast<uint32_t>(n);
    }
    void clear() { size_ = 0; }

    friend bool operator==(const SmallVector& a, const SmallVector& b) {
        if (a.size_ != b.size_) return false;
        for (uint32_t i = 0; i < a.size_; ++i)
            if (!(a.data_[i] == b.data_[i])) return false;
        return true;
    }

private:
    bool onHeap() const { return data_ != inPlace_; }
    void grow(size_t capacity) {
        // capacity_ has 32 bits.
        if (capacity > UINT32_MAX) throw std::bad_alloc();
        void* block = std::malloc(capacity * sizeof(T));
        if (!block) throw std::bad_alloc();
        std::memcpy(block, static_cast<const void*>(data_), size_ * sizeof(T));
        // Only after the copy, since this frees the old block; size_ is left as it was.
        release();
        data_ = static_cast<T*>(block);
        capacity_ = static_cast<uint32_t>(capacity);
    }
    void release() {
        if (onHeap()) std::free(data_);
        data_ = inPlace_;
        capacity_ = N;
    }
    // Expects this array to be in its in-place state, as a new or just released one is. A heap
    // block changes owner, but in-place items must be copied, as they live inside the other
    // object. The other array ends empty and usable.
    void take(SmallVector& other) {
        size_ = other.size_;
        if (other.onHeap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
        } else {
            std::memcpy(static_cast<void*>(inPlace_), other.inPlace_, size_ * sizeof(T));
        }
        other.data_ = other.inPlace_;
        other.capacity_ = N;
        other.size_ = 0;
    }

    T* data_ = inPlace_;
    uint32_t size_ = 0;
    uint32_t capacity_ = N;
    T inPlace_[N];
};

} // namespace waygrid
