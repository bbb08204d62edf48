/*
 * Exercises the ties between brushes and the grid cells of a container. Walks along a segment or
 * band give cell indices; laying out a brush walks its outline and enters it in the cells passed,
 * while the brush records those cells in refCells; removal has to take the references out again,
 * even after an edit. Segment and point queries work from the cells they gather, and marks on
 * cells and brushes keep a brush from being tested twice. The large layout test rebuilds the
 * expected references with its own loop over the walks and compares.
 */
#include "world/brush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "support/fixtures.h"
#include "support/queries.h"
#include "units/move_entity.h"

namespace waygrid {
namespace {

using test::addPartLine;
using test::addWall;
using test::countBrushRefs;
using test::makeDefaultContainer;
using test::TestWorld;

// Index of column i, row j in the default 32 × 32 container.
constexpr int32_t at(int i, int j) { return j * 32 + i; }

struct WalkCase {
    const char* name;
    Vec2 from, to;
    std::vector<int32_t> cells;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class CellWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(CellWalk, VisitsTheCellsInOrder) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    std::vector<int32_t> out;
    cellsAlongSegment(c, out, GetParam().from, GetParam().to);
    EXPECT_EQ(out, GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, CellWalk,
    testing::Values(
        WalkCase{"OneCell", {1.0f, 1.0f}, {1.5f, 1.5f}, {at(16, 16)}},
        WalkCase{"AlongARow", {0.5f, 0.5f}, {6.5f, 0.5f}, {at(16, 16), at(17, 16), at(18, 16), at(19, 16)}},
        WalkCase{"BackwardsAlongAColumn", {0.5f, 4.5f}, {0.5f, 0.5f}, {at(16, 18), at(16, 17), at(16, 16)}},
        // Through a cell corner: column first when the two steps have the same sign...
        WalkCase{"CornerSameSignsStepsColumnFirst",
                 {-31.0f, -31.0f},
                 {-29.0f, -29.0f},
                 {at(0, 0), at(1, 0), at(1, 1)}},
        // ...and row first when they have opposite signs.
        WalkCase{"CornerOppositeSignsStepsRowFirst",
                 {-29.0f, -31.0f},
                 {-31.0f, -29.0f},
                 {at(1, 0), at(1, 1), at(0, 1)}},
        // A shallow line passes below the corners (column steps), a steep one above
        // them (row steps).
        WalkCase{"Shallow", {0.5f, 0.5f}, {5.5f, 2.5f}, {at(16, 16), at(17, 16), at(18, 16), at(18, 17)}},
        WalkCase{"Steep", {0.5f, 0.5f}, {2.5f, 5.5f}, {at(16, 16), at(16, 17), at(16, 18), at(17, 18)}},
        // Cells outside the grid are walked through but not appended.
        WalkCase{"EntersFromOutside", {-36.5f, 0.5f}, {-29.0f, 0.5f}, {at(0, 16), at(1, 16)}},
        WalkCase{"WhollyOutside", {40.0f, 1.0f}, {50.0f, 9.0f}, {}}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(CellWalk, StepsWithoutDiagonalsAndTakesTheManhattanCount) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Random random;
    random.seed(3);
    // The values stay within ±31.95, just inside the grid's ±32, so both ends have a cell for
    // cellAt to find.
    auto coordinate = [&] { return static_cast<float>(random.next()) / 32768.0f * 63.9f - 31.95f; };
    for (int k = 0; k < 500; ++k) {
        const Vec2 from{coordinate(), coordinate()};
        const Vec2 to{coordinate(), coordinate()};
        std::vector<int32_t> out;
        cellsAlongSegment(c, out, from, to);
        const Cell* first = cellAt(c, from);
        const Cell* last = cellAt(c, to);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), cellIndex(c, first));
        EXPECT_EQ(out.back(), cellIndex(c, last));
        const int di = std::abs(out.back() % 32 - out.front() % 32);
        const int dj = std::abs(out.back() / 32 - out.front() / 32);
        // A walk without diagonals needs one step for each column and row between the ends, plus
        // the first cell: from (3, 4) to (6, 2) that is 3 + 2 + 1 = 6 cells.
        EXPECT_EQ(out.size(), static_cast<size_t>(di + dj + 1));
        for (size_t i = 1; i < out.size(); ++i) {
            const int step = std::abs(out[i] - out[i - 1]);
            ASSERT_TRUE(step == 1 || step == 32) << "diagonal step in walk " << k;
        }
    }
}

TEST(CellWalk, RecordsCellsOnlyInATraceItIsGiven) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    std::vector<int32_t> out;
    CellTrace trace;
    cellsAlongSegment(c, out, {0.5f, 0.5f}, {2.5f, 0.5f});
    EXPECT_TRUE(trace.empty());
    // cellsAlongSegment appends to `out`, so it is emptied before the second walk; otherwise it
    // would hold both walks and the trace only one.
    out.clear();
    cellsAlongSegment(c, out, {0.5f, 0.5f}, {2.5f, 0.5f}, &trace);
    EXPECT_EQ(trace, out);
}

TEST(CellsAlongBand, ZeroRadiusInOneCellGathersItTwice) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    std::vector<int32_t> out;
    // With radius 0 both edges are the same segment, and each is walked on its own without taking
    // out repeats. Users of the list have to allow for a cell appearing twice.
    cellsAlongBand(c, out, {0.5f, 0.5f}, {1.5f, 1.0f}, 0.0f);
    EXPECT_EQ(out, (std::vector<int32_t>{at(16, 16), at(16, 16)}));
}

