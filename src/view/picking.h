#pragma once

#include <optional>

#include "common/vec.h"

namespace waygrid {

struct Container;
struct Camera;

// A ray in world coordinates. The direction is not normalised: t counts in units of its
// length.
struct Ray {
    Vec3 origin;
    Vec3 direction;
};

// The ray from the camera through the client point (clientX, clientY) of the 800 × 600
// view; none outside it (the edges 800 and 600 themselves are inside).
std::optional<Ray> cursorRay(const Camera& camera, int clientX, int clientY);

// A ground point in a container's local frame and the ray parameter that reached it.
struct GroundHit {
    Vec2 point;
    float t = 0.0f;
};

// Intersects the ray with the plane of the container's upper surface triangle. With a snap
// fraction (the editor's Quad fraction while Use Rigid Coordinates is on) the point snaps
// towards the centre lines to multiples of cellSize / snapFraction; 0 leaves it unsnapped.
// A ray parallel to the ground gives a non-finite hit, returned as it is.
GroundHit pickGround(const Container& container, const Ray& ray, int snapFraction);

} // namespace waygrid
