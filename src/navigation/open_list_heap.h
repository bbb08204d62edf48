#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace waygrid {

// The open list of both searches: a binary min-heap keyed by `Entry::estimate`.
// Push lets a new entry rise only while its parent's key is strictly greater, so it stops
// below an equal key. Pop sinks the hole to the leaf level, always moving the smaller
// child up (the right one on equal keys), then puts the former last entry into the hole
// and lets it rise by the same rule. Entries are never changed in place.
template <typename Entry>
class OpenListHeap {
public:
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }  // keeps the storage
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

}  // namespace waygrid
