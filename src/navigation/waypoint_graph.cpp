#include "navigation/waypoint_graph.h"

#include "navigation/sight.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/worker_threads.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

void releaseWayPoints(Container& container) {
    for (auto& wayPoint : container.waypoints)
        if (Cell* cell = cellAt(container, wayPoint->position)) cell->waypoints.eraseFirst(wayPoint.get());
    container.waypoints.clear();
}

void wayPointBesidePartLine(Container& container, const PartLine& partLine) {
    if (partLine.edgeLineCount < 1) return;
    const EdgeLine& line = partLine.edgeLines[0];
    Vec2 p = partLine.midpoint - Vec2{line.a, line.b} * 0.5f;
    if (!isFinite(p)) return;
    SquareCells cells = cellsUnderSquare(container, p, 0.5f);
    if (cells.count < 4 || pointBlockedForWayPoint(container, cells, p, 0.0f)) return;
    makeWayPoint(container, p);
}

void wayPointsAroundCorners(Container& container, const Brush& brush) {
    const int edges = brush.edgeLineCount;
    if (edges < 1) return;
    for (int i = 0; i < brush.pointCount && i < edges; ++i) {
        const EdgeLine& here = brush.edgeLines[static_cast<size_t>(i)];
        const EdgeLine& before = brush.edgeLines[static_cast<size_t>((i - 1 + edges) % edges)];
        Vec2 p = brush.points[static_cast<size_t>(i)] + Vec2{before.a + here.a, before.b + here.b} * 0.5f;
        if (!isFinite(p) || !cellAt(container, p)) continue;
        SquareCells cells = cellsUnderSquare(container, p, 0.5f);
        if (pointBlockedForWayPoint(container, cells, p, 0.0f)) continue;
        makeWayPoint(container, p);
    }
}

// Below this many pairs the calling thread tests them all: starting a thread costs about
// as much as a few thousand sight tests; each thread gets at least kPairsPerThread.
constexpr size_t kParallelPairs = 4096;
constexpr size_t kPairsPerThread = 2048;
// Waypoints handed to a thread at a time.
constexpr size_t kChunk = 4;
// Waypoints linked at a time.
constexpr size_t kLinkRows = 16;

// A run of waypoints of one container whose pairs one thread tests, then links. `pairs` is
// where the container's pair answers start in SegmentQuery::pairSight.
struct LinkChunk {
    const Container* container;
    size_t first, last, pairs;
};

// Where the answer of waypoints i < j of n lies among a container's pair answers.
inline size_t pairIndex(size_t n, size_t i, size_t j) { return i * (2 * n - i - 1) / 2 + (j - i - 1); }

// Directions told apart when a waypoint's pairs are put in the order of their direction.
constexpr uint32_t kDirections = 256;

// A waypoint's direction from another among kDirections, counterclockwise from +x.
inline uint32_t directionOf(Vec2 d) {
    // The "diamond angle" in 0 … 4, which rises with the angle. Any order of the pairs gives
    // the same answers: a direction that overflows (or none at all) counts as 0.
    const float t = d.x / (std::fabs(d.x) + std::fabs(d.z));
    const float turn = d.z >= 0.0f ? 1.0f - t : 3.0f + t;
    if (!(turn >= 0.0f && turn <= 4.0f)) return 0;
    return std::min(static_cast<uint32_t>(turn * (kDirections / 4)), kDirections - 1);
}

// Tests each pair of the chunk's waypoints i with the later ones j in both directions, at
// radius 0.1, into `answers`. The pairs of one waypoint are tested in the order of their
// direction from it: a wall that blocks one band most likely blocks the next, and is tried first.
void testPairs(SegmentQuery& query, const LinkChunk& chunk, uint8_t* answers) {
    const auto& wayPoints = chunk.container->waypoints;
    const size_t n = wayPoints.size();
    const SightGrid grid = sightGrid(*chunk.container);
    std::vector<uint32_t>& order = query.pairOrder;
    for (size_t i = chunk.first; i < chunk.last; ++i) {
        uint8_t* row = answers + chunk.pairs + pairIndex(n, i, i + 1);
        const Vec2 p1 = wayPoints[i]->position;
        const size_t m = n - i - 1;
        // The later waypoints by direction, a counting sort: order[0 … m) their places after
        // i, order[m … 2m) each one's direction.
        uint32_t starts[kDirections + 1] = {};
        order.resize(2 * m);
        uint32_t* of = order.data() + m;
        for (size_t j = 0; j < m; ++j) {
            of[j] = directionOf(wayPoints[i + 1 + j]->position - p1);
            ++starts[of[j] + 1];
        }
        for (uint32_t d = 0; d < kDirections; ++d)
            starts[d + 1] += starts[d];
        for (size_t j = 0; j < m; ++j)
            order[starts[of[j]]++] = static_cast<uint32_t>(j);
        // The wall that stopped the last band of this waypoint's.
        SightHint hint;
        // The lines of four pairs are worked out side by side.
        Vec2 p2[4];
        PairLines lines[4];
        for (size_t g = 0; g < m; g += 4) {
            const size_t count = std::min<size_t>(4, m - g);
            for (size_t k = 0; k < 4; ++k)
                p2[k] = wayPoints[i + 1 + order[g + std::min(k, count - 1)]]->position;
            pairLinesOfFour(p1, p2, lines);
            for (size_t k = 0; k < count; ++k) {
                bool clear[2];
                sightClearBothWays(query, grid, p1, p2[k], 0.1f, lines[k], clear, &hint);
                row[order[g + k]] = static_cast<uint8_t>(clear[0] | clear[1] << 1);
            }
        }
    }
}