TEST(CellsAlongBand, WalksBothEdges) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    std::vector<int32_t> out;
    // Along +z the right edge is at +x: p + (radius, 0) first, then p − (radius, 0).
    cellsAlongBand(c, out, {1.0f, 0.5f}, {1.0f, 2.5f}, 1.5f);
    // The right edge at x = 2.5 falls in column 17, the left one at x = −0.5 in column 15; z from
    // 0.5 to 2.5 covers rows 16 and 17.
    EXPECT_EQ(out, (std::vector<int32_t>{at(17, 16), at(17, 17), at(15, 16), at(15, 17)}));
}

TEST(LayoutBrush, EntersTheOutlineCellsOnce) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Brush& small = addWall(t.world, c, {0.0f, 0.0f}, {1.0f, 0.0f});
    EXPECT_TRUE(small.flags & kBrushLaidOut);
    // The wall is 0.1 thick on the left (up) of (0,0)→(1,0): points (0,0), (1,0), (1,0.1), (0,0.1).
    EXPECT_EQ(countBrushRefs(c, &small), 1);
    EXPECT_EQ(c.cells[at(16, 16)].brushRefs[0], &small);
    layoutBrush(c, small);
    EXPECT_EQ(countBrushRefs(c, &small), 1);

    Brush& across = addWall(t.world, c, {-3.0f, 1.0f}, {3.0f, 1.0f});
    EXPECT_EQ(countBrushRefs(c, &across), 4); // columns 14 … 17 of row 16
    // `small` was laid out first and keeps slot 0: references stand in the order of entry.
    EXPECT_EQ(c.cells[at(16, 16)].brushRefs[1], &across);
}

TEST(LayoutBrush, BrushWithoutEdgeLinesEntersNoCell) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Brush& b = makePolygonBrush(c, 4, nullptr);
    layoutBrush(c, b);
    EXPECT_EQ(sumBrushRefs(c), 0);
    // No edge rules a point out, so contains is true even for one off the grid.
    EXPECT_TRUE(b.contains({100.0f, -100.0f}, 0.0f));
}

