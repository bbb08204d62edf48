/*
 * Checks how a container is built, how points and squares map to its grid cells, how surface
 * height is read and how points move between container frames. Each test builds its own TestWorld,
 * so no state passes between tests. The default container, 32 by 32 cells of size 2 centred on its
 * local origin, serves the cases worked out by hand. Cells are compared as indices, row times
 * width plus column with -1 for no cell, or as pointers when two lookups on one container must
 * agree.
 */
#include "world/container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "common/random.h"

#include "support/fixtures.h"
#include "support/queries.h"

namespace waygrid {
namespace {

using test::makeDefaultContainer;
using test::TestWorld;

TEST(ConstructContainer, DefaultContainerFields) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    ASSERT_EQ(t.world.containers.size(), 1u);
    // The list stores pointers, so the returned reference is the very object the world holds, not
    // a copy.
    EXPECT_EQ(t.world.containers[0].get(), &c);
    EXPECT_EQ(c.extentX, 64.0f);
    EXPECT_EQ(c.extentZ, 64.0f);
    EXPECT_EQ(c.halfExtentX, 32.0f);
    EXPECT_EQ(c.halfExtentZ, 32.0f);
    EXPECT_EQ(c.cells.size(), 1024u);
    EXPECT_EQ(c.upperNormal, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(c.lowerNormal, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(c.flags, 0u);
    EXPECT_EQ(c.name[0], '\0');
    // A fresh cell starts with visited at 1, not 0. ASSERT stops at the first mismatch instead of
    // reporting up to 1024 of them.
    for (const Cell& cell : c.cells)
        ASSERT_EQ(cell.visited, 1);
    // New containers go to the end of the list.
    Container& second = test::makeContainer(t.world, {5.0f, 0.0f, 0.0f}, 4, 4, 1.0f);
    EXPECT_EQ(t.world.containers.back().get(), &second);
}

struct CellCase {
    Vec2 point;
    int expected; // cell index, -1 for none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CellCase.
void PrintTo(const CellCase& c, std::ostream* os) {
    *os << "point (" << c.point.x << ", " << c.point.z << ")";
}

class CellAtDefault : public testing::TestWithParam<CellCase> {};

TEST_P(CellAtDefault, FindsTheCellUnderThePoint) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    const Cell* cell = cellAt(c, GetParam().point);
    const int index = cell ? cellIndex(c, cell) : -1;
    EXPECT_EQ(index, GetParam().expected);
}

// Column is floor((x + 32) / 2), row is floor((z + 32) / 2). Point (1.999, 2.0) gives column 16
// and row 17, so index 17 * 32 + 16 = 560. A cell owns its left and down edges, which is why -32
// is inside and 32 is not.
INSTANTIATE_TEST_SUITE_P(Lookups, CellAtDefault,
                         testing::Values(CellCase{{-32.0f, -32.0f}, 0}, CellCase{{31.9f, 31.9f}, 1023},
                                         CellCase{{0.0f, 0.0f}, 528},
                                         CellCase{{-32.0f, 0.0f}, 16 * 32}, // Left edge: column 0
                                         CellCase{{32.0f, 0.0f}, -1},       // Right edge is outside
                                         CellCase{{0.0f, -32.0f}, 16},      // Down edge: row 0
                                         CellCase{{0.0f, 32.0f}, -1},       // Up edge is outside
                                         CellCase{{-32.001f, 0.0f}, -1}, CellCase{{std::nanf(""), 0.0f}, -1},
                                         CellCase{{0.0f, INFINITY}, -1},
                                         CellCase{{1.999f, 2.0f}, 17 * 32 + 16}),
                         [](const testing::TestParamInfo<CellCase>& info) {
                             // Test names must be unique and cannot hold a minus sign, so -1
                             // becomes Outside and the index separates cases with equal results,
                             // as in Case4Outside.
                             const int cell = info.param.expected;
                             return "Case" + std::to_string(info.index) +
                                    (cell < 0 ? std::string("Outside") : "Cell" + std::to_string(cell));
                         });

TEST(CellAt, QuotientRoundingUpToTheWidthIsNone) {
    TestWorld t;
    // 3 cells of 0.1: the extent rounds so that a point just inside may divide to 3.
    Container& c = test::makeContainer(t.world, {}, 3, 1, 0.1f);
    const float justInside = std::nextafter(c.halfExtentX, 0.0f);
    const Cell* cell = cellAt(c, {justInside, 0.0f});
    // Rounding decides between no cell and the last column, and both are accepted. Index 3 would
    // lie past the three cells.
    if (cell) {
        EXPECT_LT(cellIndex(c, cell), 3);
    }
}

struct SquareCase {
    // Also used as the test name, so it must be unique and made of letters, digits or underscores.
    const char* name;
    Vec2 centre;
    float r;
    int expected[4]; // UpLeft, UpRight, DownRight, DownLeft; -1 for none
    // Corners that hit a cell, counted with repeats: a square inside one cell gives 4, not 1.
    int count;
};

void PrintTo(const SquareCase& c, std::ostream* os) { *os << c.name; }

class CellsUnderSquareDefault : public testing::TestWithParam<SquareCase> {};

TEST_P(CellsUnderSquareDefault, GivesTheFourCornerCells) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    const SquareCase& k = GetParam();
    const SquareCells cells = cellsUnderSquare(c, k.centre, k.r);
    for (int i = 0; i < 4; ++i) {
        const int index = cells.cells[i] ? cellIndex(c, cells.cells[i]) : -1;
        EXPECT_EQ(index, k.expected[i]) << "corner " << i;
    }
    EXPECT_EQ(cells.count, k.count);
}

// Corners lie at centre plus or minus r, with up toward +z. Around (0, 0) they fall in rows and
// columns 15 and 16, giving 527, 528, 496 and 495. On the left edge the two left corners sit at x
// = -32.1 and miss, so cell 512 appears twice and the count is 2.
INSTANTIATE_TEST_SUITE_P(
    Squares, CellsUnderSquareDefault,
    testing::Values(SquareCase{"InsideOneCell", {1.0f, 1.0f}, 0.1f, {528, 528, 528, 528}, 4},
                    SquareCase{"ZeroRadius", {1.0f, 1.0f}, 0.0f, {528, 528, 528, 528}, 4},
                    SquareCase{"ZeroRadiusOutside", {40.0f, 1.0f}, 0.0f, {-1, -1, -1, -1}, 0},
                    SquareCase{"OnFourCellCorner", {0.0f, 0.0f}, 0.1f, {528 - 1, 528, 528 - 32, 528 - 33}, 4},
                    SquareCase{"OnLeftEdge", {-32.0f, 1.0f}, 0.1f, {-1, 16 * 32, 16 * 32, -1}, 2},
                    SquareCase{"OnDownLeftCorner", {-32.0f, -32.0f}, 0.1f, {-1, 0, -1, -1}, 1}),
    [](const testing::TestParamInfo<SquareCase>& info) { return std::string(info.param.name); });

// The four bounds taken together give the cells they give one at a time, on grids of many
// shapes, for squares inside, across and beyond the edges, on cell edges, of no size, and
// with values that are not numbers.
TEST(CellsUnderSquare, AgreesWithTheBoundByBoundForm) {
    struct Grid {
        uint16_t width, height;
        float cellSize;
    };
    // Sizes such as 0.1 and 0.7 have no exact float form, 1e-3 and 1e6 stretch the scale, and
    // 40000 columns exceed the 32767 that can be addressed.
    const Grid grids[] = {{32, 32, 2.0f}, {1, 1, 1.0f}, {7, 3, 0.3f},   {256, 256, 4.0f}, {40000, 2, 1.0f},
                          {5, 9, 1e-3f},  {3, 3, 1e6f}, {10, 10, 0.1f}, {13, 7, 0.7f},    {3, 11, 1.1f}};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Random random;
    // A fixed seed repeats the same cases on every run, so a reported case number can be
    // reproduced.
    random.seed(11);
    // The remainder runs from 0 to 10000, so this yields 0 to 1 inclusive.
    const auto fraction = [&] { return static_cast<float>(random.next() % 10001) * 0.0001f; };
    for (const Grid& g : grids) {
        TestWorld t;
        Container& c = test::makeContainer(t.world, {}, g.width, g.height, g.cellSize);
        ASSERT_TRUE(c.hasCells());
        int inside = 0;
        for (int i = 0; i < 4000; ++i) {
            // Coordinates over one and a half extents, every eighth on a cell edge.
            const auto coordinate = [&](float half) {
                const float v = (fraction() * 3.0f - 1.5f) * half;
                return i % 8 == 0 ? std::round(v / g.cellSize) * g.cellSize : v;
            };
            // Braces evaluate left to right, so x takes its random draw before z whatever the
            // compiler.
            Vec2 centre{coordinate(c.halfExtentX), coordinate(c.halfExtentZ)};
            // Every third radius reaches up to 3 cells; the others stay within 0.4 of a cell, so
            // the square is narrower than one cell.
            float r = fraction() * g.cellSize * (i % 3 == 0 ? 3.0f : 0.4f);
            // Remainders 1 to 8 each replace part of 80 cases per grid. The random draws are
            // already made, so these overrides do not shift the sequence.
            if (i % 50 == 1) r = 0.0f;
            if (i % 50 == 2) r = -r;
            if (i % 50 == 3) centre.x = nan;
            if (i % 50 == 4) centre.z = -inf;
            if (i % 50 == 5) r = inf;
            if (i % 50 == 6) r = nan;
            if (i % 50 == 7) {
                centre = {-c.halfExtentX, -c.halfExtentZ};
                r = 0.0f;
            }
            if (i % 50 == 8) {
                centre = {c.halfExtentX, 0.0f};
                r = 0.0f;
            }
            // The axis form is the reference. Both calls use the same container, so equal pointers
            // mean the same cell, and null must match null.
            const SquareCells expected = cellsUnderSquareByAxis(c, centre, r);
            const SquareCells actual = cellsUnderSquare(c, centre, r);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(actual.cells[k], expected.cells[k])
                    << g.width << " x " << g.height << ", case " << i;
            ASSERT_EQ(actual.count, expected.count) << g.width << " x " << g.height << ", case " << i;
            inside += expected.count == 4;
        }
        // Guards against a hollow pass: if nearly all squares missed the grid, the loop would
        // mostly compare null with null.
        EXPECT_GT(inside, 400) << g.width << " x " << g.height;
        // Points a few steps of the float below the far edges, where the quotient may round
        // up to the cell count.
        Vec2 below{c.extentX - c.halfExtentX, c.extentZ - c.halfExtentZ};
        for (int i = 0; i < 64; ++i) {
            // Stepping before the comparison leaves out the edge itself and tries the 64 floats
            // just below it.
            below = {std::nextafter(below.x, -inf), std::nextafter(below.z, -inf)};
            // On the 5 by 9 grid, floats near the edge at 0.0025 are about 2.3e-10 apart, so 1e-7
            // pushes a corner over it. On the 32 by 32 grid they are about 1.9e-6 apart and the
            // radius rounds away.
            for (const float r : {0.0f, 1e-7f}) {
                const SquareCells expected = cellsUnderSquareByAxis(c, below, r);
                const SquareCells actual = cellsUnderSquare(c, below, r);
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(actual.cells[k], expected.cells[k])
                        << g.width << " x " << g.height << ", edge " << i;
            }
        }
    }
}

TEST(ConstructContainer, NoCellsWhenAnAxisIsZero) {
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{0, 8}, {8, 0}, {0, 0}}) {
        TestWorld t;
        Container& c = test::makeContainer(t.world, {}, w, h, 2.0f);
        EXPECT_FALSE(c.hasCells());
        EXPECT_EQ(cellAt(c, {0.0f, 0.0f}), nullptr);
        EXPECT_EQ(cellsUnderSquare(c, {0.0f, 0.0f}, 0.1f).count, 0);
        EXPECT_EQ(sumBrushRefs(c), 0);
        EXPECT_EQ(sumEntityRefs(c), 0);
    }
}

