// Arbitrary bytes to the world-file reader. A refused file must leave the world as it was
// with one message; a loaded one must be consistent, agree with the byte check, and save
// to bytes that load again and save to the same bytes. The same bytes are also opened as
// a group beside an existing container.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/memory_budget.h"
#include "files/world_commands.h"
#include "files/world_file.h"
#include "model/check_world.h"
#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "platform/headless_services.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/group.h"
#include "world/shapes.h"
#include "world/waypoint.h"

using namespace waygrid;

namespace {

// Every input runs under this memory budget: a file that needs more is refused as it
// would be with any budget, so the large files reach the refusal instead of being skipped,
// and one that fits stays within the fuzzer's time and memory limits.
constexpr uint64_t kFuzzBudget = uint64_t{16} << 20;

// The test holds in every build, unlike assert, so conditions may contain calls that have to run,
// such as the threaded readWorldBytes below. The abort is what makes libFuzzer record the input as
// a crash.
void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "world_file_fuzzer: %s\n", what);
    std::abort();
}

// Compares by lookup alone, so callers can test a pointer with it before they follow that pointer.
// A negative index stands for a container outside the world.
bool holds(const World& world, const Container* container) { return indexOfContainer(world, container) >= 0; }

// Every reference of the world names something the world holds.
void requireConsistent(const World& world) {
    const std::vector<std::string> problems = checkWorld(world);
    // All problems are printed before the one require below aborts, so a single crash shows the
    // full list.
    for (const std::string& problem : problems)
        std::fprintf(stderr, "world_file_fuzzer: %s\n", problem.c_str());
    require(problems.empty(), "the invariant checker found problems");

    for (const auto& container : world.containers) {
        const Container& c = *container;
        for (const auto& brush : c.brushes) {
            const PartLine* partLine = asPartLine(brush.get());
            if (!partLine) continue;
            require(partLine->ownContainer == &c, "a part line names another own container");
            // A null far side is allowed here: a part line may lead nowhere, but then it may not
            // have a partner either, as the next test demands.
            require(!partLine->otherContainer || holds(world, partLine->otherContainer),
                    "a part line leads to a container the world does not hold");
            if (const PartLine* partner = partLine->partner) {
                // If a part line of container A leads to B, its partner has to be one of B's own
                // part lines. The far side is tested for null first, so a partner without one
                // fails as well.
                require(partLine->otherContainer && partner->ownContainer == partLine->otherContainer,
                        "a partner does not belong to the container on the far side");
            }
        }
        for (const ContainerLink& link : c.links) {
            require(holds(world, link.neighbour), "a link names a container the world does not hold");
            // A link from A to B has to run through a part line whose own container is A and whose
            // other container is B. The null test of via comes first because the rest follows it.
            require(link.via && link.via->ownContainer == &c && link.via->otherContainer == link.neighbour,
                    "a link runs through a part line that does not lead there");
        }
        // This total works together with the lookup below. Five waypoints that are each found in
        // their cell, with five entries in all, leave no room for a stray or doubled entry; a
        // waypoint listed twice would make six.
        size_t cellEntries = 0;
        for (const Cell& cell : c.cells) {
            cellEntries += cell.waypoints.size();
            for (const Brush* brush : cell.brushRefs) {
                // Only addresses are compared and nothing is read through the reference, so a
                // pointer to a brush that is gone is reported instead of followed.
                bool own = false;
                for (const auto& b : c.brushes)
                    own = own || b.get() == brush;
                require(own, "a cell refers to a brush of another container");
            }
        }
        require(cellEntries == c.waypoints.size(), "cells and waypoints disagree");
        for (const auto& wayPoint : c.waypoints) {
            const Cell* cell = cellAt(c, wayPoint->position);
            // A position that has no cell fails at the null test, before the cell is searched. The
            // search answers with an index, negative when the waypoint is absent.
            require(cell && cell->waypoints.find(wayPoint.get()) >= 0, "a waypoint is not in its cell");
            for (const WayPointLink& link : wayPoint->neighbours) {
                bool own = false;
                for (const auto& w : c.waypoints)
                    own = own || w.get() == link.neighbour;
                require(own, "a waypoint links to a waypoint of another container");
            }
        }
    }
}

