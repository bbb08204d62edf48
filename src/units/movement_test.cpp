#include "units/movement_test.h"

#include <cassert>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "navigation/sight.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/shapes.h"

namespace waygrid {

namespace {

// The test of one other unit against the step from → to (whose line is `line`, m = to −
// from): a unit near enough is listed once as a collider; the first collider sets the
// sidestep direction. Testing a unit again gives the same answer.
// `place` is where the other unit stands.
void testUnit(MoveTestResult& result, const MoveEntity& unit, MoveEntity* other, const UnitPlace& place,
              const EdgeLine& line, Vec2 from, Vec2 to, Vec2 m) {
    if (other == &unit) return;
    const float reach = unit.size + place.size;
    if (!(std::fabs(line.value(place.position)) < reach)) return;
    const Vec2 d1 = place.position - from;
    const Vec2 d2 = place.position - to;
    const bool alongStep = dot(m, d1) > 0.0f && dot(-m, d2) > 0.0f;
    if (!alongStep && !(planarDistance(place.position, to) < reach)) return;
    if (result.colliders.empty()) {
        if (dot(m, d1) > 0.0f) {
            const Vec2 p = normalize(Vec2{d1.z, -d1.x});
            result.avoidDirection = dot(p, normalize(m)) >= 0.0f ? p : -p;
        } else {
            result.avoidDirection = normalize(m);
        }
    }
    for (MoveEntity* c : result.colliders)
        if (c == other) return;
    result.colliders.push_back(other);
}

// The step of a movement test as the test of every other unit reads it.
struct StepLine {
    EdgeLine line; // through from and to
    Vec2 from, to, m;
    float size; // of the unit that steps
};

// Whether testUnit finds the unit at `place` in the way of the step, computed as it
// computes it (the stepping unit itself aside).
bool inTheWay(const UnitPlace& place, const StepLine& step) {
    const float reach = step.size + place.size;
    if (!(std::fabs(step.line.value(place.position)) < reach)) return false;
    const Vec2 d1 = place.position - step.from;
    const Vec2 d2 = place.position - step.to;
    const bool alongStep = dot(step.m, d1) > 0.0f && dot(-step.m, d2) > 0.0f;
    return alongStep || planarDistance(place.position, step.to) < reach;
}

// What testUnit does with a unit found in the way: the first collider sets the sidestep
// direction, and each is listed once.
void addCollider(MoveTestResult& result, MoveEntity* other, const UnitPlace& place, const StepLine& step) {
    if (result.colliders.empty()) {
        const Vec2 d1 = place.position - step.from;
        if (dot(step.m, d1) > 0.0f) {
            const Vec2 p = normalize(Vec2{d1.z, -d1.x});
            result.avoidDirection = dot(p, normalize(step.m)) >= 0.0f ? p : -p;
        } else {
            result.avoidDirection = normalize(step.m);
        }
    }
    for (MoveEntity* c : result.colliders)
        if (c == other) return;
    result.colliders.push_back(other);
}

static_assert(sizeof(UnitPlace) == 3 * sizeof(float), "places are read as packed floats");

// Built for AVX beside the plain instruction set, one chosen for the processor when the
// program loads: with AVX the lanes need fewer register copies, the operations are the same.
#if defined(__SSE2__)
#define WAYGRID_FOR_EACH_PROCESSOR __attribute__((target_clones("avx", "default")))
#else
#define WAYGRID_FOR_EACH_PROCESSOR
#endif

// Bit k set for each of the `count` (at most 64) places in the way of the step, as
// inTheWay finds them. Nearly every unit of a cell is out of the way, and the test passes
// over them four at a time without a branch each: the lanes compute what inTheWay
// computes, operation for operation, so the answer is the same bit for bit.
WAYGRID_FOR_EACH_PROCESSOR uint64_t placesInTheWay(const UnitPlace* places, uint32_t count,
                                                   const StepLine& step) {
    uint64_t bits = 0;
    uint32_t k = 0;
#if defined(__SSE2__)
    if (count >= 4) {
        const __m128 a = _mm_set1_ps(step.line.a);
        const __m128 b = _mm_set1_ps(step.line.b);
        const __m128 c = _mm_set1_ps(step.line.c);
        const __m128 fromX = _mm_set1_ps(step.from.x);
        const __m128 fromZ = _mm_set1_ps(step.from.z);
        const __m128 toX = _mm_set1_ps(step.to.x);
        const __m128 toZ = _mm_set1_ps(step.to.z);
        const __m128 mX = _mm_set1_ps(step.m.x);
        const __m128 mZ = _mm_set1_ps(step.m.z);
        const __m128 backX = _mm_set1_ps(-step.m.x);
        const __m128 backZ = _mm_set1_ps(-step.m.z);
        const __m128 own = _mm_set1_ps(step.size);
        const __m128 zero = _mm_setzero_ps();
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        // The bits of the four places from `first` on.
        const auto four = [&](uint32_t first) {
            const float* f = &places[first].position.x;
            // Four places are x z s | x z s | x z s | x z s: three loads, then one lane each.
            const __m128 v0 = _mm_loadu_ps(f);                                // x0 z0 s0 x1
            const __m128 v1 = _mm_loadu_ps(f + 4);                            // z1 s1 x2 z2
            const __m128 v2 = _mm_loadu_ps(f + 8);                            // s2 x3 z3 s3
            const __m128 t = _mm_shuffle_ps(v1, v2, _MM_SHUFFLE(2, 1, 3, 2)); // x2 z2 x3 z3
            const __m128 x = _mm_shuffle_ps(v0, t, _MM_SHUFFLE(2, 0, 3, 0));
            const __m128 zPair = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(0, 0, 1, 1)); // z0 z0 z1 z1
            const __m128 z = _mm_shuffle_ps(zPair, t, _MM_SHUFFLE(3, 1, 2, 0));
            const __m128 sLow = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(1, 1, 2, 2));  // s0 s0 s1 s1
            const __m128 sHigh = _mm_shuffle_ps(v2, v2, _MM_SHUFFLE(3, 3, 0, 0)); // s2 s2 s3 s3
            const __m128 s = _mm_shuffle_ps(sLow, sHigh, _MM_SHUFFLE(2, 0, 2, 0));

            const __m128 reach = _mm_add_ps(own, s);
            const __m128 value = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, z)), c);
            const __m128 nearLine = _mm_cmplt_ps(_mm_and_ps(value, magnitude), reach);
            const __m128 d1x = _mm_sub_ps(x, fromX);
            const __m128 d1z = _mm_sub_ps(z, fromZ);
            const __m128 d2x = _mm_sub_ps(x, toX);
            const __m128 d2z = _mm_sub_ps(z, toZ);
            const __m128 past = _mm_cmpgt_ps(_mm_add_ps(_mm_mul_ps(mX, d1x), _mm_mul_ps(mZ, d1z)), zero);
            const __m128 before =
                _mm_cmpgt_ps(_mm_add_ps(_mm_mul_ps(backX, d2x), _mm_mul_ps(backZ, d2z)), zero);
            const __m128 dx = _mm_sub_ps(toX, x);
            const __m128 dz = _mm_sub_ps(toZ, z);
            const __m128 distance = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz)));
            const __m128 close = _mm_cmplt_ps(distance, reach);
            const __m128 way = _mm_and_ps(nearLine, _mm_or_ps(_mm_and_ps(past, before), close));
            return static_cast<uint64_t>(_mm_movemask_ps(way));
        };
        for (; k + 4 <= count; k += 4)
            bits |= four(k) << k;
        // The last one to three places with the ones before them: a place tested twice gives
        // the same bit.
        if (k < count) {
            bits |= four(count - 4) << (count - 4);
            k = count;
        }
    }
