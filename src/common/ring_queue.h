#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/record_pool.h"

namespace waygrid {

// A double-ended queue in one growable ring buffer. Unlike std::deque it allocates
// nothing while empty and keeps its storage when emptied, so an idle unit costs little
// and a walking one allocates nothing once warm. The capacity is 0 or a power of two, so
// a ring position is a mask away; the record is 24 bytes (every unit holds two). Buffers
// come from the small-block pools, so that the paths of a crowd stay near each other.
template <typename T> class RingQueue {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && alignof(T) <= 16);

public:
    RingQueue() = default;
    RingQueue(const RingQueue&) = delete;
    RingQueue& operator=(const RingQueue&) = delete;
    ~RingQueue() { giveSmallBlock(buffer_, capacityBytes()); }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear() {
        head_ = 0;
        count_ = 0;
    }

    T& front() {
        assert(count_ > 0);
        return buffer_[head_];
    }
    const T& front() const {
        assert(count_ > 0);
        return buffer_[head_];
    }
    T& back() {
        assert(count_ > 0);
        return (*this)[count_ - 1];
    }
    T& operator[](size_t i) {
        assert(i < count_);
        return buffer_[slot(i)];
    }
    const T& operator[](size_t i) const {
        assert(i < count_);
        return buffer_[slot(i)];
    }

    void push_back(const T& value) {
        reserveOneMore();
        buffer_[slot(count_)] = value;
        ++count_;
    }
    void push_front(const T& value) {
        reserveOneMore();
        head_ = (head_ + capacity_ - 1) & (capacity_ - 1);
        buffer_[head_] = value;
        ++count_;
    }
    void pop_front() {
        assert(count_ > 0);
        head_ = (head_ + 1) & (capacity_ - 1);
        --count_;
    }
    void pop_back() {
        assert(count_ > 0);
        --count_;
    }

    // Bytes held on the heap (for memory figures).
    size_t capacityBytes() const { return size_t{capacity_} * sizeof(T); }

private:
    uint32_t slot(size_t i) const { return static_cast<uint32_t>((head_ + i) & (capacity_ - 1)); }

    void reserveOneMore() {
        if (count_ < capacity_) return;
        const uint32_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
        T* bigger = static_cast<T*>(takeSmallBlock(size_t{capacity} * sizeof(T)));
        for (uint32_t i = 0; i < capacity; ++i)
            bigger[i] = i < count_ ? (*this)[i] : T{};
        giveSmallBlock(buffer_, capacityBytes());
        buffer_ = bigger;
        capacity_ = capacity;
        head_ = 0;
    }

    T* buffer_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t head_ = 0;
    uint32_t count_ = 0;
};

} // namespace waygrid