// Laying out every brush of a container, against the plain rule applied brush by brush:
// walk the outline, and append the brush to each walked cell that does not hold it yet.
struct LayoutCase {
    const char* name;
    bool someLaidOutBefore; // a few brushes laid out, one of them edited since
    bool insertingARoad;    // the walks also go to a cell trace
    bool eachInTurn;        // layoutBrush of each brush instead of layoutAllBrushes
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutAll : public testing::TestWithParam<LayoutCase> {};

// Works out the expected references first, from the state before the layout, then runs the layout
// and compares. Both the order of brushes within a cell and the order of cells within refCells
// count.
TEST_P(LayoutAll, EntersWhatTheWalksGiveInBrushOrder) {
    const LayoutCase& param = GetParam();
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Random random;
    random.seed(11);
    auto coordinate = [&](float span) {
        return static_cast<float>(random.next()) / 32768.0f * span - span / 2;
    };
    // One brush in seven is a part line and one in ten may be long. The starting points range over
    // ±35, so some can lie beyond the grid's ±32.
    for (int k = 0; k < 300; ++k) {
        const Vec2 a{coordinate(70.0f), coordinate(70.0f)}; // some reach off the grid
        const float reach = k % 10 == 0 ? 40.0f : 4.0f;
        const Vec2 b = a + Vec2{coordinate(reach) + 0.05f, coordinate(reach)};
        if (k % 7 == 0)
            addPartLine(t.world, c, a, b, false);
        else
            addWall(t.world, c, a, b, false);
    }
    test::addPolygon(t.world, c, {{-5.0f, -5.0f}, {5.0f, -5.0f}, {6.0f, 4.0f}, {0.0f, 9.0f}, {-6.0f, 4.0f}});
    makePolygonBrush(c, 4, nullptr); // no edge lines: enters no cell

    auto indexOf = [&](const Brush* b) {
        for (size_t i = 0; i < c.brushes.size(); ++i)
            if (c.brushes[i].get() == b) return static_cast<int>(i);
        return -1;
    };
    if (param.someLaidOutBefore) {
        for (size_t i = 0; i < c.brushes.size(); i += 5)
            layoutBrush(c, *c.brushes[i]);
        // Brush 5 is one of those just laid out. Moving a point afterwards leaves its old cells in
        // place, so the next layout has to add the new cells behind them.
        Brush& edited = *c.brushes[5];
        edited.points[1] = edited.points[1] + Vec2{3.0f, 2.0f};
        edited.operations->buildEdgeLines(edited);
    }
    CellTrace trace;
    CellTrace* traced = param.insertingARoad ? &trace : nullptr;

    // Starts from what the cells and brushes already hold, which is nothing in the fresh case;
    // references made earlier must stay in front.
    std::vector<std::vector<int>> cells(c.cells.size());
    for (size_t cell = 0; cell < c.cells.size(); ++cell)
        for (const Brush* b : c.cells[cell].brushRefs)
            cells[cell].push_back(indexOf(b));
    std::vector<std::vector<int32_t>> refCells;
    for (const auto& b : c.brushes)
        refCells.emplace_back(b->refCells.begin(), b->refCells.end());
    std::vector<int32_t> debugCells;
    for (size_t i = 0; i < c.brushes.size(); ++i) {
        const Brush& b = *c.brushes[i];
        std::vector<int32_t> walked;
        // The remainder joins the last point back to the first. A brush with no edge lines skips
        // the loop, so a remainder by zero is not reached.
        for (int32_t e = 0; e < b.edgeLineCount; ++e)
            cellsAlongSegment(c, walked, b.points[static_cast<size_t>(e)],
                              b.points[static_cast<size_t>((e + 1) % b.edgeLineCount)]);
        // The trace takes the walks as they are, repeats included, and also those of brushes laid
        // out before; only the references below are filtered.
        if (param.insertingARoad) debugCells.insert(debugCells.end(), walked.begin(), walked.end());
        for (int32_t cell : walked) {
            std::vector<int>& refs = cells[static_cast<size_t>(cell)];
            if (std::find(refs.begin(), refs.end(), static_cast<int>(i)) != refs.end()) continue;
            refs.push_back(static_cast<int>(i));
            refCells[i].push_back(cell);
        }
    }
    if (param.eachInTurn) {
        for (auto& b : c.brushes)
            layoutBrush(c, *b, traced);
    } else {
        layoutAllBrushes(c, traced);
    }
    for (size_t cell = 0; cell < c.cells.size(); ++cell) {
        std::vector<int> held;
        for (const Brush* b : c.cells[cell].brushRefs)
            held.push_back(indexOf(b));
        ASSERT_EQ(held, cells[cell]) << "cell " << cell;
    }
    for (size_t i = 0; i < c.brushes.size(); ++i) {
        const SmallVector<int32_t, 4>& recorded = c.brushes[i]->refCells;
        EXPECT_EQ(std::vector<int32_t>(recorded.begin(), recorded.end()), refCells[i]) << "brush " << i;
        EXPECT_TRUE(c.brushes[i]->flags & kBrushLaidOut);
    }
    EXPECT_EQ(trace, debugCells);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutAll,
                         testing::Values(LayoutCase{"Fresh", false, false, false},
                                         LayoutCase{"SomeLaidOutBefore", true, false, false},
                                         LayoutCase{"WhileInsertingARoad", true, true, false},
                                         LayoutCase{"EachInTurn", false, false, true},
                                         LayoutCase{"EachInTurnSomeLaidOutBefore", true, true, true}),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RemoveBrush, LeavesNoReferenceAfterItsPointsWereEdited) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Brush& keep = addWall(t.world, c, {-5.0f, 1.0f}, {5.0f, 1.0f});
    Brush& wall = addWall(t.world, c, {-5.0f, 1.2f}, {5.0f, 1.2f});
    // Each wall runs through columns 13 to 18 of row 16, as x = ±5 gives 13.5 and 18.5. That makes
    // 6 references each, 12 in all, and 6 are left after the removal.
    const int before = sumBrushRefs(c);
    // The editor moves the points without laying the brush out again.
    wall.points[0] = {10.0f, 20.0f};
    wall.points[1] = {12.0f, 20.0f};
    wall.points[2] = {12.0f, 24.0f};
    wall.points[3] = {10.0f, 24.0f};
    // The new outline lies in columns 21 and 22, rows 26 to 28, away from the six cells that hold
    // the wall. Walking the moved points would miss those six, so removal has to go by the cells
    // recorded at layout.
    wall.operations->buildEdgeLines(wall);
    t.world.selectedItem = SelectedItem::of(&wall);
    ASSERT_TRUE(removeBrush(t.world, c, wall));
    EXPECT_EQ(countBrushRefs(c, &wall), 0);
    EXPECT_EQ(sumBrushRefs(c), before - 6);
    ASSERT_EQ(c.brushes.size(), 1u);
    EXPECT_EQ(c.brushes[0].get(), &keep);
    EXPECT_EQ(countBrushRefs(c, &keep), 6);
    EXPECT_TRUE(t.world.selectedItem.isNone());
}

