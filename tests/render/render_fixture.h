#pragma once

// A renderer drawing into a recording device, and readers of what reached the device.

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/d3dx_math.h"
#include "render/recording_device.h"
#include "render/renderer.h"

namespace waygrid::test {

struct RecordedFrame {
    RecordingDevice device;
    Renderer renderer;

    // A frame begun in `mode` with identity camera matrices; what beginFrame recorded is
    // dropped.
    explicit RecordedFrame(int32_t mode = kTriangleList) {
        renderer.device = &device;
        setPrimitiveMode(renderer, mode);
        beginFrame(renderer, matrixIdentity(), matrixIdentity());
        device.reset();
    }

    // Pretends the batch already holds this much: at least one primitive, one per three
    // (or two) indices.
    void preload(int32_t vertices, int32_t indices) {
        const int32_t per = renderer.frameMode == kLineList ? 2 : 3;
        if (indices < per) indices = per;
        renderer.vertexCount = vertices;
        renderer.indexCount = indices;
        renderer.pendingPrimitives = indices / per;
    }

    std::vector<const RecordingDevice::Record*> draws() const {
        return device.all(RecordingDevice::Call::DrawIndexed);
    }
};

// One drawn primitive resolved through its indices.
struct DrawnPrimitive {
    std::array<Vertex, 3> v; // lines use the first two
    int corners = 3;
};

// Every primitive of every recorded draw, in order.
inline std::vector<DrawnPrimitive> drawnPrimitives(const RecordingDevice& device) {
    std::vector<DrawnPrimitive> out;
    for (const RecordingDevice::Record* draw : device.all(RecordingDevice::Call::DrawIndexed)) {
        const int corners = draw->mode == kLineList ? 2 : 3;
        const Vertex* vertices = device.verticesOf(*draw);
        const uint16_t* indices = device.indicesOf(*draw);
        for (int p = 0; p < draw->primitiveCount; ++p) {
            DrawnPrimitive d;
            d.corners = corners;
            for (int k = 0; k < corners; ++k)
                d.v[k] = vertices[indices[p * corners + k]];
            out.push_back(d);
        }
    }
    return out;
}

inline Vec3 positionOf(const Vertex& v) { return {v.x, v.y, v.z}; }

inline bool near(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
           std::fabs(a.z - b.z) < tolerance;
}

// The line primitives of one colour, as pairs of end points.
inline std::vector<std::pair<Vec3, Vec3>> linesOf(const RecordingDevice& device, uint32_t colour) {
    std::vector<std::pair<Vec3, Vec3>> out;
    for (const auto& p : drawnPrimitives(device))
        if (p.corners == 2 && p.v[0].colour == colour)
            out.push_back({positionOf(p.v[0]), positionOf(p.v[1])});
    return out;
}

// Whether one of the lines joins a and b, in either direction.
inline bool hasLine(const std::vector<std::pair<Vec3, Vec3>>& lines, Vec3 a, Vec3 b,
                    float tolerance = 1e-4f) {
    for (const auto& l : lines)
        if ((near(l.first, a, tolerance) && near(l.second, b, tolerance)) ||
            (near(l.first, b, tolerance) && near(l.second, a, tolerance)))
            return true;
    return false;
}
inline Vec3 normalOf(const Vertex& v) { return {v.nx, v.ny, v.nz}; }

// The side a triangle shows its front to under counter-clockwise culling: a viewer on the
// side this vector points to sees the corners clockwise.
inline Vec3 frontOf(const DrawnPrimitive& t) {
    const Vec3 a = positionOf(t.v[0]), b = positionOf(t.v[1]), c = positionOf(t.v[2]);
    return cross(b - a, c - a);
}

} // namespace waygrid::test
