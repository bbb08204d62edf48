#include "world/group.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <memory>

#include "world/container.h"

namespace waygrid {

ContainerGroup& constructGroup(std::vector<std::unique_ptr<ContainerGroup>>& groups, const char* path) {
    auto owned = std::make_unique<ContainerGroup>();
    ContainerGroup& group = *owned;
    // Copies up to the terminator and pads with zeros: a path of 32 or more characters
    // fills the name with no terminator.
    for (size_t i = 0; path && i < sizeof group.name && path[i] != '\0'; ++i)
        group.name[i] = path[i];
    groups.push_back(std::move(owned));
    return group;
}

bool removeContainer(ContainerGroup& group, Container& container) {
    auto it = std::find(group.containers.begin(), group.containers.end(), &container);
    if (it == group.containers.end()) return false;
    group.containers.erase(it);
    return true;
}

void addContainer(ContainerGroup& group, Container& container) { group.containers.push_back(&container); }

// Both movements change nothing when they would carry a container (or the origin) beyond
// the float range, as a group far out that is moved or turned further could: a position
// that is not a number could never be moved back.
void translateGroup(ContainerGroup& group, Vec3 offset) {
    assert(isFinite(offset));
    if (!isFinite(group.origin + offset)) return;
    for (const Container* c : group.containers)
        if (!isFinite(c->position + offset)) return;
    for (Container* c : group.containers)
        c->position = c->position + offset;
    group.origin = group.origin + offset;
}

void rotateGroup(ContainerGroup& group, float angle) {
    assert(std::isfinite(angle));
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    const float px = group.origin.x;
    const float pz = group.origin.z;
    auto turned = [&](const Container& c) {
        const float dx = c.position.x - px;
        const float dz = c.position.z - pz;
        return Vec3{dx * cs + dz * sn + px, c.yaw + angle, -dx * sn + dz * cs + pz}; // x, yaw, z
    };
    for (const Container* c : group.containers)
        if (!isFinite(turned(*c))) return;
    for (Container* c : group.containers) {
        const Vec3 t = turned(*c);
        c->yaw = t.y;
        c->position.x = t.x;
        c->position.z = t.z;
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
