#pragma once

#include <memory>
#include <vector>

#include "common/vec.h"

namespace waygrid {

struct Container;

// A named set of containers opened together with OpenGroup; refers to its containers
// without owning them. Exists only while the program runs.
struct ContainerGroup {
    Vec3 origin;
    std::vector<Container*> containers;
    char name[32] = {}; // first 32 bytes of the path; terminated only when shorter
};

// Appends a new group named by the first 32 bytes of `path` to `groups` (the World's list).
ContainerGroup& constructGroup(std::vector<std::unique_ptr<ContainerGroup>>& groups, const char* path);

// Removes the container from the group; false when the group does not hold it.
bool removeContainer(ContainerGroup& group, Container& container);
void addContainer(ContainerGroup& group, Container& container);
void translateGroup(ContainerGroup& group, Vec3 offset);
void rotateGroup(ContainerGroup& group, float angle);
void markAll(ContainerGroup& group);
void unmarkAll(ContainerGroup& group);

} // namespace waygrid