// Counts from the container at index from to the last one; an index at or past the end gives 0,
// and 0 counts the whole world.
int countBrushes(const World& world, size_t from) {
    int n = 0;
    for (size_t i = from; i < world.containers.size(); ++i)
        n += static_cast<int>(world.containers[i]->brushes.size());
    return n;
}
int countWayPoints(const World& world, size_t from) {
    int n = 0;
    for (size_t i = from; i < world.containers.size(); ++i)
        n += static_cast<int>(world.containers[i]->waypoints.size());
    return n;
}

// Expects the memory budget to be set and check to be the result for these same bytes. It uses a
// world of its own with one plain container at index 0, so the file's containers have to land from
// index 1 on.
void openAsGroup(std::span<const uint8_t> bytes, const WorldFileCheck& check) {
    HeadlessServices services;
    World world;
    world.services = &services;
    constructContainer(world, Vec3{}, 32, 32, 2.0f, 0.0f, nullptr);
    // Taken after the container is made and before the read, so that a refusal can be compared
    // with it byte for byte.
    const std::vector<uint8_t> before = worldBytes(world);
    // The false adds the file to the world, where Open passes true and replaces it. The path is 46
    // characters long, which takes a long name through the loader.
    const bool loaded = readWorldBytes(world, bytes, false, "a/group/path/longer/than/thirty-two/bytes.aabb");
    // Well-formed bytes are not enough: a file whose check is ok but whose memory need exceeds the
    // budget has to be refused too.
    require(loaded == (check.ok && check.memoryNeeded <= memoryBudget()), "OpenGroup and the check disagree");
    if (!loaded) {
        require(worldBytes(world) == before && world.groups.empty(), "a refused OpenGroup changed the world");
        return;
    }
    require(world.groups.size() == 1 && world.selectedGroup == world.groups[0].get(), "no group selected");
    const ContainerGroup& group = *world.groups[0];
    require(group.containers.size() == static_cast<size_t>(check.containers), "the group misses containers");
    for (size_t i = 0; i < group.containers.size(); ++i) {
        // The shift by one skips the container that was there before: for a file of three, group
        // entries 0, 1 and 2 are world containers 1, 2 and 3.
        require(group.containers[i] == world.containers[i + 1].get(), "the group holds the wrong containers");
        // Container 0 is the only one outside the group, so comparing with it alone covers all
        // links that could leave the group.
        for (const ContainerLink& link : group.containers[i]->links)
            require(link.neighbour != world.containers[0].get(), "a group links outside itself");
    }
    requireConsistent(world);
}

// The world commands on whatever the file held: rebuild the first container's graph,
// merge it into the second, delete the last container, then empty the world.
void editLoadedWorld(World& world) {
    // Has to come before front(), which is undefined on an empty vector. A file with no containers
    // thus ends the edits here.
    if (world.containers.empty()) return;
    Container& first = *world.containers.front();
    SegmentQuery query;
    buildWayPoints(world, query, first);
    requireConsistent(world);
    // Merging needs a second container as its target. The reference to the first one is not used
    // again afterwards, as the commands that follow may remove containers.
    if (world.containers.size() > 1) {
        for (auto& brush : first.brushes)
            brush->flags |= kBrushBoundary;
        mergeInto(*world.containers[1], first);
        requireConsistent(world);
    }
    // The delete command works on the selection, so the container has to be selected first.
    world.selectedContainer = world.containers.back().get();
    deleteSelection(world, DeleteTarget::ContainerOrGroup);
    requireConsistent(world);
    newWorld(world);
    require(world.containers.empty() && world.groups.empty(), "New left something behind");
}

} // namespace