TEST(RemoveBrush, BrushOfAnotherContainerIsLeftAlone) {
    TestWorld t;
    Container& a = makeDefaultContainer(t.world);
    Container& b = makeDefaultContainer(t.world);
    Brush& wall = addWall(t.world, b, {0.0f, 0.0f}, {1.0f, 0.0f});
    EXPECT_FALSE(removeBrush(t.world, a, wall));
    EXPECT_EQ(b.brushes.size(), 1u);
    EXPECT_EQ(countBrushRefs(b, &wall), 1);
}

TEST(RemoveBrush, PartLineLeavesNoLinksOrPartnersBehind) {
    TestWorld t;
    test::TwoContainers two = test::makeTwoLinkedContainers(t.world);
    ASSERT_EQ(two.left->links.size(), 1u);
    ASSERT_EQ(two.right->links.size(), 1u);
    ASSERT_TRUE(removeBrush(t.world, *two.right, *two.rightLine));
    EXPECT_TRUE(two.right->links.empty());
    // The two sides differ: the right container loses its link with the line, while the left one
    // keeps its own link and its line only has the partner pointer cleared, so that it does not
    // point at a deleted line.
    EXPECT_EQ(two.leftLine->partner, nullptr);
    EXPECT_EQ(two.left->links.size(), 1u);
}

