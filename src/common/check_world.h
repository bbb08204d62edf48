#pragma once

#include <string>
#include <vector>

namespace waygrid {

struct World;
struct Brush;

struct CheckWorldOptions {
    // Brushes whose points were edited after layout (the Brush Editor does not lay a brush
    // out again): their references may lie on the old outline, so only the reference
    // bookkeeping is checked for them, not that the references follow the current outline.
    const std::vector<const Brush*>* editedAfterLayout = nullptr;
};

// Every broken invariant of the world as one readable line naming the item (container,
// cell, brush, waypoint, unit, group by index) and what is wrong; empty when the world is
// sound. Covers unit registrations, cell references, brush outlines, part lines and their
// partners, container links, groups, waypoint links and cell lists, and the selection.
std::vector<std::string> checkWorld(const World& world);
std::vector<std::string> checkWorld(const World& world, const CheckWorldOptions& options);

} // namespace waygrid
