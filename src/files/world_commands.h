#pragma once

#include <string>

namespace waygrid {

struct World;
struct Container;

// New: empties the world (units, containers, groups, selection) after telling the World's
// listener, so that the state kept beside it starts over too.
void newWorld(World& world);

// What Delete removes: the editor's mouse action decides.
enum class DeleteTarget { Nothing, ContainerOrGroup, WayPoint, Brush, Unit };
// Delete: removes the selected container (or, with none, the selected group), or the
// selected waypoint, brush or unit.
void deleteSelection(World& world, DeleteTarget target);
// Destroys one container and removes it, and every reference to it, from the world.
void deleteContainer(World& world, Container& container);
// The Statistics text of the selected container, or of the whole world.
std::string statisticsText(const World& world);

} // namespace waygrid
