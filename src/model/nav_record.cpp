#include "model/nav_record.h"

#include <algorithm>

#include "model/world.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/container.h"

namespace waygrid {

void addHeat(NavHeat& heat, const Container& container, Vec2 position, HeatKind kind) {
    const Cell* cell = cellAt(container, position);
    if (!cell) return;
    const int32_t index = cellIndex(container, cell);
    const auto key = std::make_pair(&container, index);
    auto found = heat.spotOf.find(key);
    if (found == heat.spotOf.end()) {
        HeatSpot spot;
        spot.container = &container;
        const int32_t column = index % container.width;
        const int32_t row = index / container.width;
        spot.position = {(static_cast<float>(column) + 0.5f) * container.cellSize - container.halfExtentX,
                         (static_cast<float>(row) + 0.5f) * container.cellSize - container.halfExtentZ};
        found = heat.spotOf.emplace(key, heat.spots.size()).first;
        heat.spots.push_back(spot);
    }
    HeatSpot& spot = heat.spots[found->second];
    ++(kind == HeatKind::Stuck ? spot.stuck : spot.warnings);
    heat.hottest = std::max(heat.hottest, spot.stuck + spot.warnings);
}

std::string_view warningKind(std::string_view text) {
    const size_t end = text.find_first_of(" \n");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

void recordWarning(NavRecord& record, std::string_view text, const MoveEntity* unit) {
    const std::string_view kind = warningKind(text);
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
    record.heat = NavHeat{};
}

void WarningTally::messageBox(std::string_view text, std::optional<std::string_view> caption) {
    recordWarning(record_, text, current);
    inner_.messageBox(text, caption);
}

void WarningTally::logMessage(std::string_view text) {
    recordWarning(record_, text, current);
    inner_.logMessage(text);
}

uint32_t runRecordedUnitAi(World& world, UnitAi& ai, NavRecord& record) {
    WarningTally tally(*world.services, record);
    ai.services = &tally;
    const uint32_t start = tally.timeStampTicks();
    // By index, as runUnitAi: a message box shown during an update must not leave an
    // iterator dangling.
    for (size_t i = 0; i < world.moveEntities.size(); ++i) {
        tally.current = world.moveEntities[i].get();
        updateUnit(ai, *world.moveEntities[i]);
    }
    const uint32_t ticks = tally.timeStampTicks() - start;
    ai.services = world.services;
    return ticks;
}

} // namespace waygrid
