#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace waygrid {

// A double-ended queue in one growable ring buffer. Unlike std::deque it allocates
// nothing while empty and keeps its storage when emptied, so an idle unit costs little
// and a walking one allocates nothing once warm.
template <typename T>
class RingQueue {
public:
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
        return buffer_[(head_ + i) % buffer_.size()];
    }
    const T& operator[](size_t i) const {
        assert(i < count_);
        return buffer_[(head_ + i) % buffer_.size()];
    }

    void push_back(const T& value) {
        reserveOneMore();
        buffer_[(head_ + count_) % buffer_.size()] = value;
        ++count_;
    }
    void push_front(const T& value) {
        reserveOneMore();
        head_ = (head_ + buffer_.size() - 1) % buffer_.size();
        buffer_[head_] = value;
        ++count_;
    }
    void pop_front() {
        assert(count_ > 0);
        head_ = (head_ + 1) % buffer_.size();
        --count_;
    }
    void pop_back() {
        assert(count_ > 0);
        --count_;
    }

    // Bytes held on the heap (for memory figures).
    size_t capacityBytes() const { return buffer_.capacity() * sizeof(T); }

private:
    void reserveOneMore() {
        if (count_ < buffer_.size()) return;
        std::vector<T> bigger(buffer_.empty() ? 4 : buffer_.size() * 2);
        for (size_t i = 0; i < count_; ++i) bigger[i] = (*this)[i];
        buffer_.swap(bigger);
        head_ = 0;
    }

    std::vector<T> buffer_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace waygrid
