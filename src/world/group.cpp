#include "world/group.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/world.h"
#include "world/container.h"

namespace waygrid {

ContainerGroup& constructGroup(World& world, const char* path) {
    auto owned = std::make_unique<ContainerGroup>();
    ContainerGroup& group = *owned;
    // Copies up to the terminator and pads with zeros: a path of 32 or more characters
    // fills the name with no terminator.
    for (size_t i = 0; path && i < sizeof group.name && path[i] != '\0'; ++i)
        group.name[i] = path[i];
    world.groups.push_back(std::move(owned));
    return group;
}

void removeContainer(World& world, ContainerGroup& group, Container& container) {
    auto it = std::find(group.containers.begin(), group.containers.end(), &container);
    if (it == group.containers.end()) {
        showMessage(world, "我的神阿");
        return;
    }
    group.containers.erase(it);
}

void addContainer(ContainerGroup& group, Container& container) { group.containers.push_back(&container); }

void translateGroup(ContainerGroup& group, Vec3 offset) {
    for (Container* c : group.containers)
        c->position = c->position + offset;
    group.origin = group.origin + offset;
}

void rotateGroup(ContainerGroup& group, float angle) {
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    const float px = group.origin.x;
    const float pz = group.origin.z;
    for (Container* c : group.containers) {
        c->yaw += angle;
        const float dx = c->position.x - px;
        const float dz = c->position.z - pz;
        c->position.x = dx * cs + dz * sn + px;
        c->position.z = -dx * sn + dz * cs + pz;
    }
}

void markAll(ContainerGroup& group) {
    for (Container* c : group.containers)
        c->flags |= kContainerSelected;
}

void unmarkAll(ContainerGroup& group) {
    for (Container* c : group.containers)
        c->flags &= ~kContainerSelected;
}

} // namespace waygrid
