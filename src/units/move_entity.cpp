#include "units/move_entity.h"

#include <algorithm>
#include <cassert>
#include <memory>

#include "common/world.h"
#include "world/container.h"

namespace waygrid {

namespace {

// The cell's reference to the unit, appended unless it already has one.
void addEntityRef(World& world, Cell& cell, MoveEntity& unit) {
    if (cell.entityRefs.find(&unit) >= 0) {
        showMessage(world, "重复了，我没加");
        return;
    }
    cell.entityRefs.push_back(&unit);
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
    }
    --unit.registeredCount;
    unit.registeredCells[unit.registeredCount] = nullptr;
    unit.registeredCounts[unit.registeredCount] = 0;
}

} // namespace

MoveEntity& createMoveEntity(World& world, Vec2 position, float size, Container& container) {
    auto owned = std::make_unique<MoveEntity>();
    MoveEntity& unit = *owned;
    unit.flags = 0;
    unit.headingValid = 0;
    unit.serial = world.serialCounter++;
    unit.speed = 0.1f;
    unit.size = size;
    const SquareCells corners = cellsUnderSquare(container, position, size);
    for (int i = 0; i < 4; ++i)
        unit.cornerCells[i] = corners.cells[i];
    unit.container = &container;
    world.moveEntities.push_back(std::move(owned));
    for (Cell* cell : unit.cornerCells)
        registerInCell(world, unit, cell);
    unit.position = position;
    return unit;
}

void destroyMoveEntity(World& world, MoveEntity& unit) {
    unregisterAllCells(world, unit);
    if (world.selectedItem.unit() == &unit) world.selectedItem = SelectedItem::none();
    auto it = std::find_if(world.moveEntities.begin(), world.moveEntities.end(),
                           [&](const std::unique_ptr<MoveEntity>& u) { return u.get() == &unit; });
    if (it != world.moveEntities.end()) world.moveEntities.erase(it);
}

void registerInCell(World& world, MoveEntity& unit, Cell* cell) {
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
    ++unit.registeredCount;
    addEntityRef(world, *cell, unit);
}

void unregisterFromCell(World& world, MoveEntity& unit, Cell* cell) {
    if (!cell) return;
    const int i = findRegistered(unit, cell);
    if (i < 0) {
        showMessage(world, "没有引用咋删");
        return;
    }
    if (--unit.registeredCounts[i] > 0) return;
    cell->entityRefs.eraseFirst(&unit);
    dropRegistered(unit, i);
}

void unregisterAllCells(World& world, MoveEntity& unit) {
    for (Cell*& cell : unit.cornerCells) {
        unregisterFromCell(world, unit, cell);
        cell = nullptr;
    }
    // Slots and registrations disagree only after a broken invariant; no cell may keep a
    // reference to the unit either way.
    while (unit.registeredCount > 0) {
        unit.registeredCells[0]->entityRefs.eraseFirst(&unit);
        dropRegistered(unit, 0);
    }
}

} // namespace waygrid
