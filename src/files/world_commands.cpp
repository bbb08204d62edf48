/*
 * Carries out the commands that clear the world, delete a container or the selected item, and
 * describe the world in figures. The objects refer to each other by plain pointers, so the
 * deletions follow an order: references are cleared and units leave their cells before the owner
 * frees the object. Deleting a container is the widest case, since selections, groups, units and
 * neighbouring containers may all point at it or at its part lines. The work for the selected item
 * starts in deleteSelection, which checks that the item is really held before removing it.
 */
#include "files/world_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "model/world.h"
#include "units/move_entity.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// A null part line belongs to no container, so callers can pass optional pointers directly.
bool ownedBy(const PartLine* partLine, const Container* container) {
    return partLine && partLine->ownContainer == container;
}

// A unit whose order names something that is going away stops where it stands.
void stopUnit(MoveEntity& unit) {
    // With path and heading both gone, unitState reports the unit as idle. Its position and its
    // container stay as they were.
    unit.routePartLines.clear();
    unit.path.clear();
    unit.headingValid = 0;
    unit.goalContainer = nullptr;
}

// Whether the unit's route crosses a part line of the container or one leading into it.
bool routeTouches(const MoveEntity& unit, const Container* container) {
    for (size_t i = 0; i < unit.routePartLines.size(); ++i) {
        const PartLine* p = unit.routePartLines[i];
        // Both sides count: a part line owned by a neighbour survives the deletion, but it leads
        // into a container that does not.
        if (p && (p->ownContainer == container || p->otherContainer == container)) return true;
    }
    return false;
}

// Ownership is decided by comparing addresses with the container's own lists. A unit is not owned
// by the container, so the one it stands in decides.
bool selectedItemLivesIn(const SelectedItem& item, const Container& container) {
    if (Brush* brush = item.brush()) {
        for (const auto& b : container.brushes)
            if (b.get() == brush) return true;
    } else if (Road* road = item.road()) {
        for (const auto& r : container.roads)
            if (r.get() == road) return true;
    } else if (WayPoint* wayPoint = item.wayPoint()) {
        for (const auto& w : container.waypoints)
            if (w.get() == wayPoint) return true;
    } else if (MoveEntity* unit = item.unit()) {
        return unit->container == &container;
    }
    return false;
}

// Clears every reference the rest of the world holds to `container` and to what it owns,
// and destroys the units standing in it (while its cells still exist).
void forgetContainer(World& world, Container& container) {
    // This has to precede the erasing of units below, because for a selected unit the check reads
    // the unit's own container field.
    if (selectedItemLivesIn(world.selectedItem, container)) world.selectedItem = SelectedItem::none();
    if (world.selectedContainer == &container) world.selectedContainer = nullptr;

    // Two passes are needed: unregistering uses the unit and its container, and after the erase
    // the unit no longer exists.
    for (auto& unit : world.moveEntities)
        if (unit->container == &container) unregisterAllCells(*world.services, *unit);
    std::erase_if(world.moveEntities, [&](const auto& unit) { return unit->container == &container; });

    // The units left stand in other containers. Their routes hold pointers to part lines, which
    // would dangle once the container's brushes are freed.
    for (auto& unit : world.moveEntities)
        if (unit->goalContainer == &container || routeTouches(*unit, &container)) stopUnit(*unit);

    for (auto& other : world.containers) {
        if (!other || other.get() == &container) continue;
        for (auto& brush : other->brushes) {
            PartLine* partLine = asPartLine(brush.get());
            if (!partLine) continue;
            // The neighbour's part line stays as a brush and only loses its far side. The partner
            // is cleared separately, since it is a pointer to a part line and not to a container.
            if (partLine->otherContainer == &container) partLine->otherContainer = nullptr;
            if (ownedBy(partLine->partner, &container)) partLine->partner = nullptr;
        }
        // A link goes if it leads to the container or passes through one of its part lines; the
        // neighbour's other links stay.
        std::erase_if(other->links, [&](const ContainerLink& link) {
            return link.neighbour == &container || ownedBy(link.via, &container);
        });
        if (ownedBy(other->searchVia, &container)) other->searchVia = nullptr;
    }
}

} // namespace

void newWorld(World& world) {
    // The listener is told first, while the old world is still complete.
    if (world.newWorldListener) world.newWorldListener->worldCleared();
    // The selections are dropped before anything is freed, so they do not point at destroyed
    // objects during the clearing.
    world.selectedContainer = nullptr;
    world.selectedItem = SelectedItem::none();
    world.selectedGroup = nullptr;

    // Units go first, in list order, while their cells still exist; then all are freed at
    // once instead of being erased one by one from the front of the list.
    for (auto& unit : world.moveEntities)
        unregisterAllCells(*world.services, *unit);
    world.moveEntities.clear();

    // The containers are freed in list order while the list keeps its length, so the slots already
    // passed hold null until the clear.
    for (auto& container : world.containers)
        container.reset();
    world.containers.clear();
    world.groups.clear();
}

