#include "units/move_entity.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include "common/record_pool.h"
#include "world/brush.h"
#include "world/container.h"

namespace waygrid {

namespace {

// Never destroyed: units held by objects of static storage may outlive any pool that were.
RecordPool& unitPool() {
    static RecordPool* const pool = new RecordPool(sizeof(MoveEntity));
    return *pool;
}

// The cell's reference to the unit, appended unless it already has one.
void addEntityRef(Services& services, Cell& cell, MoveEntity& unit) {
    if (cell.entityRefs.find(&unit) >= 0) {
        services.messageBox("重复了，我没加", std::nullopt);
        return;
    }
    cell.entityRefs.push_back(&unit, {unit.position, unit.size});
}

int findRegistered(const MoveEntity& unit, const Cell* cell) {
    for (int i = 0; i < unit.registeredCount; ++i)
        if (unit.registeredCells[i] == cell) return i;
    return -1;
}

void dropRegistered(MoveEntity& unit, int i) {
    for (int k = i; k + 1 < unit.registeredCount; ++k) {
        unit.registeredCells[k] = unit.registeredCells[k + 1];
        unit.registeredCounts[k] = unit.registeredCounts[k + 1];
        if (k < 3) unit.registeredSlots[k] = k + 1 < 3 ? unit.registeredSlots[k + 1] : kNoSlot;
    }
    --unit.registeredCount;
    unit.registeredCells[unit.registeredCount] = nullptr;
    unit.registeredCounts[unit.registeredCount] = 0;
    if (unit.registeredCount < 3) unit.registeredSlots[unit.registeredCount] = kNoSlot;
}

// The index of the unit in the list of its registered cell r, or -1 when the list lacks
// it. The hint is tried first, and the place before it (units taken out of the list ahead
// of it move it up one). References are only appended and taken out, so a unit never moves
// down a list: the places before those are searched next, from the hint toward the front
// (in a crowded cell many units ahead may have gone), and the places after the hint last.
// The hint is kept up to date.
int32_t indexInCell(MoveEntity& unit, int r) {
    const CompactPairList<MoveEntity*, UnitPlace>& refs = unit.registeredCells[r]->entityRefs;
    if (r >= 3) return refs.find(&unit);
    const uint32_t count = refs.size();
    const uint32_t hint = unit.registeredSlots[r];
    if (hint < count && refs[hint] == &unit) return static_cast<int32_t>(hint);
    if (hint - 1 < count && refs[hint - 1] == &unit) {
        unit.registeredSlots[r] = static_cast<uint8_t>(hint - 1);
        return static_cast<int32_t>(hint - 1);
    }
    // The places below the two tried, from the top (all of them for a hint past the list's
    // end), then those above the hint: a unit stands there only when its place was past
    // what a hint can name.
    int32_t i = -1;
    MoveEntity* const* items = refs.begin();
    const uint32_t below = hint - 1 < count ? hint - 1 : count;
    for (uint32_t k = below; k-- > 0;)
        if (items[k] == &unit) {
            i = static_cast<int32_t>(k);
            break;
        }
    for (uint32_t k = hint + 1; i < 0 && below < count && k < count; ++k)
        if (items[k] == &unit) i = static_cast<int32_t>(k);
    unit.registeredSlots[r] = i >= 0 && i < kNoSlot ? static_cast<uint8_t>(i) : kNoSlot;
    return i;
}

} // namespace

void* MoveEntity::operator new([[maybe_unused]] size_t bytes) {
    assert(bytes == sizeof(MoveEntity));
    return unitPool().take();
}

void MoveEntity::operator delete(void* record) noexcept { unitPool().give(record); }

MoveEntity& createMoveEntity(std::vector<std::unique_ptr<MoveEntity>>& units, int32_t serial,
                             Services& services, Vec2 position, float size, Container& container) {
    auto owned = std::make_unique<MoveEntity>();
    MoveEntity& unit = *owned;
    unit.flags = 0;
    unit.headingValid = 0;
    unit.serial = serial;
    unit.speed = 0.1f;
    unit.size = size;
    const SquareCells corners = cellsUnderSquare(container, position, size);
    for (int i = 0; i < 4; ++i)
        unit.cornerCells[i] = corners.cells[i];
    unit.container = &container;
    unit.position = position;
    units.push_back(std::move(owned));
    for (Cell* cell : unit.cornerCells)
        registerInCell(services, unit, cell);
    return unit;
}

void destroyMoveEntity(std::vector<std::unique_ptr<MoveEntity>>& units, Services& services,
                       MoveEntity& unit) {
    unregisterAllCells(services, unit);
    auto it = std::find_if(units.begin(), units.end(),
                           [&](const std::unique_ptr<MoveEntity>& u) { return u.get() == &unit; });
    if (it != units.end()) units.erase(it);
}

void registerInCell(Services& services, MoveEntity& unit, Cell* cell) {
    if (!cell) return;
    const int i = findRegistered(unit, cell);
    if (i >= 0) {
        ++unit.registeredCounts[i];
        return;
    }
    // Four corner slots name at most four distinct cells.
    assert(unit.registeredCount < 4);
    if (unit.registeredCount >= 4) return;
    unit.registeredCells[unit.registeredCount] = cell;
    unit.registeredCounts[unit.registeredCount] = 1;
    if (unit.registeredCount < 3) {
        // A reference added lands last in the list.
        const uint32_t at = cell->entityRefs.size();
        unit.registeredSlots[unit.registeredCount] = at < kNoSlot ? static_cast<uint8_t>(at) : kNoSlot;
    }
    ++unit.registeredCount;
    addEntityRef(services, *cell, unit);
}

void unregisterFromCell(Services& services, MoveEntity& unit, Cell* cell) {
    if (!cell) return;
    const int i = findRegistered(unit, cell);
    if (i < 0) {
        services.messageBox("没有引用咋删", std::nullopt);
        return;
    }
    if (--unit.registeredCounts[i] > 0) return;
    const int32_t at = indexInCell(unit, i);
    if (at >= 0) cell->entityRefs.eraseAt(static_cast<uint32_t>(at));
    dropRegistered(unit, i);
}

void unregisterAllCells(Services& services, MoveEntity& unit) {
    for (Cell*& cell : unit.cornerCells) {
        unregisterFromCell(services, unit, cell);
        cell = nullptr;
    }
    // Slots and registrations disagree only after a broken invariant; no cell may keep a
    // reference to the unit either way.
    while (unit.registeredCount > 0) {
        unit.registeredCells[0]->entityRefs.eraseFirst(&unit);
        dropRegistered(unit, 0);
    }
}

void placeUnit(MoveEntity& unit, Vec2 position) {
    unit.position = position;
    for (int k = 0; k < unit.registeredCount; ++k) {
        const int32_t i = indexInCell(unit, k);
        if (i >= 0)
            unit.registeredCells[k]->entityRefs.companion(static_cast<uint32_t>(i)).position = position;
    }
}

MoveEntity* entityNear(Cell& cell, Vec2 point, float margin) {
    for (MoveEntity* unit : cell.entityRefs)
        if (distance2D(point, unit->position) < margin + unit->size) return unit;
    return nullptr;
}

bool pointBlockedForUnit(Container&, const SquareCells& cells, Vec2 point, float margin) {
    return pointBlockedIn(cells, point, margin,
                          [&](Cell& cell) { return entityNear(cell, point, margin) != nullptr; });
}

} // namespace waygrid