// Links the chunk's waypoints (at most kLinkRows) to every other in sight, in list order,
// from the answers. Which pairs are in sight follows no pattern a branch could learn: each
// waypoint's list is sized from a count of its answers first, then every candidate is
// written and only those in sight are kept.
void linkRowsFromAnswers(const LinkChunk& chunk, const uint8_t* answers) {
    const auto& wayPoints = chunk.container->waypoints;
    const size_t n = wayPoints.size();
    const uint8_t* pairs = answers + chunk.pairs;
    const size_t count = chunk.last - chunk.first;
    // The earlier waypoints' answers lie in their rows of the table, where the chunk's
    // waypoints are side by side: each of those rows is read once for all of them. The
    // answers of p_j → p_i (j < i) are the rows' second bits, those of p_i → p_j (i < j)
    // the first bits of row i.
    const auto eachAnswer = [&](auto&& take) {
        for (size_t j = 0; j + 1 < chunk.last; ++j) {
            const size_t from = std::max(chunk.first, j + 1);
            const uint8_t* row = pairs + pairIndex(n, j, from);
            for (size_t i = from; i < chunk.last; ++i)
                take(i - chunk.first, j, row[i - from] >> 1 & 1);
        }
        for (size_t i = chunk.first; i + 1 < n && i < chunk.last; ++i) {
            const uint8_t* row = pairs + pairIndex(n, i, i + 1);
            for (size_t j = i + 1; j < n; ++j)
                take(i - chunk.first, j, row[j - i - 1] & 1);
        }
    };
    size_t links[kLinkRows] = {};
    eachAnswer([&](size_t i, size_t, unsigned inSight) { links[i] += inSight; });
    WayPointLink* out[kLinkRows];
    size_t kept[kLinkRows] = {};
    for (size_t i = 0; i < count; ++i) {
        // One slot more than the links: the last candidate is written even when out of sight.
        std::vector<WayPointLink>& list = wayPoints[chunk.first + i]->neighbours;
        list.resize(links[i] + 1);
        out[i] = list.data();
    }
    eachAnswer([&](size_t i, size_t j, unsigned inSight) {
        out[i][kept[i]].neighbour = wayPoints[j].get();
        kept[i] += inSight;
    });
    for (size_t i = 0; i < count; ++i) {
        WayPoint& a = *wayPoints[chunk.first + i];
        a.neighbours.pop_back();
        for (WayPointLink& link : a.neighbours)
            link.cost = planarDistance(a.position, link.neighbour->position);
    }
}

// Links the chunk's waypoints from the answers, kLinkRows at a time: the rows of the answers
// they share stay in the cache.
void linkFromAnswers(const LinkChunk& chunk, const uint8_t* answers) {
    for (size_t first = chunk.first; first < chunk.last; first += kLinkRows)
        linkRowsFromAnswers({chunk.container, first, std::min(first + kLinkRows, chunk.last), chunk.pairs},
                            answers);
}

// One thread's sight query, on cache lines of its own: the threads write their lists all
// the time, and neighbours on a shared line would slow each other down.
struct alignas(64) LinkWorker {
    SegmentQuery query;
};

} // namespace

void buildWayPoints(SegmentQuery& query, Container& container, const LinkProgress* progress) {
    releaseWayPoints(container);
    for (auto& brush : container.brushes) {
        if (const PartLine* partLine = asPartLine(brush.get()))
            wayPointBesidePartLine(container, *partLine);
        else if (brush->flags & kBrushMakeWayPoints)
            wayPointsAroundCorners(container, *brush);
    }
    reconnectWayPoints(query, container, progress);
}

