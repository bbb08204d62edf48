#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace waygrid {

struct World;

// The whole model as bytes, with every reference between items written as list indices,
// so that restoring it rebuilds the same world at new addresses. Each container's own
// content (grid, cells' brush and waypoint lists, brushes, roads, links, waypoints) is a
// block of its own that images of unchanged containers share; what the simulation
// changes every frame (units, the cells' unit lists, the route search's marks) and the
// query marks are kept apart from it.
struct WorldImage {
    std::string head;      // serial counter, generator, container and group lists
    std::string selection; // selected container, group and item
    std::vector<std::shared_ptr<const std::string>> containers;
    std::string units; // units, the cells' unit lists, the containers' search state
    std::string marks; // query marks of cells and brushes (their value between queries)

    // Bytes this image holds, counting each shared container block by its share.
    size_t bytes() const;
};

// Writes the model of `world` into `image`. Container blocks equal to one of `previous`
// (the image taken last, or null) are shared with it instead of copied.
void captureWorld(const World& world, WorldImage& image, const WorldImage* previous = nullptr);

// Replaces the model of `world` (containers, groups, units, serial counter, generator,
// selection) by the one in `image`; the services and listeners stay. Refreshes both lists.
void restoreWorld(World& world, const WorldImage& image);

// Whether two images hold the same model apart from the selection and the query marks:
// what decides whether a command changed the world.
bool sameModel(const WorldImage& a, const WorldImage& b);

// Whether two images hold the same model, the selection and the marks included.
bool sameImage(const WorldImage& a, const WorldImage& b);

} // namespace waygrid