#endif
    for (; k < count; ++k)
        bits |= static_cast<uint64_t>(inTheWay(places[k], step)) << k;
    return bits;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define WAYGRID_EIGHT_LANES 1

// Where float 3k + First of 24 consecutive floats (component First of place k: x, z or
// size) lies among three registers of 8: register `(3k + First) / 8`, lane `(3k + First) % 8`.
// As 3 and 8 have no common factor, the 8 places' lanes are all different.
template <int First> constexpr int blendFrom(int reg) {
    int mask = 0;
    for (int k = 0; k < 8; ++k)
        if ((3 * k + First) / 8 == reg) mask |= 1 << ((3 * k + First) % 8);
    return mask;
}

// Component First of 8 consecutive places from the registers of their 24 floats: two
// blends gather the 8 floats in one register, a permutation puts place k in lane k.
template <int First>
__attribute__((target("avx2"))) inline __m256 placeComponentEight(__m256 v0, __m256 v1, __m256 v2) {
    const __m256 gathered =
        _mm256_blend_ps(_mm256_blend_ps(v0, v1, blendFrom<First>(1)), v2, blendFrom<First>(2));
    const __m256i order =
        _mm256_setr_epi32((0 + First) % 8, (3 + First) % 8, (6 + First) % 8, (9 + First) % 8,
                          (12 + First) % 8, (15 + First) % 8, (18 + First) % 8, (21 + First) % 8);
    return _mm256_permutevar8x32_ps(gathered, order);
}