void reconnectWayPoints(SegmentQuery& query, Container& container, const LinkProgress* progress) {
    Container* one[] = {&container};
    reconnectWayPoints(query, one, progress);
}

void reconnectWayPoints(SegmentQuery& query, std::span<Container* const> containers,
                        const LinkProgress* progress, size_t maxThreads) {
    size_t pairs = 0;
    for (Container* container : containers) {
        for (auto& wayPoint : container->waypoints)
            wayPoint->neighbours.clear();
        const size_t n = container->waypoints.size();
        pairs += n < 2 ? 0 : n * (n - 1);
    }
    const size_t cores = processorCount();
    const size_t threads = std::min(maxThreads ? maxThreads : cores, cores);
    // Traced walks show their cells: those tests stay in order, one direction at a time.
    if (query.trace) {
        size_t linked = 0;
        for (Container* container : containers) {
            const auto& wayPoints = container->waypoints;
            const size_t n = wayPoints.size();
            for (size_t i = 0; i < n; ++i) {
                WayPoint& a = *wayPoints[i];
                for (const auto& b : wayPoints)
                    if (b.get() != &a &&
                        sightClear(query, *container, a.position, b->position, 0.1f, nullptr))
                        a.neighbours.push_back({b.get(), distance2D(a.position, b->position)});
                linked += n - 1;
                if (progress && ((i + 1) % kChunk == 0 || i + 1 == n))
                    (*progress)(static_cast<double>(linked) / static_cast<double>(pairs));
            }
        }
        return;
    }

    // Each pair is tested once for both directions, where the sight test can tell both at
    // once; then each waypoint's links are made in list order from the answers. The tests
    // only read the containers: the graph is the one testing every ordered pair makes.
    size_t answers = 0;
    Container* last = nullptr;
    for (Container* container : containers) {
        const size_t n = container->waypoints.size();
        if (n < 2) continue;
        answers += n * (n - 1) / 2;
        last = container;
    }
    if (!last) return;
    query.pairSight.resize(answers);
    uint8_t* pairAnswers = query.pairSight.data();
    if (pairs < kParallelPairs || threads < 2) {
        size_t tested = 0, at = 0;
        for (Container* container : containers) {
            const size_t n = container->waypoints.size();
            if (n < 2) continue;
            for (size_t first = 0; first < n; first += kChunk) {
                const LinkChunk chunk{container, first, std::min(first + kChunk, n), at};
                testPairs(query, chunk, pairAnswers);
                for (size_t i = chunk.first; i < chunk.last; ++i)
                    tested += 2 * (n - 1 - i);
                if (progress) (*progress)(static_cast<double>(tested) / static_cast<double>(pairs));
            }
            linkFromAnswers({container, 0, n, at}, pairAnswers);
            at += n * (n - 1) / 2;
        }
    } else {
        std::vector<LinkChunk> chunks;
        size_t at = 0;
        for (Container* container : containers) {
            const size_t n = container->waypoints.size();
            if (n < 2) continue;
            const size_t rows =
                linkedOnOneThread(n * (n - 1), pairs, std::min<size_t>(threads, 16)) ? n : kChunk;
            for (size_t first = 0; first < n; first += rows)
                chunks.push_back({container, first, std::min(first + rows, n), at});
            at += n * (n - 1) / 2;
        }
        WorkerThreads workers(std::min<size_t>({threads, 16, pairs / kPairsPerThread, chunks.size()}));
        std::vector<LinkWorker> state(workers.size());
        workers.forEach(chunks.size(), [&](size_t i, size_t k) {
            testPairs(state[k].query, chunks[i], pairAnswers);
            // Only the calling thread reports: the callback may draw.
            if (k == 0 && progress)
                (*progress)(static_cast<double>(i + 1) / static_cast<double>(chunks.size()));
        });
        // Every answer is in before any waypoint is linked from them.
        workers.lastForEach(chunks.size(),
                            [&](size_t i, size_t) { linkFromAnswers(chunks[i], pairAnswers); });
        // The other threads may have taken the last chunks, or all of them.
        if (progress) (*progress)(1.0);
    }
    // The caller's query ends as the last test of every ordered pair in turn leaves it.
    const size_t n = last->waypoints.size();
    sightClear(query, *last, last->waypoints[n - 1]->position, last->waypoints[n - 2]->position, 0.1f,
               nullptr);
}