// A wall across the z axis at z = 1, from x = −3 to 3, and a part line at z = −1.
struct SegmentWorld : TestWorld {
    // Members are initialised in this order, and the wall and the line are built into c, so c must
    // stay first.
    Container& c = makeDefaultContainer(world);
    Brush& wall = addWall(world, c, {-3.0f, 1.0f}, {3.0f, 1.0f});
    PartLine& line = addPartLine(world, c, {-3.0f, -1.0f}, {3.0f, -1.0f});
};

TEST(SegmentClear, WallBlocksAndPartLinesAreCollected) {
    SegmentWorld s;
    // Crosses the part line, then the wall.
    EXPECT_FALSE(segmentClear(test::segmentQuery(), s.c, {0.5f, -3.0f}, {0.5f, 3.0f}, 0.1f, nullptr));
    // `crossed` belongs to the query object and is filled even when the answer is false. The next
    // call writes it anew, so it must be read before that.
    EXPECT_EQ(test::segmentQuery().crossed, (std::vector<PartLine*>{&s.line}));
    // Crosses only the part line.
    EXPECT_TRUE(segmentClear(test::segmentQuery(), s.c, {0.5f, -3.0f}, {0.5f, 0.0f}, 0.1f, nullptr));
    EXPECT_EQ(test::segmentQuery().crossed, (std::vector<PartLine*>{&s.line}));
    // Naming a part line as the last argument makes crossing it a condition: further down, a
    // segment beside it is refused although no wall is in its way.
    EXPECT_TRUE(segmentClear(test::segmentQuery(), s.c, {0.5f, -3.0f}, {0.5f, 0.0f}, 0.1f, &s.line));
    // Beside both.
    EXPECT_TRUE(segmentClear(test::segmentQuery(), s.c, {5.0f, -3.0f}, {5.0f, 3.0f}, 0.1f, nullptr));
    EXPECT_TRUE(test::segmentQuery().crossed.empty());
    EXPECT_FALSE(segmentClear(test::segmentQuery(), s.c, {5.0f, -3.0f}, {5.0f, 3.0f}, 0.1f, &s.line));
    // Every cell is closed again after each query.
    for (const Cell& cell : s.c.cells)
        ASSERT_EQ(cell.visited, 1);
}

TEST(SegmentClear, RadiusWidensThroughTheFarPointOfAnEdge) {
    SegmentWorld s;
    // Passing 0.2 beyond the wall's end at x = 3: blocked with radius 0.3, clear with 0.1.
    EXPECT_FALSE(segmentClear(test::segmentQuery(), s.c, {3.2f, 0.0f}, {3.2f, 2.0f}, 0.3f, nullptr));
    // In both calls the band edges stay in column 17, where the wall's end lies, so the same brush
    // is tested and only the radius decides.
    EXPECT_TRUE(segmentClear(test::segmentQuery(), s.c, {3.2f, 0.0f}, {3.2f, 2.0f}, 0.1f, nullptr));
}

// A segment of no length crosses no edge: at z = 1.05 it lies inside the wall, which reaches from
// 1.0 to 1.1, and still counts as clear. A required part line is then not crossed either, hence
// false.
TEST(SegmentClear, CoincidentEndsCrossNothing) {
    SegmentWorld s;
    EXPECT_TRUE(segmentClear(test::segmentQuery(), s.c, {0.0f, 1.05f}, {0.0f, 1.05f}, 0.1f, nullptr));
    EXPECT_FALSE(segmentClear(test::segmentQuery(), s.c, {0.0f, -1.0f}, {0.0f, -1.0f}, 0.1f, &s.line));
}

TEST(SegmentClear, PartLineOverSeveralGatheredCellsIsTestedOnce) {
    SegmentWorld s;
    // A slanted segment whose band gathers several cells holding the part line.
    EXPECT_TRUE(segmentClear(test::segmentQuery(), s.c, {-2.5f, -2.0f}, {2.5f, 0.0f}, 1.0f, nullptr));
    // The line spans columns 14 to 17 of row 15. Without marks it would be listed once for each of
    // these cells that the band gathers.
    EXPECT_EQ(test::segmentQuery().crossed.size(), 1u);
}