TEST(ConstructContainer, TooManyCellsGivesAContainerWithoutCells) {
    TestWorld t;
    // About 4.29 billion cells. The container is still built with its extents set, and hasCells
    // tells that the grid is absent.
    Container& c = test::makeContainer(t.world, {}, 65535, 65535, 1.0f);
    EXPECT_FALSE(c.hasCells());
    EXPECT_EQ(c.extentX, 65535.0f);
    EXPECT_EQ(cellAt(c, {0.0f, 0.0f}), nullptr);
    EXPECT_EQ(cellsUnderSquare(c, {0.0f, 0.0f}, 1.0f).count, 0);
    EXPECT_EQ(sumBrushRefs(c), 0);
    // Queries over such a container find nothing and do not touch the missing cells.
    test::addWall(t.world, c, {0.0f, 0.0f}, {5.0f, 0.0f});
    // The segment crosses the wall at (2, 0), yet counts as clear.
    EXPECT_TRUE(segmentClear(test::segmentQuery(), c, {2.0f, -3.0f}, {2.0f, 3.0f}, 0.1f, nullptr));
    EXPECT_EQ(t.world.containers.size(), 1u);
}

TEST(ConstructContainer, AddressesNoMoreThan32767Columns) {
    TestWorld t;
    // 40000 × 1 cells are allocated, but columns beyond 32767 are not addressed.
    Container& c = test::makeContainer(t.world, {}, 40000, 1, 1.0f);
    ASSERT_TRUE(c.hasCells());
    // The half extent is 20000, so the two points are x = 12767.5 and 12768.5, in columns 32767
    // and 32768. Both are well inside the extent, so the null comes from the column limit and not
    // from the edge.
    EXPECT_NE(cellAt(c, {-c.halfExtentX + 32767.5f, 0.0f}), nullptr);
    EXPECT_EQ(cellAt(c, {-c.halfExtentX + 32768.5f, 0.0f}), nullptr);
}

