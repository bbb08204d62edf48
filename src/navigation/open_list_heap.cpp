/*
 * Finds the smallest key in two passes, first its value and then where it stands and whether it
 * repeats, reading eight keys at a time with AVX2 where the build allows it. smallestKey asks
 * processorRunsEightKeys before it calls the scan.
 */
#include "navigation/open_list_heap.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace waygrid {

#if defined(__x86_64__) && defined(__GNUC__)

// Compiled for AVX2 whatever the build's own target, so a processor without it must not get here.
__attribute__((target("avx2"))) SmallestKey smallestKeyEight(const float* keys, size_t count) {
    size_t i = 0;
    __m256 smallest8 = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    for (; i + 8 <= count; i += 8)
        smallest8 = _mm256_min_ps(_mm256_loadu_ps(keys + i), smallest8); // a NaN key leaves it
    const __m128 smallest4 =
        _mm_min_ps(_mm256_castps256_ps128(smallest8), _mm256_extractf128_ps(smallest8, 1));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, smallest4);
    const float smallest =
        smallestFrom(keys, i, count, std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3])));
    SmallestKey found{count, false};
    if (smallest == std::numeric_limits<float>::infinity()) return found;
    const __m256 key = _mm256_set1_ps(smallest);
    for (i = 0; i + 8 <= count; i += 8) {
        // Bit k stands for key i + k. With equal keys at 3 and 9, the first block sets the index
        // to 3 and the second reports the tie.
        const auto equal = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(keys + i), key, _CMP_EQ_OQ)));
        if (takeEqualLanes(equal, i, count, found)) return found;
    }
    return equalFrom(keys, i, count, smallest, found);
}

bool processorRunsEightKeys() {
    // Static, so the processor is asked once and not on each scan.
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
}

#else

SmallestKey smallestKeyEight(const float* keys, size_t count) { return smallestKeyFour(keys, count); }
bool processorRunsEightKeys() { return false; }

#endif

} // namespace waygrid
