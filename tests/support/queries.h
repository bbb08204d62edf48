#pragma once

// The query sets of the tests: one per test thread, reused from call to call as the
// program reuses its own. Each call hands it back without traces, so a trace a test sets
// lasts until its next call.

#include "model/world.h"
#include "navigation/nav_query.h"
#include "units/unit_ai.h"

namespace waygrid::test {

// The unit AI of the World's units, reporting through the World's services.
inline UnitAi& unitAi(World& world) {
    static thread_local UnitAi ai;
    ai.services = world.services;
    ai.warningsAsMessageBoxes = true;
    ai.nav.segment.trace = nullptr;
    ai.nav.legTrace = nullptr;
    return ai;
}

// The searches' and sight tests' queries.
inline NavQuery& navQuery() {
    static thread_local NavQuery query;
    query.segment.trace = nullptr;
    query.legTrace = nullptr;
    return query;
}

inline SegmentQuery& segmentQuery() { return navQuery().segment; }

} // namespace waygrid::test