TEST(HeightAt, FlatContainerIsZeroEverywhere) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    for (Vec2 p : {Vec2{-32.0f, -32.0f}, Vec2{0.0f, 0.0f}, Vec2{31.0f, -20.0f}, Vec2{-10.0f, 30.0f}})
        EXPECT_EQ(heightAt(c, p), 0.0f);
}

TEST(HeightAt, RaisedUpLeftCornerTiltsOnlyTheUpperTriangle) {
    TestWorld t;
    // The first entry is the UpLeft corner. The diagonal runs from DownLeft to UpRight, and where
    // z > x the height is (z - x) / 64: (-32, 0) gives 32 / 64 = 0.5, as does (-16, 16).
    const float heights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    Container& c = constructContainer(t.world, {}, 32, 32, 2.0f, 0.0f, heights);
    EXPECT_GT(c.upperNormal.y, 0.0f);
    EXPECT_NEAR(std::sqrt(dot(c.upperNormal, c.upperNormal)), 1.0f, 1e-6f);
    EXPECT_EQ(c.lowerNormal, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_NEAR(heightAt(c, {-32.0f, 32.0f}), 1.0f, 1e-5f);  // UpLeft
    EXPECT_NEAR(heightAt(c, {32.0f, 32.0f}), 0.0f, 1e-5f);   // UpRight
    EXPECT_NEAR(heightAt(c, {32.0f, -32.0f}), 0.0f, 1e-5f);  // DownRight
    EXPECT_NEAR(heightAt(c, {-32.0f, -32.0f}), 0.0f, 1e-5f); // DownLeft
    EXPECT_NEAR(heightAt(c, {-32.0f, 0.0f}), 0.5f, 1e-5f);   // Left edge, upper triangle
    EXPECT_EQ(heightAt(c, {10.0f, -10.0f}), 0.0f);           // lower triangle
    EXPECT_EQ(heightAt(c, {0.0f, 0.0f}), 0.0f);              // on the diagonal: lower
    EXPECT_NEAR(heightAt(c, {-16.0f, 16.0f}), 0.5f, 1e-5f);  // middle of the upper triangle's far side
}

TEST(CountingQueries, CountBoundaryBrushesAndReferences) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Brush& a = test::addWall(t.world, c, {0.5f, 0.5f}, {1.0f, 0.5f});
    // Cells are 2 wide, so x from -10.5 to -7.5 touches columns 10, 11 and 12: three references.
    test::addWall(t.world, c, {-10.5f, 0.5f}, {-7.5f, 0.5f});
    a.flags |= kBrushBoundary;
    PartLine& p = test::addPartLine(t.world, c, {10.5f, 0.5f}, {11.0f, 0.5f});
    p.flags |= kBrushBoundary;
    // Part lines count along with walls.
    EXPECT_EQ(countBoundaryBrushes(c), 2);
    EXPECT_EQ(sumBrushRefs(c), 1 + 3 + 1);
    EXPECT_EQ(sumEntityRefs(c), 0);
}

