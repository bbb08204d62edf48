/*
 * Takes a snapshot of the selected unit and turns it into one line of text. The state is not
 * stored in the unit but derived from its path and heading each time. The snapshot holds plain
 * values and counts, so formatting it needs neither the world nor the unit.
 */
#include "editor/unit_inspector.h"

#include "editor/number_text.h"
#include "model/world.h"
#include "units/move_entity.h"

namespace waygrid {

UnitState unitState(const MoveEntity& unit) {
    // The path decides first: a unit with path points left is walking even if its heading is valid
    // too.
    if (!unit.path.empty()) return UnitState::Walking;
    return unit.headingValid ? UnitState::Nudged : UnitState::Idle;
}

const char* unitStateName(UnitState state) {
    switch (state) {
    case UnitState::Idle:
        return "idle";
    case UnitState::Walking:
        return "walking";
    case UnitState::Nudged:
        return "nudged";
    }
    return "idle";
}

std::optional<UnitInspection> inspectSelectedUnit(const World& world) {
    const MoveEntity* unit = world.selectedItem.unit();
    if (!unit) return std::nullopt;
    UnitInspection inspection;
    inspection.serial = unit->serial;
    inspection.container = indexOfContainer(world, unit->container);
    inspection.position = unit->position;
    inspection.heading = unit->heading;
    inspection.headingValid = unit->headingValid != 0;
    inspection.state = unitState(*unit);
    inspection.pathPoints = unit->path.size();
    inspection.routePartLines = unit->routePartLines.size();
    return inspection;
}

std::string inspectionText(const UnitInspection& i) {
    std::string text = "serial=" + std::to_string(i.serial) + " container=" + std::to_string(i.container) +
                       " pos=" + formatFixed(i.position.x) + "," + formatFixed(i.position.z) + " heading=";
    // An idle unit 7 in container 0 at (1.5, -2) without a route reads "serial=7 container=0
    // pos=1.500000,-2.000000 heading=none state=idle path=0 route=0".
    text += i.headingValid ? formatFixed(i.heading.x) + "," + formatFixed(i.heading.z) : std::string("none");
    text += std::string(" state=") + unitStateName(i.state) + " path=" + std::to_string(i.pathPoints) +
            " route=" + std::to_string(i.routePartLines);
    return text;
}

} // namespace waygrid