// placesInTheWay with eight lanes (AVX2), for `count` of at least 8: each lane computes what
// inTheWay computes, operation for operation, with the four-lane form's comparisons, so the
// bits are the same.
__attribute__((target("avx2"))) uint64_t placesInTheWayEight(const UnitPlace* places, uint32_t count,
                                                             const StepLine& step) {
    const __m256 a = _mm256_set1_ps(step.line.a);
    const __m256 b = _mm256_set1_ps(step.line.b);
    const __m256 c = _mm256_set1_ps(step.line.c);
    const __m256 fromX = _mm256_set1_ps(step.from.x);
    const __m256 fromZ = _mm256_set1_ps(step.from.z);
    const __m256 toX = _mm256_set1_ps(step.to.x);
    const __m256 toZ = _mm256_set1_ps(step.to.z);
    const __m256 mX = _mm256_set1_ps(step.m.x);
    const __m256 mZ = _mm256_set1_ps(step.m.z);
    const __m256 backX = _mm256_set1_ps(-step.m.x);
    const __m256 backZ = _mm256_set1_ps(-step.m.z);
    const __m256 own = _mm256_set1_ps(step.size);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    assert(count >= 8 && count <= 64);
    uint64_t bits = 0;
    for (uint32_t k = 0; k < count; k += 8) {
        // The last one to seven places are read with the ones before them: a place tested
        // twice gives the same bit.
        const uint32_t first = k + 8 <= count ? k : count - 8;
        const float* f = &places[first].position.x;
        const __m256 v0 = _mm256_loadu_ps(f);
        const __m256 v1 = _mm256_loadu_ps(f + 8);
        const __m256 v2 = _mm256_loadu_ps(f + 16);
        const __m256 x = placeComponentEight<0>(v0, v1, v2);
        const __m256 z = placeComponentEight<1>(v0, v1, v2);
        const __m256 s = placeComponentEight<2>(v0, v1, v2);

        const __m256 reach = _mm256_add_ps(own, s);
        const __m256 value = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, x), _mm256_mul_ps(b, z)), c);
        const __m256 nearLine = _mm256_cmp_ps(_mm256_and_ps(value, magnitude), reach, _CMP_LT_OS);
        const __m256 d1x = _mm256_sub_ps(x, fromX);
        const __m256 d1z = _mm256_sub_ps(z, fromZ);
        const __m256 d2x = _mm256_sub_ps(x, toX);
        const __m256 d2z = _mm256_sub_ps(z, toZ);
        const __m256 past =
            _mm256_cmp_ps(_mm256_add_ps(_mm256_mul_ps(mX, d1x), _mm256_mul_ps(mZ, d1z)), zero, _CMP_GT_OS);
        const __m256 before = _mm256_cmp_ps(
            _mm256_add_ps(_mm256_mul_ps(backX, d2x), _mm256_mul_ps(backZ, d2z)), zero, _CMP_GT_OS);
        const __m256 dx = _mm256_sub_ps(toX, x);
        const __m256 dz = _mm256_sub_ps(toZ, z);
        const __m256 distance = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dz, dz)));
        const __m256 close = _mm256_cmp_ps(distance, reach, _CMP_LT_OS);
        const __m256 way = _mm256_and_ps(nearLine, _mm256_or_ps(_mm256_and_ps(past, before), close));
        bits |= static_cast<uint64_t>(_mm256_movemask_ps(way)) << first;
    }
    return bits;
}

