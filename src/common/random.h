#pragma once

#include <cstdint>

namespace waygrid {

// The C library's classic generator, written out so that every platform draws the same
// sequence: values 0 … 32767, seeded once.
struct Random {
    uint32_t state = 1;

    void seed(uint32_t s) { state = s; }
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
};

}  // namespace waygrid