void startSharedLink(SharedLink& link, Container& container) {
    for (auto& wayPoint : container.waypoints)
        wayPoint->neighbours.clear();
    const size_t n = container.waypoints.size();
    link.container = &container;
    link.answers.assign(n < 2 ? 0 : n * (n - 1) / 2, 0);
    link.chunks = n < 2 ? 0 : (n + kChunk - 1) / kChunk;
    link.next.store(0, std::memory_order_relaxed);
    link.done.store(0, std::memory_order_relaxed);
}

size_t joinSharedLink(SegmentQuery& query, SharedLink& link) {
    const size_t n = link.container->waypoints.size();
    size_t tested = 0;
    for (size_t c = link.next.fetch_add(1, std::memory_order_relaxed); c < link.chunks;
         c = link.next.fetch_add(1, std::memory_order_relaxed)) {
        const LinkChunk chunk{link.container, c * kChunk, std::min((c + 1) * kChunk, n), 0};
        testPairs(query, chunk, link.answers.data());
        for (size_t i = chunk.first; i < chunk.last; ++i)
            tested += 2 * (n - 1 - i);
        // Every other chunk's answers are in once the count reaches the last. No thread reads
        // them after the links are made: the answers of many containers are not kept at once.
        if (link.done.fetch_add(1, std::memory_order_acq_rel) + 1 == link.chunks) {
            linkFromAnswers({link.container, 0, n, 0}, link.answers.data());
            std::vector<uint8_t>().swap(link.answers);
        }
    }
    return tested;
}

void mergeInto(Container& destination, Container& source, CellTrace* trace) {
    // A container merged into itself would get part lines leading to themselves.
    if (&destination == &source) return;
    std::vector<Vec2> carried;
    // Index loop: the copies are appended to the destination's list, never to the source's.
    const size_t count = source.brushes.size();
    for (size_t i = 0; i < count; ++i) {
        Brush& brush = *source.brushes[i];
        if (!(brush.flags & kBrushBoundary)) continue;
        PartLine* partLine = asPartLine(&brush);
        carried.clear();
        if (partLine) {
            // The twin's wall build: its points 1 and 0, then the far corners 0.1 behind.
            if (partLine->pointCount < 2) continue;
            const Vec2 a = carryPoint(source, destination, brush.points[1]);
            const Vec2 b = carryPoint(source, destination, brush.points[0]);
            const EdgeLine line = lineThrough(a, b);
            const Vec2 n{line.a, line.b};
            carried = {a, b, b - n * 0.1f, a - n * 0.1f};
        } else {
            for (int k = 0; k < brush.pointCount; ++k)
                carried.push_back(carryPoint(source, destination, brush.points[static_cast<size_t>(k)]));
        }
        if (firstEdgeWithoutDirection(carried) >= 0) continue;

        Brush* copy;
        if (partLine) {
            // The part line now leads to the destination: a link it held to another
            // container would send routes the wrong way.
            std::erase_if(source.links, [&](const ContainerLink& link) { return link.via == partLine; });
            copy = &makeTwin(*partLine, destination);
        } else {
            copy = &makePolygonBrush(destination, brush.pointCount, nullptr);
            for (Vec2 p : carried)
                addPoint(*copy, p);
            copy->operations->buildEdgeLines(*copy);
            copy->flags |= kBrushCollide;
        }
        brush.flags &= ~kBrushBoundary;
        layoutBrush(destination, *copy, trace);
    }
}

uint64_t wayPointGraphBytes(uint64_t wayPoints) {
    if (wayPoints < 2) return 0;
    // Above 2^31 waypoints the product would not fit: such a graph fits no budget anyway.
    if (wayPoints > (uint64_t{1} << 31)) return UINT64_MAX;
    return wayPoints * (wayPoints - 1) * 2 * sizeof(WayPointLink);
}

size_t wayPointsBuildCanMake(const Container& container) {
    size_t count = 0;
    for (const auto& brush : container.brushes) {
        if (asPartLine(brush.get()))
            ++count;
        else if (brush->flags & kBrushMakeWayPoints)
            count += static_cast<size_t>(std::max(0, std::min(brush->pointCount, brush->edgeLineCount)));
    }
    return count;
}

int firstEdgeWithoutDirection(std::span<const Vec2> points) {
    const size_t n = points.size();
    for (size_t k = 0; k < n; ++k) {
        const EdgeLine line = lineThrough(points[k], points[(k + 1) % n]);
        const float lengthSquared = line.a * line.a + line.b * line.b;
        if (!std::isfinite(line.a) || !std::isfinite(line.b) || !std::isfinite(line.c) ||
            std::fabs(lengthSquared - 1.0f) > 0.01f)
            return static_cast<int>(k);
    }
    return -1;
}

} // namespace waygrid
