#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace waygrid {

// Where the smallest of `count` keys is (NaN keys are passed over): the first index of that
// key, `count` when every key is NaN or infinite, and whether another key equals it. The
// answer does not depend on the order the keys are compared in (+0 and -0 are equal keys),
// so every form below gives the same.
struct SmallestKey {
    size_t index;
    bool tied;
};

// The parts every form shares. The smallest of keys[i …] and `smallest`, one at a time.
inline float smallestFrom(const float* keys, size_t i, size_t count, float smallest) {
    for (; i < count; ++i)
        if (keys[i] < smallest) smallest = keys[i];
    return smallest;
}
// Takes the lanes (from `i`) whose keys equal the smallest, given as bits: true once a
// second equal key is found, which settles the answer.
inline bool takeEqualLanes(unsigned equal, size_t i, size_t count, SmallestKey& found) {
    if (equal == 0) return false;
    if (found.index == count) {
        found.index = i + static_cast<size_t>(__builtin_ctz(equal));
        equal &= equal - 1;
    }
    found.tied = equal != 0;
    return found.tied;
}
// The keys from `i` on, one at a time, after the lanes found no tie.
inline SmallestKey equalFrom(const float* keys, size_t i, size_t count, float smallest, SmallestKey found) {
    for (; i < count; ++i) {
        if (keys[i] != smallest) continue;
        if (found.index != count) {
            found.tied = true;
            return found;
        }
        found.index = i;
    }
    return found;
}

inline SmallestKey smallestKeyFour(const float* keys, size_t count) {
    float smallest = std::numeric_limits<float>::infinity();
    size_t i = 0;
#if defined(__SSE2__)
    __m128 smallest4 = _mm_set1_ps(smallest);
    for (; i + 4 <= count; i += 4)
        smallest4 = _mm_min_ps(_mm_loadu_ps(keys + i), smallest4); // a NaN key leaves it
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, smallest4);
    smallest = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
#endif
    smallest = smallestFrom(keys, i, count, smallest);
    SmallestKey found{count, false};
    if (smallest == std::numeric_limits<float>::infinity()) return found;
    i = 0;
#if defined(__SSE2__)
    const __m128 key = _mm_set1_ps(smallest);
    for (; i + 4 <= count; i += 4) {
        const auto equal = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(keys + i), key)));
        if (takeEqualLanes(equal, i, count, found)) return found;
    }
#endif
    return equalFrom(keys, i, count, smallest, found);
}

// The same answer read eight keys at a time (AVX2), and whether this processor runs it.
SmallestKey smallestKeyEight(const float* keys, size_t count);
bool processorRunsEightKeys();

// The scans of the open lists and of the entry ranks read 80 to 250 keys: eight at a time
// where the processor can.
inline SmallestKey smallestKey(const float* keys, size_t count) {
    if (count >= 16 && processorRunsEightKeys()) return smallestKeyEight(keys, count);
    return smallestKeyFour(keys, count);
}

// The open list of the route search (and of the waypoint search once built): a binary
// min-heap keyed by `Entry::estimate`.
// Push lets a new entry rise only while its parent's key is strictly greater, so it stops
// below an equal key. Pop sinks the hole to the leaf level, always moving the smaller
// child up (the right one on equal keys), then puts the former last entry into the hole
// and lets it rise by the same rule. Entries are never changed in place.
template <typename Entry> class OpenListHeap {
public:
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); } // keeps the storage
    const Entry& top() const {
        assert(!entries_.empty());
        return entries_[0];
    }

    void push(const Entry& entry) {
        entries_.push_back(entry);
        rise(entries_.size() - 1, entry);
    }

    Entry pop() {
        assert(!entries_.empty());
        Entry top = entries_[0];
        Entry last = entries_.back();
        entries_.pop_back();
        const size_t n = entries_.size();
        if (n == 0) return top;
        size_t hole = 0;
        for (;;) {
            size_t left = 2 * hole + 1;
            if (left >= n) break;
            size_t right = left + 1;
            size_t child = left;
            if (right < n && !(entries_[left].estimate < entries_[right].estimate)) child = right;
            entries_[hole] = entries_[child];
            hole = child;
        }
        rise(hole, last);
        return top;
    }

private:
    void rise(size_t hole, const Entry& entry) {
        while (hole > 0) {
            size_t parent = (hole - 1) / 2;
            if (!(entries_[parent].estimate > entry.estimate)) break;
            entries_[hole] = entries_[parent];
            hole = parent;
        }
        entries_[hole] = entry;
    }

    std::vector<Entry> entries_;
};

// The open list of the waypoint search: each pop returns what an OpenListHeap given the same
// pushes and pops would return, without building the heap while it need not. The entries
// stay in push order and a pop takes the one of the smallest key, which the heap pops too
// whatever its shape as long as no other entry left has that key. On a tie, or after
// kScannedPops pops, the heap is built by replaying the pushes and pops so far.
template <typename Entry> class OpenList {
public:
    static constexpr size_t kScannedPops = 16;

    bool empty() const { return built_ ? heap_.empty() : live_ == 0; }
    void clear() { // keeps the storage
        entries_.clear();
        keys_.clear();
        heap_.clear();
        pops_ = 0;
        live_ = 0;
        built_ = false;
    }

    void push(const Entry& entry) {
        if (built_) {
            heap_.push(entry);
            return;
        }
        entries_.push_back(entry);
        keys_.push_back(entry.estimate);
        ++live_;
        // A key that is not a number is placed by the heap's own rules.
        if (entry.estimate != entry.estimate) build();
    }

    Entry pop() {
        assert(!empty());
        if (!built_ && pops_ < kScannedPops) {
            const SmallestKey found = smallestKey(keys_.data(), keys_.size());
            if (found.index != keys_.size() && !found.tied) {
                keys_[found.index] = std::numeric_limits<float>::quiet_NaN(); // popped
                pushesBefore_[pops_++] = entries_.size();
                --live_;
                return entries_[found.index];
            }
        }
        if (!built_) build();
        return heap_.pop();
    }

private:
    void build() {
        heap_.clear();
        size_t next = 0;
        for (size_t k = 0; k < pops_; ++k) {
            while (next < pushesBefore_[k])
                heap_.push(entries_[next++]);
            heap_.pop();
        }
        while (next < entries_.size())
            heap_.push(entries_[next++]);
        built_ = true;
    }

    std::vector<Entry> entries_; // every entry pushed before the heap was built, in push order
    std::vector<float> keys_;    // their keys, NaN once popped
    size_t pushesBefore_[kScannedPops] = {};
    size_t pops_ = 0;
    size_t live_ = 0;
    bool built_ = false;
    OpenListHeap<Entry> heap_;
};

} // namespace waygrid