TEST(SegmentClear, WallBetweenTheBandEdgesIsNotSeen) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    addWall(t.world, c, {-0.5f, 0.5f}, {0.5f, 0.5f}); // in columns 15 and 16
    // With radius 0 both band edges run along x = 0, in column 16, so the wall is met.
    EXPECT_FALSE(segmentClear(test::segmentQuery(), c, {0.0f, -6.0f}, {0.0f, 6.0f}, 0.0f, nullptr));
    // Band edges at x = ±3 lie in columns 14 and 17.
    EXPECT_TRUE(segmentClear(test::segmentQuery(), c, {0.0f, -6.0f}, {0.0f, 6.0f}, 3.0f, nullptr));
}

TEST(SegmentClear, BrushWithMoreThanEightPoints) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    std::vector<Vec2> circle;
    for (int i = 0; i < 24; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 24.0f;
        circle.push_back({4.0f * std::cos(a), 4.0f * std::sin(a)});
    }
    Brush& round = test::addPolygon(t.world, c, circle);
    EXPECT_EQ(round.pointCount, 24);
    EXPECT_EQ(round.edgeLineCount, 24);
    EXPECT_FALSE(segmentClear(test::segmentQuery(), c, {-10.0f, 0.3f}, {10.0f, 0.3f}, 0.1f, nullptr));
    EXPECT_FALSE(segmentClear(test::segmentQuery(), c, {0.3f, -10.0f}, {0.3f, 10.0f}, 0.1f, nullptr));
    EXPECT_TRUE(segmentClear(test::segmentQuery(), c, {-10.0f, 6.0f}, {10.0f, 6.0f}, 0.1f, nullptr));
    EXPECT_TRUE(round.contains({0.0f, 0.0f}, 0.0f));
    // (3.9, 3.9) lies within the square around the circle but about 5.5 from its centre, so a test
    // of the bounds alone would not refuse it.
    EXPECT_FALSE(round.contains({3.9f, 3.9f}, 0.0f));
    ASSERT_TRUE(removeBrush(t.world, c, round));
    EXPECT_EQ(sumBrushRefs(c), 0);
}

// Brushes as a damaged file may give them: every query stays within the grid and removal
// leaves no reference behind.
TEST(HostileBrushes, QueriesAndRemovalStaySafe) {
    const float inf = INFINITY;
    const float nan = std::nanf("");
    const std::vector<std::vector<Vec2>> shapes = {
        {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}},                           // coincident points
        {{0.0f, 0.0f}, {nan, 1.0f}, {2.0f, 2.0f}},                            // a NaN point
        {{-1e30f, 0.0f}, {1e30f, 0.5f}, {0.0f, 1e30f}},                       // far beyond the grid
        {{inf, 0.0f}, {0.0f, -inf}, {5.0f, 5.0f}},                            // infinities
        {{40.0f, 40.0f}, {50.0f, 40.0f}, {50.0f, 50.0f}},                     // wholly outside
        {{-31.9f, -31.9f}, {31.9f, -31.9f}, {31.9f, 31.9f}, {-31.9f, 31.9f}}, // the whole grid
    };
    for (size_t k = 0; k < shapes.size(); ++k) {
        TestWorld t;
        Container& c = makeDefaultContainer(t.world);
        Brush& b = test::addPolygon(t.world, c, shapes[k]);
        // x takes nine values from −30 to 30, and each segment starts and ends beyond the grid at
        // z = ±40. The results are not looked at; what counts is that the calls return and leave
        // the cells closed.
        for (float x = -30.0f; x <= 30.0f; x += 7.5f) {
            segmentClear(test::segmentQuery(), c, {x, -40.0f}, {-x, 40.0f}, 0.3f, nullptr);
            const SquareCells cells = cellsUnderSquare(c, {x, x}, 0.1f);
            pointBlockedForUnit(c, cells, {x, x}, 0.1f);
        }
        // The first two points of the shape also serve as a wall, which brings in one of zero
        // length and some with ends that are not finite.
        Brush& wall = addWall(t.world, c, shapes[k][0], shapes[k][1]);
        ASSERT_TRUE(removeBrush(t.world, c, b)) << "shape " << k;
        ASSERT_TRUE(removeBrush(t.world, c, wall)) << "shape " << k;
        EXPECT_EQ(sumBrushRefs(c), 0) << "shape " << k;
        // A cell left open would keep the next query from resetting the marks in it.
        for (const Cell& cell : c.cells)
            ASSERT_EQ(cell.visited, 1);
    }
}