// The eight-lane form is taken for groups of at least this many places (it reads 8 at once).
constexpr uint32_t kEightLanesFrom = 8;
static_assert(kEightLanesFrom >= 8);

// Whether the processor runs the eight-lane form, asked once.
bool hasEightLanes() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#define WAYGRID_SIXTEEN_LANES 1

// Lane k of the 16 floats of a place component (x, z or size: `first` 0, 1 or 2) from three
// registers of 16 consecutive places' floats: 3k + first lies in one of the two first
// registers for the lanes before `split`, in the third for the others.
__attribute__((target("avx512f"))) inline __m512 placeComponent(__m512 v0, __m512 v1, __m512 v2, int first) {
    alignas(64) int32_t fromFirstTwo[16], withThird[16];
    const int split = (32 - first + 2) / 3; // lanes whose float index 3k + first is below 32
    for (int k = 0; k < 16; ++k) {
        fromFirstTwo[k] = k < split ? 3 * k + first : 0;
        withThird[k] = k < split ? k : 16 + 3 * k + first - 32;
    }
    const __m512 low = _mm512_permutex2var_ps(v0, _mm512_load_si512(fromFirstTwo), v1);
    return _mm512_permutex2var_ps(low, _mm512_load_si512(withThird), v2);
}

// placesInTheWay with sixteen lanes: each lane computes what inTheWay computes, operation
// for operation (the comparisons are the ordered ones of the four-lane form), so the bits
// are the same.
__attribute__((target("avx512f"))) uint64_t placesInTheWaySixteen(const UnitPlace* places, uint32_t count,
                                                                  const StepLine& step) {
    const __m512 a = _mm512_set1_ps(step.line.a);
    const __m512 b = _mm512_set1_ps(step.line.b);
    const __m512 c = _mm512_set1_ps(step.line.c);
    const __m512 fromX = _mm512_set1_ps(step.from.x);
    const __m512 fromZ = _mm512_set1_ps(step.from.z);
    const __m512 toX = _mm512_set1_ps(step.to.x);
    const __m512 toZ = _mm512_set1_ps(step.to.z);
    const __m512 mX = _mm512_set1_ps(step.m.x);
    const __m512 mZ = _mm512_set1_ps(step.m.z);
    const __m512 backX = _mm512_set1_ps(-step.m.x);
    const __m512 backZ = _mm512_set1_ps(-step.m.z);
    const __m512 own = _mm512_set1_ps(step.size);
    const __m512 zero = _mm512_setzero_ps();
    uint64_t bits = 0;
    for (uint32_t first = 0; first < count; first += 16) {
        const uint32_t n = count - first < 16 ? count - first : 16;
        // The floats of the n places; past them the masked loads read nothing (and give 0).
        const uint64_t floats = n == 16 ? ~uint64_t{0} : (uint64_t{1} << (3 * n)) - 1;
        const float* f = &places[first].position.x;
        const __m512 v0 = _mm512_maskz_loadu_ps(static_cast<__mmask16>(floats), f);
        const __m512 v1 = _mm512_maskz_loadu_ps(static_cast<__mmask16>(floats >> 16), f + 16);
        const __m512 v2 = _mm512_maskz_loadu_ps(static_cast<__mmask16>(floats >> 32), f + 32);
        const __m512 x = placeComponent(v0, v1, v2, 0);
        const __m512 z = placeComponent(v0, v1, v2, 1);
        const __m512 s = placeComponent(v0, v1, v2, 2);

        const __m512 reach = _mm512_add_ps(own, s);
        const __m512 value = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(a, x), _mm512_mul_ps(b, z)), c);
        const __mmask16 nearLine = _mm512_cmp_ps_mask(_mm512_abs_ps(value), reach, _CMP_LT_OS);
        const __m512 d1x = _mm512_sub_ps(x, fromX);
        const __m512 d1z = _mm512_sub_ps(z, fromZ);
        const __m512 d2x = _mm512_sub_ps(x, toX);
        const __m512 d2z = _mm512_sub_ps(z, toZ);
        const __mmask16 past = _mm512_cmp_ps_mask(
            _mm512_add_ps(_mm512_mul_ps(mX, d1x), _mm512_mul_ps(mZ, d1z)), zero, _CMP_GT_OS);
        const __mmask16 before = _mm512_cmp_ps_mask(
            _mm512_add_ps(_mm512_mul_ps(backX, d2x), _mm512_mul_ps(backZ, d2z)), zero, _CMP_GT_OS);
        const __m512 dx = _mm512_sub_ps(toX, x);
        const __m512 dz = _mm512_sub_ps(toZ, z);
        // maskz: the plain form reads an undefined register that compilers warn of.
        const __m512 distance =
            _mm512_maskz_sqrt_ps(0xFFFF, _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dz, dz)));
        const __mmask16 close = _mm512_cmp_ps_mask(distance, reach, _CMP_LT_OS);
        const uint32_t way = static_cast<uint32_t>(nearLine & ((past & before) | close)) & ((1u << n) - 1);
        bits |= static_cast<uint64_t>(way) << first;
    }
    return bits;
}

