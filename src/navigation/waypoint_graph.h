#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/vec.h"
#include "world/brush.h"

namespace waygrid {

struct Container;

// Told how far the linking has got, from 0 to 1, on the calling thread.
using LinkProgress = std::function<void(double fraction)>;

// Replaces the container's waypoints by those around its MakeWayPoints brushes and beside
// its part lines, then relinks them. The dropped waypoints are released (a selection of
// one of them is the caller's to clear).
void buildWayPoints(SegmentQuery& query, Container& container, const LinkProgress* progress = nullptr);
// Links every ordered pair of waypoints whose straight way is clear at radius 0.1. The
// query is left as the last pair's test leaves it; with a cell trace the pairs are tested
// in order on this thread.
void reconnectWayPoints(SegmentQuery& query, Container& container, const LinkProgress* progress = nullptr);
// reconnectWayPoints of each container in turn (as after Open), with the pairs of all of
// them shared among at most `maxThreads` threads (0: every core the machine reports, up to
// 16); the graph does not depend on the count.
void reconnectWayPoints(SegmentQuery& query, std::span<Container* const> containers,
                        const LinkProgress* progress = nullptr, size_t maxThreads = 0);
// Whether a container holding `containerPairs` of the `allPairs` ordered pairs linked on
// `threads` threads is best tested whole on one of them, with its cells and brushes in that
// thread's cache: its share leaves the others enough work meanwhile.
inline bool linkedOnOneThread(size_t containerPairs, size_t allPairs, size_t threads) {
    return containerPairs * 2 * threads <= allPairs;
}
// The linking of one container's waypoints (reconnectWayPoints of it alone), its sight
// tests shared by whichever threads join in: each takes a few waypoints' pairs at a time,
// and the thread that tests the last links the container from all the answers. On cache
// lines of its own: the threads count on it all the time.
struct alignas(64) SharedLink {
    Container* container = nullptr;
    std::vector<uint8_t> answers; // one per unordered pair, both directions
    size_t chunks = 0;
    std::atomic<size_t> next{0}; // the next chunk to take
    std::atomic<size_t> done{0}; // chunks tested
};
// Clears the container's links and readies `link` for them.
void startSharedLink(SharedLink& link, Container& container);
// Tests chunks of the link until none is left to take; the thread that tests the last also
// links the container and frees the answers. Returns the ordered pairs this call tested.
size_t joinSharedLink(SegmentQuery& query, SharedLink& link);
// The most memory the links of n waypoints of one container can take: every ordered pair
// may be in sight, and a link list grows to at most twice its length.
uint64_t wayPointGraphBytes(uint64_t wayPoints);
// The number of waypoints buildWayPoints can make in the container at most: one beside
// each part line and one at each corner of a MakeWayPoints brush.
size_t wayPointsBuildCanMake(const Container& container);

// Copies every Boundary brush of `source` into `destination` (part lines as twins). A
// brush whose copy would have an edge without direction in the destination's frame is not
// copied and keeps its Boundary flag.
void mergeInto(Container& destination, Container& source, CellTrace* trace = nullptr);

// Index of the first edge (point k to point k + 1, the last back to the first) whose line
// has no direction: a point is not finite, or the two ends are equal or too close for the
// line's normal. -1 when every edge has one.
int firstEdgeWithoutDirection(std::span<const Vec2> points);

} // namespace waygrid