TEST(PointTests, UnitsBlockUnitsOnlyAndBrushesBlockBoth) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Brush& wall = addWall(t.world, c, {0.0f, 0.0f}, {1.0f, 0.0f});
    MoveEntity& unit = createMoveEntity(t.world, {5.0f, 5.0f}, 0.1f, c);
    struct Case {
        Vec2 point;
        bool forUnit;
        bool forWayPoint;
    };
    // The wall reaches up to z = 0.1, so (0.5, 0.3) is 0.2 away, more than the 0.1 asked for. The
    // unit at (5, 5) is about 0.11 from the third point and 0.71 from the last. Way points ignore
    // units, hence the two different answers in the third row.
    const Case cases[] = {
        {{0.5f, 0.05f}, true, true},  // inside the wall
        {{0.5f, 0.3f}, false, false}, // beside it
        {{5.1f, 5.05f}, true, false}, // within reach of the unit
        {{5.5f, 5.5f}, false, false}, // far enough from the unit
    };
    for (const Case& k : cases) {
        const SquareCells cells = cellsUnderSquare(c, k.point, 0.1f);
        EXPECT_EQ(pointBlockedForUnit(c, cells, k.point, 0.1f), k.forUnit) << k.point.x << "," << k.point.z;
        EXPECT_EQ(pointBlockedForWayPoint(c, cells, k.point, 0.0f), k.forWayPoint)
            << k.point.x << "," << k.point.z;
    }
    Cell& cell = *cellAt(c, {0.5f, 0.05f});
    EXPECT_EQ(brushAt(cell, {0.5f, 0.05f}, 0.0f), &wall);
    // The point is 0.05 above the wall's edge at 0.1: outside with radius 0, within reach with
    // radius 0.1.
    EXPECT_EQ(brushAt(cell, {0.5f, 0.15f}, 0.0f), nullptr);
    EXPECT_EQ(brushAt(cell, {0.5f, 0.15f}, 0.1f), &wall);
    // The reach fits the radius plus the unit's size, 0.2 + 0.1 = 0.3: a distance of 0.25 is
    // found, 0.35 is not.
    EXPECT_EQ(entityNear(*cellAt(c, {5.0f, 5.0f}), {5.0f, 5.25f}, 0.2f), &unit);
    EXPECT_EQ(entityNear(*cellAt(c, {5.0f, 5.0f}), {5.0f, 5.35f}, 0.2f), nullptr);
}

TEST(Marks, ResetClearsReferencedMarksOnlyOnce) {
    TestWorld t;
    Container& c = makeDefaultContainer(t.world);
    Brush& wall = addWall(t.world, c, {0.0f, 0.0f}, {1.0f, 0.0f});
    Cell& cell = *cellAt(c, {0.5f, 0.05f});
    wall.visitMark = 1;
    resetCellMarks(cell);
    EXPECT_EQ(wall.visitMark, 0u);
    EXPECT_EQ(cell.visited, 0);
    wall.visitMark = 1;
    // Clearing again while the query runs would forget which brushes were tested, and one held by
    // several cells would be tested again.
    resetCellMarks(cell); // already reset in this query: marks stay
    EXPECT_EQ(wall.visitMark, 1u);
    // Closing sets visited back to 1, which lets the next query reset the marks once more.
    closeCellMarks(cell);
    EXPECT_EQ(cell.visited, 1);
}

} // namespace
} // namespace waygrid
