#pragma once

#include <string>

namespace waygrid {

struct World;
struct Container;

// New: empties the world (units, containers, groups, selection, scratch lists).
void newWorld(World& world);
// Delete: removes the selected item according to World.mouseAction.
void deleteSelection(World& world);
// Destroys one container and removes it, and every reference to it, from the world.
void deleteContainer(World& world, Container& container);
// The Statistics text of the selected container, or of the whole world.
std::string statisticsText(const World& world);

} // namespace waygrid
