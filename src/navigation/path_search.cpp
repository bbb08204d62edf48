#include "navigation/path_search.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "navigation/sight.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// Waypoints tested near the start before the entry candidates are ranked, at most, and how
// many cells out from the start's cell they are looked for.
constexpr int kNearTests = 3;
constexpr int32_t kNearReach = 5;

// The waypoints found out of sight of the start before the ranking; as a candidate, one is
// not tested again.
struct KnownOutOfSight {
    const WayPoint* waypoints[kNearTests] = {};
    int count = 0;

    bool holds(const WayPoint* w) const {
        for (int k = 0; k < count; ++k)
            if (waypoints[k] == w) return true;
        return false;
    }
};

// Whether a waypoint of the cells around the start's cell is in sight of the start: they are
// tested ring by ring (3 × 3, then the ring around it, and so on; each row by row) until one
// is in sight or kNearTests are out of sight, which `known` then holds.
bool wayPointInSightNear(NavQuery& query, const Container& container, Vec2 start, float radius,
                         KnownOutOfSight& known, SightHint& fromStart) {
    const Cell* centre = cellAt(container, start);
    if (!centre) return false;
    const int32_t index = cellIndex(container, centre);
    const int32_t column = index % container.width, row = index / container.width;
    const int32_t lastRow = container.height - 1, lastColumn = container.width - 1;
    const auto inSight = [&](const Cell& cell) {
        for (const WayPoint* w : cell.waypoints) {
            if (known.count == kNearTests) return false;
            if (sightClear(query.segment, container, start, w->position, radius, nullptr, fromStart))
                return true;
            known.waypoints[known.count++] = w;
        }
        return false;
    };
    for (int32_t reach = 1; reach <= kNearReach && known.count < kNearTests; ++reach) {
        for (int32_t r = std::max(row - reach, 0); r <= std::min(row + reach, lastRow); ++r) {
            const Cell* cells = container.cells.data() + static_cast<size_t>(r) * container.width;
            if (reach == 1 || r == row - reach || r == row + reach) {
                for (int32_t c = std::max(column - reach, 0); c <= std::min(column + reach, lastColumn); ++c)
                    if (inSight(cells[c])) return true;
            } else {
                if (column - reach >= 0 && inSight(cells[column - reach])) return true;
                if (column + reach <= lastColumn && inSight(cells[column + reach])) return true;
            }
        }
    }
    return false;
}

enum class Direct {
    Settled,    // the target is in direct sight and the path is the target alone
    OutOfSight, // the target is out of direct sight: the search's first test fails
    NotSettled, // in sight, but whether some waypoint is too is for the search to say
};

// The search's answer when the target is in direct sight: the path is the target alone,
// provided some waypoint is in sight of the start (or the container has none), which a
// waypoint near the start usually shows. Once settled, the crossed part lines are left as
// the direct test left them, as the search leaves them. Otherwise `known` holds the
// waypoints found out of sight of the start, and query.directCrossed the direct test's
// crossings.
Direct directPath(NavQuery& query, const Container& container, Vec2 start, float radius, Vec2 target,
                  const PartLine* required, RingQueue<Vec2>& path, KnownOutOfSight& known,
                  SightHint& toTarget, SightHint& fromStart) {
    SegmentQuery& segment = query.segment;
    if (!sightClear(segment, container, start, target, radius, required, toTarget)) return Direct::OutOfSight;
    if (!container.waypoints.empty()) {
        query.directCrossed.assign(segment.crossed.begin(), segment.crossed.end());
        if (!wayPointInSightNear(query, container, start, radius, known, fromStart))
            return Direct::NotSettled;
        segment.crossed.assign(query.directCrossed.begin(), query.directCrossed.end());
    }
    path.push_back(target);
    if (query.legTrace) query.legTrace->push_back(target);
    return Direct::Settled;
}

