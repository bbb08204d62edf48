/*
 * Counts the warnings raised while units update and follows how each unit advances, gathering both
 * into a heat map by cell. runRecordedUnitAi puts a WarningTally in front of the World's services
 * for one frame, so that texts reach recordWarning and from there addHeat. Around the frame,
 * watchOrders must run first to start entries for new orders, then watchUnits counts frames and
 * heats the cells of stuck units. Entries and units share list positions, and the stored unit
 * pointer tells when a position has changed hands.
 */
#include "model/nav_record.h"

#include <algorithm>

#include "model/world.h"
#include "navigation/sight.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/container.h"

namespace waygrid {

// Spots are found through the (container, cell) key, so events anywhere in one cell add up in one
// spot placed at the cell's centre.
void addHeat(NavHeat& heat, const Container& container, Vec2 position, HeatKind kind) {
    const Cell* cell = cellAt(container, position);
    if (!cell) return;
    const int32_t index = cellIndex(container, cell);
    const auto key = std::make_pair(&container, index);
    auto found = heat.spotOf.find(key);
    if (found == heat.spotOf.end()) {
        HeatSpot spot;
        spot.container = &container;
        // Cells are numbered row by row. With width 10, cell size 2 and half extents of 10, index
        // 23 is column 3, row 2, centred at (-3, -5).
        const int32_t column = index % container.width;
        const int32_t row = index / container.width;
        spot.position = {(static_cast<float>(column) + 0.5f) * container.cellSize - container.halfExtentX,
                         (static_cast<float>(row) + 0.5f) * container.cellSize - container.halfExtentZ};
        // The map takes the size before the push, which is the index the new spot gets. Indices
        // stay valid when the vector grows, where pointers would not.
        found = heat.spotOf.emplace(key, heat.spots.size()).first;
        heat.spots.push_back(spot);
    }
    HeatSpot& spot = heat.spots[found->second];
    ++(kind == HeatKind::Stuck ? spot.stuck : spot.warnings);
    // Counts only grow between clears, so comparing the spot just raised is enough to keep the
    // maximum.
    heat.hottest = std::max(heat.hottest, spot.stuck + spot.warnings);
}

std::string_view warningKind(std::string_view text) {
    // The result is a view into the text, so it lives no longer than the text does. "Wall 7 hit"
    // gives "Wall"; a text that begins with a space gives an empty kind.
    const size_t end = text.find_first_of(" \n");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

void recordWarning(NavRecord& record, std::string_view text, const MoveEntity* unit) {
    const std::string_view kind = warningKind(text);
    // The binary search yields either the kind's entry or the place where inserting it keeps the
    // list sorted.
    auto at = std::lower_bound(record.warnings.begin(), record.warnings.end(), kind,
                               [](const WarningCount& w, std::string_view k) { return w.kind < k; });
    if (at == record.warnings.end() || at->kind != kind)
        at = record.warnings.insert(at, {std::string(kind), 0});
    ++at->count;
    if (unit && unit->container) addHeat(record.heat, *unit->container, unit->position, HeatKind::Warning);
}

int warningCount(const NavRecord& record, std::string_view kind) {
    for (const WarningCount& w : record.warnings)
        if (w.kind == kind) return w.count;
    return 0;
}

void clearRecord(NavRecord& record) {
    record.warnings.clear();
    // Spots, their index map and the maximum go together; a map left behind would point into an
    // empty list.
    record.heat = NavHeat{};
}

void WarningTally::messageBox(std::string_view text, std::optional<std::string_view> caption) {
    // Recorded before the box is shown, because the unit list can change while it is open and the
    // current unit might then be gone.
    recordWarning(record_, text, current);
    inner_.messageBox(text, caption);
}

void WarningTally::logMessage(std::string_view text) {
    recordWarning(record_, text, current);
    inner_.logMessage(text);
}

namespace {

float straightDistance(const MoveEntity& unit) {
    if (!unit.container || !unit.goalContainer) return 0.0f;
    // The two points lie in different containers' frames, so the position is carried into the
    // goal's frame before measuring.
    return planarDistance(carryPoint(*unit.container, *unit.goalContainer, unit.position), unit.goalPoint);
}

} // namespace

namespace {

// Starts the unit's entry over at its current order.
void startEntry(StuckWatch::Entry& e, const MoveEntity& unit) {
    e.unit = &unit;
    e.goal = unit.goalContainer;
    e.goalPoint = unit.goalPoint;
    e.startDistance = straightDistance(unit);
    e.framesSinceOrder = 0;
    e.sinceProgress = 0;
    e.walking = !unit.path.empty();
    // The distance reads the path's first point, so it may be taken only when the path is not
    // empty.
    if (e.walking) e.best = goalDistanceOf(unit);
}

} // namespace

void watchOrders(StuckWatch& watch, const World& world) {
    const size_t n = world.moveEntities.size();
    // Positions added here hold a null unit, which matches no real one, so their entries start
    // over below.
    watch.entries.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const MoveEntity& unit = *world.moveEntities[i];
        StuckWatch::Entry& e = watch.entries[i];
        // A unit that starts walking again was given an order, even to the goal it had.
        const bool sameGoal = e.goal == unit.goalContainer && e.goalPoint == unit.goalPoint;
        if (e.unit != &unit || !sameGoal || (!unit.path.empty() && !e.walking)) startEntry(e, unit);
    }
}

void watchUnits(StuckWatch& watch, const World& world, NavHeat& heat) {
    const size_t n = world.moveEntities.size();
    watch.entries.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const MoveEntity& unit = *world.moveEntities[i];
        StuckWatch::Entry& e = watch.entries[i];
        if (e.unit != &unit) startEntry(e, unit); // not seen before the frame
        ++e.framesSinceOrder;
        // Kept up to date for standing units too, since watchOrders recognises a repeated order by
        // the change from standing to walking.
        e.walking = !unit.path.empty();
        if (!e.walking) continue;
        if (cameNearer(e.best, unit)) {
            e.sinceProgress = 0;
        } else if (++e.sinceProgress == kStuckFrames && unit.container) {
            // The equality lets this run on the 200th frame without progress and not on the 201st;
            // only progress or a new order sets the count back.
            addHeat(heat, *unit.container, unit.position, HeatKind::Stuck);
        }
    }
}

