#pragma once

#include <memory>
#include <span>

#include "common/ring_queue.h"
#include "common/vec.h"
#include "navigation/nav_query.h"

namespace waygrid {

struct Container;
struct PartLine;

// Finds the chain of part lines from `start` (at `startPoint`) to `goal` over the links of
// `containers` (the World's list) and leaves it in `route`, next first. True when there is
// one; `route` is then not empty.
bool findRoute(NavQuery& query, std::span<const std::unique_ptr<Container>> containers, Container& start,
               Vec2 startPoint, Container& goal, RingQueue<PartLine*>& route);

} // namespace waygrid