// The sixteen-lane form is taken for groups of at least this many places.
constexpr uint32_t kSixteenLanesFrom = 8;

// Whether the processor runs the sixteen-lane form, asked once.
bool hasSixteenLanes() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}
#endif

} // namespace

bool processorRuns(PlaceLanes lanes) {
#if defined(WAYGRID_SIXTEEN_LANES)
    if (lanes == PlaceLanes::Sixteen) return hasSixteenLanes();
#else
    if (lanes == PlaceLanes::Sixteen) return false;
#endif
#if defined(WAYGRID_EIGHT_LANES)
    if (lanes == PlaceLanes::Eight) return hasEightLanes();
#else
    if (lanes == PlaceLanes::Eight) return false;
#endif
    return true;
}

uint64_t placesInTheWay(PlaceLanes lanes, const UnitPlace* places, uint32_t count, Vec2 from, Vec2 to,
                        float size) {
    assert(count <= 64 && processorRuns(lanes));
    const StepLine step{lineThrough(from, to), from, to, to - from, size};
    switch (lanes) {
    case PlaceLanes::One: {
        uint64_t bits = 0;
        for (uint32_t k = 0; k < count; ++k)
            bits |= static_cast<uint64_t>(inTheWay(places[k], step)) << k;
        return bits;
    }
    case PlaceLanes::Four:
        return placesInTheWay(places, count, step);
    case PlaceLanes::Eight:
#if defined(WAYGRID_EIGHT_LANES)
        // Fewer than eight places are read by the four-lane form, as the pass reads them.
        return count >= kEightLanesFrom ? placesInTheWayEight(places, count, step)
                                        : placesInTheWay(places, count, step);
#else
        break;
#endif
    case PlaceLanes::Sixteen:
#if defined(WAYGRID_SIXTEEN_LANES)
        return placesInTheWaySixteen(places, count, step);
#else
        break;
#endif
    }
    return 0;
}

int testMoveInCell(Cell& cell, MoveTestResult& result, const MoveEntity& unit, Vec2 from, Vec2 to,
                   std::vector<PartLine*>& crossed) {
    if (cell.visited) return 0;
    if (testCellBrushes(cell, from, to, unit.size - 0.01f, crossed)) return 1;

    // The brush test marked the cell visited, so a cell met twice in one pass is tested
    // once. Units need no mark: testing one again gives the same answer.
    {
        // A zero-length step has a line of NaNs: no unit lies near it and none is found.
        const EdgeLine line = lineThrough(from, to);
        const Vec2 m = to - from;
        for (MoveEntity* other : cell.entityRefs)
            testUnit(result, unit, other, {other->position, other->size}, line, from, to, m);
    }
    return result.colliders.empty() ? 0 : 2;
}