// Writes every waypoint's distance to `target` and its rank, that distance plus the one
// from `start`, and returns the first waypoint of the smallest rank. `finite` tells whether
// every rank is a finite number. With SSE four waypoints are ranked at a time: the same
// operations lane by lane give the same floats.
WayPoint* rankCandidates(const Container& container, Vec2 start, Vec2 target, float* toTarget, float* ranks,
                         bool& finite) {
    const size_t count = container.waypoints.size();
    const std::unique_ptr<WayPoint>* const waypoints = container.waypoints.data();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    size_t i = 0;
    finite = true;
#if defined(__SSE2__)
    const __m128 tx = _mm_set1_ps(target.x), tz = _mm_set1_ps(target.z);
    const __m128 sx = _mm_set1_ps(start.x), sz = _mm_set1_ps(start.z);
    const __m128 infinity = _mm_set1_ps(kInfinity);
    __m128 finite4 = _mm_cmpeq_ps(infinity, infinity);
    for (; i + 4 <= count; i += 4) {
        // Two positions (x, z, x, z) a register, then the x and the z lanes apart.
        const auto pair = [&](size_t k) {
            const __m128 low =
                _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&waypoints[k]->position));
            return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(&waypoints[k + 1]->position));
        };
        const __m128 first = pair(i), second = pair(i + 2);
        const __m128 x = _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z = _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 tdx = _mm_sub_ps(x, tx), tdz = _mm_sub_ps(z, tz);
        const __m128 sdx = _mm_sub_ps(x, sx), sdz = _mm_sub_ps(z, sz);
        const __m128 t = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(tdx, tdx), _mm_mul_ps(tdz, tdz)));
        const __m128 rank =
            _mm_add_ps(t, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(sdx, sdx), _mm_mul_ps(sdz, sdz))));
        _mm_storeu_ps(toTarget + i, t);
        _mm_storeu_ps(ranks + i, rank);
        finite4 = _mm_and_ps(finite4, _mm_cmplt_ps(rank, infinity));
        for (size_t k = 0; k < 4; ++k)
            assert(waypoints[i + k]->index == i + k);
    }
    finite = _mm_movemask_ps(finite4) == 0xF;
#endif
    for (; i < count; ++i) {
        const WayPoint* w = waypoints[i].get();
        assert(w->index == i);
        toTarget[i] = planarDistance(target, w->position);
        ranks[i] = toTarget[i] + planarDistance(start, w->position);
        finite = finite && ranks[i] < kInfinity;
    }
    if (count == 0) return nullptr;
    // The open list's top, were every candidate pushed in list order: the first of the
    // smallest rank (a pushed entry never rises past an equal key).
    size_t best = 0;
    if (finite) {
        best = smallestKey(ranks, count).index;
    } else {
        for (size_t k = 1; k < count; ++k)
            if (ranks[k] < ranks[best]) best = k;
    }
    return waypoints[best].get();
}

// Candidates taken by scans for the smallest rank before the open list is built.
constexpr int kEntryScans = 16;

// The first entry candidate in the open list's pop order that is in sight of the start, or
// null; `best` is the list's top. The list is built only when the first few candidates are
// out of sight: until then each next candidate is the one of the smallest rank left, which
// the list pops too as long as no other candidate left has that rank. A `known` candidate is
// not tested again, unless it is the last of all (the crossed part lines are then left as
// its test leaves them).
WayPoint* entryInSight(NavQuery& query, const Container& container, Vec2 start, float radius, WayPoint* best,
                       bool ranksFinite, const KnownOutOfSight& known, SightHint& fromStart) {
    SegmentQuery& segment = query.segment;
    const size_t count = container.waypoints.size();
    const auto inSight = [&](const WayPoint* w, bool last) {
        return (last || !known.holds(w)) &&
               sightClear(segment, container, start, w->position, radius, nullptr, fromStart);
    };
    if (inSight(best, count == 1)) return best;
    float* const ranks = query.entryRanks.data();
    [[maybe_unused]] WayPoint* taken[kEntryScans];
    taken[0] = best;
    int scans = 1;
    if (ranksFinite) {
        // A taken candidate's rank is set to NaN, which no comparison picks again.
        ranks[best->index] = std::numeric_limits<float>::quiet_NaN();
        while (scans < kEntryScans) {
            const SmallestKey found = smallestKey(ranks, count);
            if (found.index == count || found.tied) break;
            const size_t next = found.index;
            WayPoint* candidate = container.waypoints[next].get();
            if (inSight(candidate, static_cast<size_t>(scans) + 1 == count)) return candidate;
            ranks[next] = std::numeric_limits<float>::quiet_NaN();
            taken[scans++] = candidate;
        }
    }
    OpenListHeap<WayPointEntry>& heap = query.pathHeap;
    heap.clear();
    const float* const toTarget = query.pathToTarget.data();
    for (size_t i = 0; i < count; ++i) {
        WayPoint* w = container.waypoints[i].get();
        heap.push({w, toTarget[i] + planarDistance(start, w->position)});
    }
    for (int k = 0; k < scans; ++k) {
        assert(heap.top().waypoint == taken[k]);
        heap.pop();
    }
    while (!heap.empty()) {
        WayPoint* candidate = heap.pop().waypoint;
        if (inSight(candidate, heap.empty())) return candidate;
    }
    return nullptr;
}

} // namespace