std::optional<OrderProgress> orderProgressOf(const StuckWatch& watch, const World& world,
                                             const MoveEntity& unit) {
    for (size_t i = 0; i < watch.entries.size() && i < world.moveEntities.size(); ++i) {
        const StuckWatch::Entry& e = watch.entries[i];
        // The watch and the World must both have the unit at this position, otherwise the entry
        // belongs to an earlier list.
        if (e.unit != &unit || world.moveEntities[i].get() != &unit) continue;
        if (!e.goal || e.goal != unit.goalContainer) return std::nullopt;
        OrderProgress p;
        p.framesSinceOrder = e.framesSinceOrder;
        p.framesWithoutProgress = e.sinceProgress;
        p.walking = e.walking;
        const float left = straightDistance(unit);
        // A start distance of 8 with 6 left gives 0.25. A unit farther away than at its start
        // gives 0, and one ordered to where it stood gives 1.
        p.progress = e.startDistance > 0.0f ? std::clamp(1.0f - left / e.startDistance, 0.0f, 1.0f) : 1.0f;
        return p;
    }
    return std::nullopt;
}

uint32_t runRecordedUnitAi(World& world, UnitAi& ai, NavRecord& record) {
    WarningTally tally(*world.services, record);
    ai.services = &tally;
    const uint32_t start = tally.timeStampTicks();
    // By index, as runUnitAi: a message box shown during an update must not leave an
    // iterator dangling.
    for (size_t i = 0; i < world.moveEntities.size(); ++i) {
        tally.current = world.moveEntities[i].get();
        prefetchUpdates(world.moveEntities, i);
        updateUnit(ai, *world.moveEntities[i]);
    }
    // Unsigned subtraction keeps the difference right when the counter wraps once between the two
    // readings.
    const uint32_t ticks = tally.timeStampTicks() - start;
    // The tally dies with this call, so the AI must not keep pointing at it.
    ai.services = world.services;
    return ticks;
}

} // namespace waygrid
