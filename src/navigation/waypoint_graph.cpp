#include "navigation/waypoint_graph.h"

#include "navigation/sight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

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

// Links waypoints first … last − 1 of the container to every other waypoint in sight
// (inSight(from, to) at radius 0.1), in list order.
template <typename InSight>
void linkInSight(const Container& container, size_t first, size_t last, InSight&& inSight) {
    const auto& wayPoints = container.waypoints;
    for (size_t i = first; i < last; ++i) {
        WayPoint& a = *wayPoints[i];
        for (const auto& b : wayPoints) {
            if (b.get() == &a) continue;
            if (inSight(a.position, b->position))
                a.neighbours.push_back({b.get(), distance2D(a.position, b->position)});
        }
    }
}

// A run of waypoints of one container, linked by one thread.
struct LinkChunk {
    const Container* container;
    size_t first, last;
};

// One thread's sight query, on cache lines of its own: the threads write their lists all
// the time, and neighbours on a shared line would slow each other down.
struct alignas(64) LinkWorker {
    SegmentQuery query;
    std::exception_ptr error;
};

// Links the chunks on up to `workers` threads (the calling thread among them).
void linkOnThreads(const std::vector<LinkChunk>& chunks, size_t workers, const LinkProgress* progress) {
    std::vector<LinkWorker> state(workers);
    std::atomic<size_t> next{0};
    const auto work = [&](size_t k) {
        try {
            for (size_t i = next.fetch_add(1); i < chunks.size(); i = next.fetch_add(1)) {
                const LinkChunk& chunk = chunks[i];
                linkInSight(*chunk.container, chunk.first, chunk.last, [&](Vec2 from, Vec2 to) {
                    return sightClearWith(state[k].query, *chunk.container, from, to, 0.1f, nullptr);
                });
                // Only the calling thread reports: the callback may draw.
                if (k == 0 && progress)
                    (*progress)(static_cast<double>(i + 1) / static_cast<double>(chunks.size()));
            }
        } catch (...) {
            state[k].error = std::current_exception();
            next.store(chunks.size()); // the others stop at their next chunk
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (size_t k = 1; k < workers; ++k) {
        try {
            threads.emplace_back(work, k);
        } catch (const std::system_error&) {
            break; // fewer threads: the calling thread takes the chunks left over
        }
    }
    work(0);
    for (std::thread& t : threads)
        t.join();
    for (const LinkWorker& worker : state)
        if (worker.error) std::rethrow_exception(worker.error);
}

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
    // Asked once: the answer can take a read of the system's processor list.
    static const size_t cores = std::thread::hardware_concurrency();
    const size_t threads = std::min<size_t>(maxThreads ? maxThreads : cores, std::max<size_t>(cores, 1));
    // Traced walks show their cells: those tests stay in order on this thread.
    if (query.trace || pairs < kParallelPairs || threads < 2) {
        size_t linked = 0;
        for (Container* container : containers) {
            const size_t n = container->waypoints.size();
            for (size_t first = 0; first < n; first += kChunk) {
                const size_t last = std::min(first + kChunk, n);
                linkInSight(*container, first, last, [&](Vec2 from, Vec2 to) {
                    return sightClear(query, *container, from, to, 0.1f, nullptr);
                });
                linked += (last - first) * (n - 1);
                if (progress) (*progress)(static_cast<double>(linked) / static_cast<double>(pairs));
            }
        }
        return;
    }

    // Each waypoint's links are made by one thread, in list order, and the tests only read
    // the containers: the graph is the one the one-thread loop makes.
    std::vector<LinkChunk> chunks;
    Container* last = nullptr;
    for (Container* container : containers) {
        const size_t n = container->waypoints.size();
        if (n < 2) continue;
        for (size_t first = 0; first < n; first += kChunk)
            chunks.push_back({container, first, std::min(first + kChunk, n)});
        last = container;
    }
    linkOnThreads(chunks, std::min<size_t>({threads, 16, pairs / kPairsPerThread, chunks.size()}), progress);
    // The other threads may have taken the last chunks, or all of them.
    if (progress) (*progress)(1.0);
    // The caller's query ends as the last test of the one-thread loop leaves it.
    const size_t n = last->waypoints.size();
    sightClear(query, *last, last->waypoints[n - 1]->position, last->waypoints[n - 2]->position, 0.1f,
               nullptr);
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
