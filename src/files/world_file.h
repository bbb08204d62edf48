#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "world/brush.h"

namespace waygrid {

struct World;

// Open (replace = true) and OpenGroup (replace = false) of the file at `path`. A file that
// cannot be read or is malformed is refused with a message box naming the file and what is
// wrong; the world then stays as it was. True when the file was loaded. OpenGroup's walks
// (brush layout, waypoint links) append their cells to `trace` when one is given.
bool readWorld(World& world, const std::string& path, bool replace, CellTrace* trace = nullptr);
// Save: writes the whole world to `path` (through a temporary file renamed over it).
bool writeWorld(World& world, const std::string& path);

// What a check of a world file's bytes found, without touching any world.
struct WorldFileCheck {
    bool ok = false;
    std::string problem; // when refused: what is wrong, e.g. "container 2, brush 0: the kind is 7"
    size_t offset = 0;   // when refused: the byte offset of the field that is wrong
    int32_t version = 0;
    int containers = 0;
    int brushes = 0;   // brushes that would load (dropped ones not counted)
    int waypoints = 0; // waypoints that would load
    int64_t cells = 0; // cells of all containers together
    // When ok: at most the memory loading takes (cells, brushes and their cell references,
    // waypoints and their links), for comparing with memoryBudget().
    uint64_t memoryNeeded = 0;
    // Items that would be dropped while the rest loads, e.g. "container 0, waypoint 3: it
    // lies off the grid".
    std::vector<std::string> dropped;
};

// Reads the whole file at `path` into `bytes`. Refuses, with the reason, anything that is
// not a regular file (or a link to one) and a file larger than the memory budget.
bool readWorldFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason);

// Reads on `maxThreads` threads, as readWorldBytes does (1: in turn; 0: as many as pay off);
// the check is the same whatever the count.
WorldFileCheck checkWorldBytes(std::span<const uint8_t> bytes, size_t maxThreads = 1);

// The most cells the outline walk of a brush with these (finite) points can enter on a
// grid of cells of `cellSize`: along each edge, one per column and row boundary crossed
// and the cells at both ends. The memory need of Open counts cell references by it.
double outlineCellBound(std::span<const Vec2> points, float cellSize);

// readWorld on bytes already in memory; `path` names the file in messages and, for
// OpenGroup, names the group. `maxThreads` threads read and build it (0: every core the
// machine reports, up to 16 and as many as the file's size pays for; 1: one container
// after the other on the calling thread, the plain reading and build); the world, the
// messages and a refusal are the same whatever the count.
bool readWorldBytes(World& world, std::span<const uint8_t> bytes, bool replace, const std::string& path,
                    CellTrace* trace = nullptr, size_t maxThreads = 0);

// The bytes Save writes for the world.
std::vector<uint8_t> worldBytes(const World& world);

} // namespace waygrid