// libFuzzer calls this over and over in one process, so each call builds its worlds and services
// afresh. The byte check comes first because the later steps are measured against its result, and
// the edits come last because they empty the loaded world.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    // The budget outlives the call and is read again through memoryBudget() in openAsGroup, so it
    // has to be set before anything is checked or loaded.
    setMemoryBudget(kFuzzBudget);
    const WorldFileCheck check = checkWorldBytes(bytes);
    // A sound file that needs 20 MiB has ok set but does not fit the 16 MiB budget, so Open has to
    // refuse it.
    const bool fits = check.ok && check.memoryNeeded <= kFuzzBudget;
    // Read on three threads, the file checks as read in turn, field by field.
    const WorldFileCheck threaded = checkWorldBytes(bytes, 3);
    // Problem and offset are compared too: when a file has several faults, the threads have to
    // report the same one as the check in turn.
    require(threaded.ok == check.ok && threaded.problem == check.problem && threaded.offset == check.offset &&
                threaded.version == check.version && threaded.containers == check.containers &&
                threaded.brushes == check.brushes && threaded.waypoints == check.waypoints &&
                threaded.cells == check.cells && threaded.memoryNeeded == check.memoryNeeded &&
                threaded.dropped == check.dropped,
            "the check on three threads differs");

    HeadlessServices services;
    World world;
    world.services = &services;
    const bool loaded = readWorldBytes(world, bytes, true, "fuzz.aabb");
    require(loaded == fits, "Open and the check disagree");
    if (!loaded) {
        // The world was empty before the read, so unchanged means still empty.
        require(world.containers.empty() && services.messages.size() == 1,
                "a refused Open changed the world");
        return 0;
    }
    // Three dropped items still make one message, and a file that loses nothing loads silently.
    require(services.messages.size() == (check.dropped.empty() ? 0u : 1u),
            "dropped items are not one message");
    require(world.containers.size() == static_cast<size_t>(check.containers), "containers were lost");
    require(countBrushes(world, 0) == check.brushes, "brushes disagree with the check");
    require(countWayPoints(world, 0) == check.waypoints, "waypoints disagree with the check");
    requireConsistent(world);

    // Built on three threads, the world and its message are the ones built in turn.
    HeadlessServices threadedServices;
    World threadedWorld;
    threadedWorld.services = &threadedServices;
    require(readWorldBytes(threadedWorld, bytes, true, "fuzz.aabb", nullptr, 3),
            "Open on three threads fails");
    // At most one message exists at this point, as required above, so comparing the first text
    // compares them all. The sizes are compared before either list is indexed.
    require(threadedServices.messages.size() == services.messages.size() &&
                (services.messages.empty() || threadedServices.messages[0].text == services.messages[0].text),
            "Open on three threads shows other messages");
    require(worldBytes(threadedWorld) == worldBytes(world) &&
                statisticsText(threadedWorld) == statisticsText(world),
            "Open on three threads builds another world");
    requireConsistent(threadedWorld);

    const std::vector<uint8_t> saved = worldBytes(world);
    const WorldFileCheck savedCheck = checkWorldBytes(saved);
    // Whatever the first load dropped is already gone from the world, so its saved form must have
    // nothing left to drop.
    require(savedCheck.ok && savedCheck.dropped.empty(), "a saved world does not check out");

    HeadlessServices againServices;
    World again;
    again.services = &againServices;
    require(readWorldBytes(again, saved, true, "saved.aabb"), "a saved world does not load");
    require(againServices.messages.empty(), "a saved world loads with messages");
    // The comparison is with the first save and not with the fuzzer's input, which may hold items
    // that loading drops.
    require(worldBytes(again) == saved, "a saved world saves to other bytes");
    require(statisticsText(again) == statisticsText(world), "a saved world counts differently");

    openAsGroup(bytes, check);
    editLoadedWorld(world);
    return 0;
}
