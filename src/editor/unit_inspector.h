#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/vec.h"

namespace waygrid {

struct World;
struct MoveEntity;

// A unit's state as its fields tell it.
enum class UnitState : uint8_t { Idle, Walking, Nudged };
UnitState unitState(const MoveEntity& unit);
const char* unitStateName(UnitState state); // "idle", "walking", "nudged"

// What the inspector shows of the selected unit.
struct UnitInspection {
    int32_t serial = 0;
    int container = -1; // index in World.containers
    Vec2 position;      // in its container's frame
    Vec2 heading;
    bool headingValid = false;
    UnitState state = UnitState::Idle;
    size_t pathPoints = 0;
    size_t routePartLines = 0;
};

// The selected unit's figures, or none when the selection is not a unit.
std::optional<UnitInspection> inspectSelectedUnit(const World& world);
// "serial=S container=C pos=X,Z heading=X,Z state=S path=N route=N" ("valid" heading or not
// shown as heading=none).
std::string inspectionText(const UnitInspection& inspection);

} // namespace waygrid
