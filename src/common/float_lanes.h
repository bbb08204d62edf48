#pragma once

// Four floats side by side, for loops that do the same float operations for four items at
// once: each lane's result is the one the scalar code gives (IEEE division and square
// root round the same in a lane as alone).

#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace waygrid {

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));

inline Floats squareRoot(Floats x) {
#if defined(__SSE__)
    return _mm_sqrt_ps(x);
#else
    return Floats{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
#endif
}

} // namespace waygrid