TEST(Frames, LocalToWorldAndCarryPoint) {
    TestWorld t;
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    Container& a = test::makeContainer(t.world, {10.0f, 3.0f, 20.0f}, 4, 4, 1.0f, quarter);
    Container& b = test::makeContainer(t.world, {-5.0f, 0.0f, 0.0f}, 4, 4, 1.0f, -quarter);
    // Yaw π/2 turns local +x to world −z.
    const Vec3 w = localToWorld(a, {1.0f, 2.0f, 0.0f});
    // The yaw takes (1, 0) to (0, -1), so z is 20 - 1 = 19. Heights just add: 3 + 2 = 5.
    EXPECT_NEAR(w.x, 10.0f, 1e-5f);
    EXPECT_NEAR(w.y, 5.0f, 1e-6f);
    EXPECT_NEAR(w.z, 19.0f, 1e-5f);
    // (1, 0) of a is world (10, 19); seen from b at (−5, 0) with yaw −π/2 that is
    // offset (15, 19) turned back by +π/2.
    const Vec2 p = carryPoint(a, b, {1.0f, 0.0f});
    const Vec3 back = localToWorld(b, {p.x, 0.0f, p.z});
    EXPECT_NEAR(back.x, 10.0f, 1e-4f);
    EXPECT_NEAR(back.z, 19.0f, 1e-4f);
    // Turning by +π/2 takes (x, z) to (z, -x), so (15, 19) becomes (19, -15).
    EXPECT_NEAR(p.x, 19.0f, 1e-4f);
    EXPECT_NEAR(p.z, -15.0f, 1e-4f);
    // Carrying into the own frame changes nothing.
    const Vec2 same = carryPoint(a, a, {0.25f, -0.75f});
    EXPECT_NEAR(same.x, 0.25f, 1e-5f);
    EXPECT_NEAR(same.z, -0.75f, 1e-5f);
}

} // namespace
} // namespace waygrid