bool findPath(NavQuery& query, const Container& container, Vec2 start, float radius, Vec2 target,
              const PartLine* required, RingQueue<Vec2>& path) {
    path.clear();
    if (query.legTrace) query.legTrace->clear();
    // Most orders have their target in direct sight: that is tried before the entry
    // waypoints are ranked. A traced search shows its walks in the search's own order.
    const bool skipRepeats = !query.segment.trace;
    KnownOutOfSight known;
    // The tests toward the target, and those from the start, share an end: the wall that
    // stopped the last one is tried first in the next (which a hint never answers otherwise).
    SightHint toTargetHint, fromStartHint;
    const Direct direct = skipRepeats ? directPath(query, container, start, radius, target, required, path,
                                                   known, toTargetHint, fromStartHint)
                                      : Direct::NotSettled;
    if (direct == Direct::Settled) return true;
    const size_t count = container.waypoints.size();
    query.pathNodes.resize(count);
    query.entryRanks.resize(count);
    query.pathToTarget.resize(count);
    // The nodes stay where they are for the whole search: a plain pointer spares reloading
    // the vector after every push.
    WayPointNode* const nodes = query.pathNodes.data();
    if (query.pathOpenMark >= UINT32_MAX - 2) {
        for (size_t i = 0; i < count; ++i)
            nodes[i].mark = 0;
        query.pathOpenMark = 0;
    }
    query.pathOpenMark += 2;
    const uint32_t openMark = query.pathOpenMark, closedMark = openMark + 1;
    float* const ranks = query.entryRanks.data();
    float* const toTarget = query.pathToTarget.data();

    // Entry candidates, ranked by the way through them; the first one in sight is the entry.
    // Every waypoint's distance to the target is taken here once: the ranks and the
    // search's estimates below both need it.
    bool ranksFinite = true;
    WayPoint* best = rankCandidates(container, start, target, toTarget, ranks, ranksFinite);
    WayPoint* entry =
        best ? entryInSight(query, container, start, radius, best, ranksFinite, known, fromStartHint)
             : nullptr;
    if (!entry && count != 0) return false;
    // With the target in direct sight the search ends at its first test, which repeats the
    // direct one: the path is the target alone, whatever the entry.
    if (direct == Direct::NotSettled && skipRepeats) {
        query.segment.crossed.assign(query.directCrossed.begin(), query.directCrossed.end());
        path.push_back(target);
        if (query.legTrace) query.legTrace->push_back(target);
        return true;
    }

    OpenList<WayPointEntry>& open = query.pathList;
    open.clear();
    if (entry) {
        WayPointNode& node = nodes[entry->index];
        node.predecessor = WayPointNode::kNone;
        node.mark = openMark;
        node.cost = planarDistance(start, entry->position);
        open.push({entry, toTarget[entry->index] + node.cost});
    }

    Vec2 origin = start;
    WayPoint* current = nullptr;
    // The waypoint last closed, whose links are followed only once its own test has failed:
    // the search usually ends at its first waypoint, and closed waypoints (the way back
    // from it) are never changed.
    WayPoint* pending = nullptr;
    // A test whose failure is known is skipped (untraced searches only): the first one when
    // it is the direct test that failed, and the one after a waypoint popped again after it
    // was closed, which repeats the test made right after its first pop. A skipped test is
    // made when the search fails next, so that the crossed part lines are left as it leaves
    // them.
    bool knownOutOfSight = direct == Direct::OutOfSight;
    for (;;) {
        if (!knownOutOfSight &&
            sightClear(query.segment, container, origin, target, radius, required, toTargetHint))
            break;
        if (pending) {
            // Read once: the stores below could alias them.
            const float hereCost = nodes[pending->index].cost;
            const uint32_t from = pending->index;
            for (const WayPointLink& link : pending->neighbours) {
                WayPoint* m = link.neighbour;
                const uint32_t to = m->index;
                WayPointNode& next = nodes[to];
                const float cost = hereCost + link.cost;
                if (next.mark < openMark) {
                    next.mark = openMark;
                    next.predecessor = from;
                    next.cost = cost;
                    open.push({m, cost + toTarget[to]});
                } else if (next.mark == closedMark) {
                } else if (cost < next.cost) {
                    next.predecessor = from;
                    next.cost = cost;
                    open.push({m, cost + toTarget[to]});
                }
            }
            pending = nullptr;
        }
        if (open.empty()) {
            if (knownOutOfSight) sightClear(query.segment, container, origin, target, radius, required);
            return false;
        }
        WayPoint* n = open.pop().waypoint;
        current = n;
        origin = n->position;
        WayPointNode& here = nodes[n->index];
        knownOutOfSight = skipRepeats && here.mark == closedMark;
        if (here.mark == closedMark) continue;
        here.mark = closedMark;
        pending = n;
    }

    for (uint32_t i = current ? current->index : WayPointNode::kNone; i != WayPointNode::kNone;
         i = nodes[i].predecessor) {
        const Vec2 p = container.waypoints[i]->position;
        path.push_front(p);
        if (query.legTrace) query.legTrace->push_back(p);
    }
    path.push_back(target);
    if (query.legTrace) query.legTrace->push_back(target);
    return true;
}

} // namespace waygrid