void deleteContainer(World& world, Container& container) {
    // Holds the container alive after it has left the list. The steps below still read its brushes
    // and waypoints and compare its address, so it may be freed only at the end.
    std::unique_ptr<Container> owned;
    int index = indexOfContainer(world, &container);
    if (index < 0) {
        // The function goes on after the message: groups, selections, units and neighbours forget
        // the container even if the world does not list it.
        showMessage(world, "我地神阿");
    } else {
        owned = std::move(world.containers[static_cast<size_t>(index)]);
        world.containers.erase(world.containers.begin() + index);
    }

    for (auto& group : world.groups)
        removeContainer(world, *group, container);

    forgetContainer(world, container);
    // A container the world does not hold belongs to someone else: it is not freed here.
    owned.reset();
}

void deleteSelection(World& world, DeleteTarget target) {
    switch (target) {
    case DeleteTarget::ContainerOrGroup:
        if (world.selectedContainer) {
            // The reference is bound to the container itself, so it does not matter that
            // forgetContainer sets selectedContainer to null during the call.
            deleteContainer(world, *world.selectedContainer);
            world.selectedContainer = nullptr;
            // A selected container wins over a selected group, which is considered only when no
            // container is selected.
            if (world.listRefresh) world.listRefresh->refreshContainerList();
        } else if (world.selectedGroup) {
            ContainerGroup* group = world.selectedGroup;
            std::erase_if(world.groups, [&](const auto& g) { return g.get() == group; });
            if (world.listRefresh) world.listRefresh->refreshGroupList();
            world.selectedGroup = nullptr;
        }
        break;
    case DeleteTarget::WayPoint: {
        Container* container = world.selectedContainer;
        WayPoint* wayPoint = world.selectedItem.wayPoint();
        // The selection is cleared only if the waypoint was really removed; otherwise it stays
        // selected.
        if (container && wayPoint && removeWayPoint(*container, *wayPoint))
            world.selectedItem = SelectedItem::none();
        break;
    }
    case DeleteTarget::Brush: {
        Container* container = world.selectedContainer;
        Brush* brush = world.selectedItem.brush();
        if (!container || !brush) break;
        // The selected brush may lie in a container other than the selected one. In that case
        // nothing is removed and the selection stays.
        bool held = std::any_of(container->brushes.begin(), container->brushes.end(),
                                [&](const auto& b) { return b.get() == brush; });
        if (!held) break;
        removeBrush(world, *container, *brush);
        world.selectedItem = SelectedItem::none();
        break;
    }
    case DeleteTarget::Unit: {
        MoveEntity* unit = world.selectedItem.unit();
        if (!unit) break;
        // The search compares addresses only, so the unit is not read before it is known to be in
        // the list.
        bool listed = std::any_of(world.moveEntities.begin(), world.moveEntities.end(),
                                  [&](const auto& u) { return u.get() == unit; });
        if (!listed) break;
        destroyMoveEntity(world, *unit);
        world.selectedItem = SelectedItem::none();
        break;
    }
    case DeleteTarget::Nothing:
        break;
    }
}

std::string statisticsText(const World& world) {
    char text[512];
    // A selected container gives its own figures, otherwise the totals of the world are shown.
    // NumPartLines is the number of links, not a count of the brushes that are part lines.
    if (const Container* c = world.selectedContainer) {
        std::snprintf(text, sizeof text,
                      "NumBrushes:%d\nNumPartLines:%d\nNumWayPoints:%d\nNumBrushRef:%d\nNumEntityRef:%d\n"
                      "NumBoundary:%d\n",
                      static_cast<int>(c->brushes.size()), static_cast<int>(c->links.size()),
                      static_cast<int>(c->waypoints.size()), sumBrushRefs(*c), sumEntityRefs(*c),
                      countBoundaryBrushes(*c));
    } else {
        // Boundary brushes are added up over the containers: two containers with 4 and 2 give 6.
        int boundary = 0;
        for (const auto& container : world.containers)
            boundary += countBoundaryBrushes(*container);
        std::snprintf(text, sizeof text, "NumContainers:%d\nNumMoveEntities:%d\nNumBoundary:%d\n",
                      static_cast<int>(world.containers.size()), static_cast<int>(world.moveEntities.size()),
                      boundary);
    }
    return text;
}

} // namespace waygrid
