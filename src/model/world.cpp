/*
 * Changes the World's containers, brushes, units and waypoints while keeping its cross references
 * whole. Most functions wrap a lower-level one of the same name, adding what only the World knows:
 * the selection, the serial counter, the services and references from other containers. References
 * to an object are dropped before the call that removes it, while its address can still be
 * compared. Waypoint commands check the memory budget before they touch anything.
 */
#include "model/world.h"

#include <algorithm>
#include <string>

#include "common/memory_budget.h"

#include "navigation/waypoint_graph.h"
#include "units/move_entity.h"
#include "units/unit_ai.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid {

namespace {

// The services of a World nobody has given any: message boxes are dropped.
class SilentServices final : public Services {
public:
    // Every call answers at once: clocks stand at 0, and the file dialog and cursor report
    // nothing, so a World can run without a user interface.
    void messageBox(std::string_view, std::optional<std::string_view>) override {}
    uint32_t timeStampTicks() override { return 0; }
    uint32_t tickCount() override { return 0; }
    void sleepMs(uint32_t) override {}
    std::optional<std::string> fileDialog(FileDialog, const std::string&) override { return std::nullopt; }
    std::optional<std::pair<int, int>> cursorPosition() override { return std::nullopt; }
};

// Shared by all Worlds that have no services of their own; it holds no state, and Worlds point to
// it without owning it.
SilentServices silentServices;

// Drops every reference anything in the world holds to a part line that is going away.
void forgetPartLine(World& world, const PartLine* partLine) {
    // All containers are searched, since links, searches and partners in other containers can
    // refer to the line too.
    for (auto& container : world.containers) {
        std::erase_if(container->links, [&](const ContainerLink& l) { return l.via == partLine; });
        if (container->searchVia == partLine) container->searchVia = nullptr;
        for (auto& brush : container->brushes) {
            PartLine* other = asPartLine(brush.get());
            if (other && other->partner == partLine) other->partner = nullptr;
        }
    }
    for (auto& unit : world.moveEntities) {
        // Only units whose planned route still crosses the line are stopped; the others keep
        // walking.
        bool onRoute = false;
        for (size_t i = 0; i < unit->routePartLines.size(); ++i)
            if (unit->routePartLines[i] == partLine) onRoute = true;
        if (onRoute) {
            // The way it planned no longer exists: the unit stops and waits for an order.
            unit->routePartLines.clear();
            unit->path.clear();
            unit->headingValid = 0;
        }
    }
}

} // namespace

// Services are set from the start, so showMessage and the unit functions can use the pointer
// without testing it.
World::World() : services(&silentServices) {}

// Units go before containers so that their cells still exist while they unregister.
World::~World() {
    moveEntities.clear();
    containers.clear();
    groups.clear();
}

void showMessage(World& world, std::string_view text) { world.services->messageBox(text, std::nullopt); }

void showMessage(World& world, std::string_view text, std::string_view caption) {
    world.services->messageBox(text, caption);
}

int indexOfContainer(const World& world, const Container* container) {
    // A linear search by address. The result is a list position, valid until the list changes, and
    // -1 means that the container is not in this World.
    for (size_t i = 0; i < world.containers.size(); ++i)
        if (world.containers[i].get() == container) return static_cast<int>(i);
    return -1;
}

Container& constructContainer(World& world, Vec3 position, uint16_t width, uint16_t height, float cellSize,
                              float yaw, const float* cornerHeights) {
    return constructContainer(world.containers, position, width, height, cellSize, yaw, cornerHeights);
}

ContainerGroup& constructGroup(World& world, const char* path) { return constructGroup(world.groups, path); }

void removeContainer(World& world, ContainerGroup& group, Container& container) {
    if (!removeContainer(group, container)) showMessage(world, "我的神阿");
}

bool removeBrush(World& world, Container& container, Brush& brush, CellTrace* trace) {
    // Membership is checked by address first, so a brush of another container returns false with
    // nothing changed.
    const bool held = std::any_of(container.brushes.begin(), container.brushes.end(),
                                  [&](const std::unique_ptr<Brush>& b) { return b.get() == &brush; });
    if (!held) return false;
    // Must come before the removal, because the references are found by comparing them with the
    // line's address.
    if (const PartLine* partLine = asPartLine(&brush)) forgetPartLine(world, partLine);
    if (world.selectedItem.brush() == &brush) world.selectedItem = SelectedItem::none();
    return removeBrush(container, brush, trace);
}

MoveEntity& createMoveEntity(World& world, Vec2 position, float size, Container& container) {
    // The unit gets the counter's present value and the next one gets one more. Destroying a unit
    // does not turn the counter back, so serials are not handed out again.
    return createMoveEntity(world.moveEntities, world.serialCounter++, *world.services, position, size,
                            container);
}

void destroyMoveEntity(World& world, MoveEntity& unit) {
    // The selection is let go first; afterwards it would refer to a unit that no longer exists.
    if (world.selectedItem.unit() == &unit) world.selectedItem = SelectedItem::none();
    destroyMoveEntity(world.moveEntities, *world.services, unit);
}

namespace {

// Whether the links of `wayPoints` waypoints fit the memory budget; a message box says so
// when they do not.
bool graphFitsBudget(World& world, const char* command, size_t wayPoints) {
    const uint64_t needed = wayPointGraphBytes(wayPoints);
    // A need equal to the budget still fits. The estimate is made from the waypoint count alone,
    // before any link is built.
    if (needed <= memoryBudget()) return true;
    showMessage(world, std::string(command) + " would take " + byteSizeText(needed) +
                           " of memory for the links of " + std::to_string(wayPoints) +
                           " waypoints, more than the memory budget of " + byteSizeText(memoryBudget()) +
                           "; the waypoints stay as they are.");
    return false;
}

} // namespace

bool buildWayPoints(World& world, SegmentQuery& query, Container& container) {
    // The old waypoints do not count here; the size comes from what a build could make in this
    // container. On refusal, waypoints and selection stay as they were.
    if (!graphFitsBudget(world, "BuildWayPoints", wayPointsBuildCanMake(container))) return false;
    // Lets go of a selected waypoint only if it belongs to this container, whose waypoints are
    // about to be rebuilt.
    for (const auto& wayPoint : container.waypoints)
        if (world.selectedItem.wayPoint() == wayPoint.get()) world.selectedItem = SelectedItem::none();
    // The callback holds the World by reference and is passed by address, so both must outlive the
    // build call, as they do here.
    const LinkProgress progress = [&world](double fraction) {
        world.services->progress("BuildWayPoints", fraction);
    };
    buildWayPoints(query, container, &progress);
    world.services->progressDone();
    return true;
}

bool reconnectWayPoints(World& world, SegmentQuery& query, Container& container) {
    // Measured by the waypoints already present, since this command remakes links only; the
    // selection can therefore stay.
    if (!graphFitsBudget(world, "ReConnectWayPoints", container.waypoints.size())) return false;
    const LinkProgress progress = [&world](double fraction) {
        world.services->progress("ReConnectWayPoints", fraction);
    };
    reconnectWayPoints(query, container, &progress);
    // Ends the progress display that the callback fed, once linking has returned.
    world.services->progressDone();
    return true;
}

uint32_t runUnitAi(World& world, UnitAi& ai) {
    // Set again on every run, so the AI follows the World it is run for, even after another World
    // or a change of services.
    ai.services = world.services;
    return runUnitAi(ai, world.moveEntities);
}

} // namespace waygrid
