#pragma once

// Worlds and byte builders for the world-file tests, the random sessions' degenerate worlds
// and the fuzzer's seed corpus.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/world.h"
#include "navigation/waypoint_graph.h"
#include "support/queries.h"
#include "world/brush.h"
#include "world/container.h"
#include "world/shapes.h"
#include "world/waypoint.h"

namespace waygrid::files {

// Little-endian bytes written field by field.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& u32(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            data.push_back(static_cast<uint8_t>(v >> (8 * k)));
        return *this;
    }
    Bytes& u16(uint16_t v) {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& name(const char* text) {
        char field[32] = {};
        std::memcpy(field, text, strnlen(text, sizeof field));
        data.insert(data.end(), field, field + sizeof field);
        return *this;
    }
    // A container header after the name: position, width, height, cellSize, yaw, corners.
    Bytes& header(Vec3 position, uint16_t width, uint16_t height, float cellSize, float yaw = 0.0f,
                  float corner0 = 0.0f, float corner1 = 0.0f, float corner2 = 0.0f, float corner3 = 0.0f) {
        f32(position.x).f32(position.y).f32(position.z).u16(width).u16(height).f32(cellSize).f32(yaw);
        return f32(corner0).f32(corner1).f32(corner2).f32(corner3);
    }
    Bytes& plainBrush(const std::vector<Vec2>& points, uint32_t flags) {
        i32(0).i32(static_cast<int32_t>(points.size()));
        for (Vec2 p : points)
            f32(p.x).f32(p.z);
        return u32(flags);
    }
    Bytes& partLine(Vec2 a, Vec2 b, Vec2 c, Vec2 d, uint32_t flags, int32_t link) {
        i32(1).i32(4);
        for (Vec2 p : {a, b, c, d})
            f32(p.x).f32(p.z);
        return u32(flags).i32(link);
    }
    // A container's waypoint list: the count, then the points.
    Bytes& waypoints(const std::vector<Vec2>& points) {
        i32(static_cast<int32_t>(points.size()));
        for (Vec2 p : points)
            f32(p.x).f32(p.z);
        return *this;
    }
};

// The 88 bytes Save writes for the start-up world.
inline std::vector<uint8_t> startUpFileBytes() {
    Bytes b;
    b.i32(1).i32(1).name("").header({}, 32, 32, 2.0f).i32(0).i32(0);
    return b.data;
}

// Two 16 × 16 containers of 2.0 cells side by side whose part lines lead into each other
// (index 1 in the first, 0 in the second).
inline std::vector<uint8_t> twoLinkedContainersBytes() {
    Bytes b;
    b.i32(1).i32(2);
    b.name("west").header({-15.0f, 0.0f, 0.0f}, 16, 16, 2.0f).i32(1);
    b.partLine({15.0f, -10.0f}, {15.0f, 10.0f}, {15.1f, 10.0f}, {15.1f, -10.0f}, 0, 1).i32(0);
    b.name("east").header({15.0f, 0.0f, 0.0f}, 16, 16, 2.0f).i32(1);
    b.partLine({-15.0f, 10.0f}, {-15.0f, -10.0f}, {-15.1f, -10.0f}, {-15.1f, 10.0f}, 0, 0).i32(0);
    return b.data;
}

// A world with every kind of item a file holds: a named container (with bytes after the
// name's terminator) and an unnamed, turned, sloped one; walls, polygons of 3, 8 and 10
// points, part lines linked both ways and one unlinked, waypoints from BuildWayPoints and
// one put by hand, Boundary and cleared MakeWayPoints flags, and every brush laid out.
inline void buildFullWorld(World& world) {
    const float slope[4] = {1.0f, 2.0f, 0.5f, -1.0f};
    Container& yard = constructContainer(world, Vec3{0.0f, 0.0f, 0.0f}, 32, 32, 2.0f, 0.0f, nullptr);
    Container& hill = constructContainer(world, Vec3{36.0f, 1.5f, 0.0f}, 16, 20, 1.5f, 0.25f, slope);
    std::memcpy(yard.name, "Yard\0old", 8);

    Brush& wall = makePolygonBrush(yard, 4, nullptr);
    addPoint(wall, {-10.0f, 5.0f});
    addPoint(wall, {-2.0f, 5.0f});
    wall.operations->buildFromLine(wall);
    wall.flags |= kBrushBoundary;

    const Vec2 triangle[3] = {{4.0f, -8.0f}, {8.0f, -8.0f}, {6.0f, -4.0f}};
    makePolygonBrush(yard, 3, triangle).operations->buildEdgeLines(*yard.brushes.back());

    Vec2 octagon[8];
    Vec2 decagon[10];
    for (int k = 0; k < 8; ++k)
        octagon[k] = {-12.0f + 3.0f * std::cos(0.785398f * k), -12.0f + 3.0f * std::sin(0.785398f * k)};
    for (int k = 0; k < 10; ++k)
        decagon[k] = {12.0f + 2.5f * std::cos(0.628319f * k), 12.0f + 2.5f * std::sin(0.628319f * k)};
    Brush& eight = makePolygonBrush(yard, 8, octagon);
    eight.operations->buildEdgeLines(eight);
    eight.flags &= ~kBrushMakeWayPoints;
    Brush& ten = makePolygonBrush(yard, 10, decagon);
    ten.operations->buildEdgeLines(ten);
    ten.flags |= 0x80000000u; // a bit of no meaning is kept as it stands

    PartLine& gate = makePartLine(yard, nullptr);
    addPoint(gate, {28.0f, -6.0f});
    addPoint(gate, {28.0f, 6.0f});
    gate.operations->buildFromLine(gate);
    gate.flags |= kBrushBoundary;
    PartLine& loose = makePartLine(yard, nullptr);
    addPoint(loose, {-20.0f, -20.0f});
    addPoint(loose, {-16.0f, -20.0f});
    loose.operations->buildFromLine(loose);

    layoutAllBrushes(yard);
    layoutAllBrushes(hill);
    mergeInto(hill, yard); // a copy of the wall and a twin of the gate in the hill
    yard.brushes[1]->flags |= kBrushBoundary;
    buildWayPoints(world, test::segmentQuery(), yard);
    buildWayPoints(world, test::segmentQuery(), hill);
    makeWayPoint(yard, {0.5f, 0.5f});
    reconnectWayPoints(test::segmentQuery(), yard);
}

} // namespace waygrid::files