// The pass gives what testMoveInCell over the eight cells gives (blocked, colliders in the
// order found, the sidestep direction, the crossed part lines), testing each distinct cell
// once and each brush once without the query marks.
bool movementPass(SegmentQuery& query, const MoveEntity& unit, Vec2 candidate,
                  const SquareCells& candidateCells, MoveTestResult& result) {
    std::vector<PartLine*>& crossed = query.crossed;
    crossed.clear();
    result.clear();
    Cell* cells[8];
    int count = 0;
    Cell* const* corners = unit.cornerCells;
    Cell* const* next = candidateCells.cells;
    // Most units stand in one cell and most steps stay in it: the eight slots then name
    // one cell, which a single test of all eight finds.
    const bool oneCell = (corners[0] != nullptr) & (corners[1] == corners[0]) & (corners[2] == corners[0]) &
                         (corners[3] == corners[0]) & (next[0] == corners[0]) & (next[1] == corners[0]) &
                         (next[2] == corners[0]) & (next[3] == corners[0]);
    if (oneCell) {
        cells[count++] = corners[0];
    } else {
        const auto add = [&](Cell* cell) {
            if (!cell) return;
            for (int i = 0; i < count; ++i)
                if (cells[i] == cell) return;
            cells[count++] = cell;
        };
        for (int k = 0; k < 4; ++k)
            add(corners[k]);
        for (int k = 0; k < 4; ++k)
            add(next[k]);
    }

    const Vec2 from = unit.position;
    const Vec2 to = candidate;
    const float radius = unit.size - 0.01f;
    // A zero-length step has a line of NaNs: it crosses no edge and finds no unit.
    const EdgeLine line = lineThrough(from, to);
    const Vec2 m = to - from;
    const StepLine step{line, from, to, m, unit.size};
    std::vector<Brush*>& tested = query.tested;
    tested.clear();
    for (int i = 0; i < count; ++i) {
        Cell& cell = *cells[i];
        for (Brush* brush : cell.brushRefs) {
            if (!firstVisit(tested, brush)) continue;
            const int hit = testBrushAgainstSegment(*brush, line, from, to, radius);
            if (hit == 1) return true;
            if (hit == 2) crossed.push_back(static_cast<PartLine*>(brush));
        }
        // The places of the cell's units lie side by side: the test reads no other unit
        // until it is found in the way. They are tested 64 at a time and the ones in the
        // way taken in list order.
        const uint32_t units = cell.entityRefs.size();
        MoveEntity* const* others = cell.entityRefs.begin();
        const UnitPlace* places = cell.entityRefs.companions();
        // A cell of a few units (often the stepping unit alone) is read one by one.
        if (units < 4) {
            for (uint32_t k = 0; k < units; ++k)
                if (others[k] != &unit && inTheWay(places[k], step))
                    addCollider(result, others[k], places[k], step);
            continue;
        }
        for (uint32_t first = 0; first < units; first += 64) {
            const uint32_t group = units - first < 64 ? units - first : 64;
            // A few places are read faster by the four-lane form than the wide ones set up.
#if defined(WAYGRID_SIXTEEN_LANES)
            uint64_t inWay;
            if (group >= kSixteenLanesFrom && hasSixteenLanes())
                inWay = placesInTheWaySixteen(places + first, group, step);
            else if (group >= kEightLanesFrom && hasEightLanes())
                inWay = placesInTheWayEight(places + first, group, step);
            else
                inWay = placesInTheWay(places + first, group, step);
#else
            const uint64_t inWay = placesInTheWay(places + first, group, step);
#endif
            for (uint64_t way = inWay; way; way &= way - 1) {
                const uint32_t k = first + static_cast<uint32_t>(__builtin_ctzll(way));
                if (others[k] != &unit) addCollider(result, others[k], places[k], step);
            }
        }
    }
    return false;
}

} // namespace waygrid
