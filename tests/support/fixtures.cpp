/*
 * Builds small worlds in code and counts the references their cells hold. The brush helpers share
 * one order: make the brush in its container, give it its points, build its edge lines, then lay
 * it into the cells. The linked pair is assembled from the container and part line helpers, and
 * the counters show what a layout left behind.
 */
#include "support/fixtures.h"

namespace waygrid::test {

std::vector<std::string> TestWorld::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : services.messages)
        texts.push_back(m.text);
    return texts;
}

Container& makeDefaultContainer(World& world) {
    return constructContainer(world, Vec3{0.0f, 0.0f, 0.0f}, 32, 32, 2.0f, 0.0f, nullptr);
}

Container& makeContainer(World& world, Vec3 position, uint16_t width, uint16_t height, float cellSize,
                         float yaw) {
    return constructContainer(world, position, width, height, cellSize, yaw, nullptr);
}

Brush& addWall(World& /*world*/, Container& container, Vec2 a, Vec2 b, bool layout) {
    Brush& wall = makePolygonBrush(container, 4, nullptr);
    addPoint(wall, a);
    addPoint(wall, b);
    // Both points must be in place by now, since the wall's shape is derived from them.
    wall.operations->buildFromLine(wall);
    if (layout) layoutBrush(container, wall);
    return wall;
}

PartLine& addPartLine(World& /*world*/, Container& container, Vec2 a, Vec2 b, bool layout) {
    PartLine& line = makePartLine(container, nullptr);
    addPoint(line, a);
    addPoint(line, b);
    line.operations->buildFromLine(line);
    if (layout) layoutBrush(container, line);
    return line;
}

Brush& addPolygon(World& /*world*/, Container& container, const std::vector<Vec2>& points) {
    Brush& brush = makePolygonBrush(container, static_cast<int>(points.size()), points.data());
    // The points are already the final outline, so only the edge lines are built, not a shape from
    // a line.
    brush.operations->buildEdgeLines(brush);
    layoutBrush(container, brush);
    return brush;
}

TwoContainers makeTwoLinkedContainers(World& world) {
    TwoContainers t;
    // Sixteen cells of 2.0 reach 16 either side of the centre: left covers world x −31 to 1, right
    // −1 to 31. Local x 15 in left is world −15 + 15 = 0.
    t.left = &makeContainer(world, Vec3{-15.0f, 0.0f, 0.0f}, 16, 16, 2.0f);
    t.right = &makeContainer(world, Vec3{15.0f, 0.0f, 0.0f}, 16, 16, 2.0f);
    t.leftLine = &addPartLine(world, *t.left, Vec2{15.0f, -10.0f}, Vec2{15.0f, 10.0f});
    t.rightLine = &makeTwin(*t.leftLine, *t.right);
    // addPartLine laid out only the left line; the twin needs its own call.
    layoutBrush(*t.right, *t.rightLine);
    return t;
}

// Compares by address and counts references, so a brush listed in five cells gives 5.
int countBrushRefs(const Container& container, const Brush* brush) {
    int n = 0;
    for (const Cell& cell : container.cells)
        for (const Brush* b : cell.brushRefs)
            if (b == brush) ++n;
    return n;
}

int countEntityRefs(const Container& container, const MoveEntity* unit) {
    int n = 0;
    for (const Cell& cell : container.cells)
        for (const MoveEntity* u : cell.entityRefs)
            if (u == unit) ++n;
    return n;
}

} // namespace waygrid::test
