// Hatching on small hand-built contours. Every case also runs the long-way
// reference and expects the same entries and the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <stdexcept>
#include <vector>

#include "tests/hatch/HatchTestSupport.h"

namespace rimtext {
namespace {

using test::DxfLine;
using test::MakeContour;
using test::Polygon;
using test::ReadLines;

// H = 8.6, P = 1: N = 15, sixteen lines at the whole numbers y = -2 ... 13
// (P N / 5 = 3 exactly), so outline vertices can sit exactly on them.
HatchGrid WholeLines() { return MakeHatchGrid(8.6, 1.0); }

test::HatchRun Hatch(const std::vector<ContourPoints>& contours, const HatchGrid& grid,
                     const GlyphPlacement& placement = {}) {
    test::HatchRun fast = test::HatchFast(contours, grid, placement);
    const test::HatchRun reference = test::HatchReference(contours, grid, placement);
    EXPECT_EQ(test::CompareEntries(fast.entries, reference.entries), "");
    EXPECT_EQ(fast.text, reference.text);
    return fast;
}

std::vector<TKpPos> EntriesOnLine(const std::vector<TKpPos>& entries, std::int32_t no) {
    std::vector<TKpPos> result;
    for (const TKpPos& e : entries)
        if (e.no == no) result.push_back(e);
    return result;
}

std::vector<DxfLine> LinesAt(const std::vector<DxfLine>& lines, double y) {
    std::vector<DxfLine> result;
    for (const DxfLine& l : lines)
        if (l.y1 == y) result.push_back(l);
    return result;
}

// Line index of the whole-number line y under WholeLines() and Oy = 0.
std::int32_t LineAt(int y) { return y + 2; }

// --- Line positions ---------------------------------------------------------

struct LinePositionCase {
    const char* name;
    double height;
    double pitch;
    double originY;
    int lineCount;
    double firstY;
    double lastY;
};

void PrintTo(const LinePositionCase& c, std::ostream* os) { *os << c.name; }

class HatchLinePositions : public ::testing::TestWithParam<LinePositionCase> {};

// A tall bar covers every line: one LINE per line, in line order.
TEST_P(HatchLinePositions, OneLinePerHatchLine) {
    const LinePositionCase& c = GetParam();
    const HatchGrid grid = MakeHatchGrid(c.height, c.pitch);
    EXPECT_EQ(HatchLineCount(grid), c.lineCount);
    GlyphPlacement placement;
    placement.originX = 1000;
    placement.originY = c.originY;
    const auto run = Hatch({MakeContour({{-10, -1000}, {10, -1000}, {10, 1000}, {-10, 1000}})}, grid, placement);
    const std::vector<DxfLine> lines = ReadLines(run.text);
    ASSERT_EQ(static_cast<int>(lines.size()), c.lineCount);
    EXPECT_DOUBLE_EQ(lines.front().y1, c.firstY);
    EXPECT_DOUBLE_EQ(lines.back().y1, c.lastY);
    const double step = c.lineCount > 1 ? (c.lastY - c.firstY) / (c.lineCount - 1) : 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].y1, c.firstY + step * static_cast<double>(i), 1e-9);
        EXPECT_EQ(lines[i].y1, lines[i].y2);
        EXPECT_EQ(lines[i].x1, 990.0);
        EXPECT_EQ(lines[i].x2, 1010.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HatchLinePositions,
                         ::testing::Values(LinePositionCase{"Defaults", 200, 2, 0, 176, -68, 282},
                                           LinePositionCase{"DefaultsRaised", 200, 2, 50, 176, -18, 332},
                                           LinePositionCase{"UpsideDown", -200, 2, 0, 176, 68, -282},
                                           LinePositionCase{"NegativePitch", 200, -2, 0, 176, -68, 282},
                                           LinePositionCase{"NegativePitchUpsideDown", -200, -2, 0, 176, 68, -282},
                                           LinePositionCase{"PitchAboveHeight", 1, 2, 7, 1, 5, 5},
                                           LinePositionCase{"ZeroHeight", 0, 2, 0, 1, -2, -2}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HatchLines, SpanFromTwoHundredLeftToFourHundredRight) {
    // A glyph inside the standard reach is hatched on exactly those lines;
    // one that pokes out of it on either side widens the lines to take it
    // in, instead of losing a crossing and with it the whole line.
    GlyphPlacement placement;
    placement.scale = 0.5;
    placement.originX = 10;
    placement.originY = 0.25;
    // Reach: glyph x = -200 to 400, drawing x = -90 to 210; lines at
    // drawing y = 0.25 + whole numbers, glyph y 0.5 to 4.5 on a 0..5 bar.
    const Polygon inside{{-199, 0}, {399, 0}, {399, 5}, {-199, 5}};
    const HatchSpan span = test::SpanCovering({MakeContour(inside)}, placement);
    EXPECT_EQ(span.startX, -90.0L);
    EXPECT_EQ(span.endX, 210.0L);
    const auto drawn = ReadLines(Hatch({MakeContour(inside)}, WholeLines(), placement).text);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].x1, -89.5);
    EXPECT_EQ(drawn[0].x2, 209.5);
    for (const auto& [name, bar, from, to] : std::vector<std::tuple<const char*, Polygon, double, double>>{
             {"left", {{-201, 0}, {399, 0}, {399, 5}, {-201, 5}}, -90.5, 209.5},
             {"right", {{0, 0}, {401, 0}, {401, 5}, {0, 5}}, 10.0, 210.5},
             {"far out", {{-5000, 0}, {5000, 0}, {5000, 5}, {-5000, 5}}, -2490.0, 2510.0}}) {
        SCOPED_TRACE(name);
        const auto lines = ReadLines(Hatch({MakeContour(bar)}, WholeLines(), placement).text);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].x1, from);
        EXPECT_EQ(lines[0].x2, to);
    }
}

struct ShearCase {
    const char* name;
    double width;
    double obliqueDegrees;
    double height;
};
void PrintTo(const ShearCase& c, std::ostream* os) { *os << c.name; }

class ShearedGlyph : public ::testing::TestWithParam<ShearCase> {};

// A narrow upright bar 200 units high, sheared: its top moves sideways by
// y S O, far beyond the standard reach of a narrow width factor. Every
// line across the bar's height must still run from one side to the other.
TEST_P(ShearedGlyph, IsHatchedOverItsWholeHeight) {
    const ShearCase& c = GetParam();
    GlyphPlacement placement;
    placement.scale = c.height / 200.0;
    placement.widthFactor = placement.scale < 0 ? -c.width : c.width;
    placement.oblique = std::tan(c.obliqueDegrees * 3.14159265358979323846 / 180.0);
    const HatchGrid grid = MakeHatchGrid(c.height, 2.0);
    const Polygon bar{{40, 3}, {60, 3}, {60, 197}, {40, 197}};
    const auto lines = ReadLines(Hatch({MakeContour(bar)}, grid, placement).text);
    // Lines every 2 units strictly inside the bar's 3..197 (scaled).
    ASSERT_EQ(lines.size(), 97u);
    for (const DxfLine& line : lines) {
        const double glyphY = line.y1 / placement.scale;
        const double shift = line.y1 * placement.oblique;
        const double left = 40 * placement.scale * placement.widthFactor + shift;
        const double right = 60 * placement.scale * placement.widthFactor + shift;
        EXPECT_GT(glyphY, 3.0);
        EXPECT_LT(glyphY, 197.0);
        EXPECT_NEAR(std::min(line.x1, line.x2), std::min(left, right), 1e-6) << "y " << line.y1;
        EXPECT_NEAR(std::max(line.x1, line.x2), std::max(left, right), 1e-6) << "y " << line.y1;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ShearedGlyph,
                         ::testing::Values(ShearCase{"Narrow30", 0.2, 30, 200},
                                           ShearCase{"NarrowBackMinus60", 0.2, -60, 200},
                                           ShearCase{"UpsideDown45", 0.3, 45, -200},
                                           ShearCase{"Mirrored30", -0.2, 30, 200}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HatchLines, NegativePitchDrawsTheSameBytesAsItsMagnitude) {
    const std::vector<ContourPoints> ring{MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
                                          MakeContour({{3, 3}, {3, 7}, {7, 7}, {7, 3}})};
    for (const double height : {8.6, -8.6}) {
        const auto positive = Hatch(ring, MakeHatchGrid(height, 0.7));
        const auto negative = Hatch(ring, MakeHatchGrid(height, -0.7));
        EXPECT_FALSE(positive.text.empty());
        EXPECT_EQ(negative.text, positive.text) << "height " << height;
    }
}

// --- Shapes -----------------------------------------------------------------

TEST(HatchShapes, SquareFillsEveryLineAcrossIt) {
    const auto run = Hatch({MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}, WholeLines());
    const std::vector<DxfLine> lines = ReadLines(run.text);
    // y = 0 and y = 10 run along the bottom and top edges: the side edges
    // record their ends and the edge itself is drawn once.
    ASSERT_EQ(lines.size(), 11u);
    for (int i = 0; i <= 10; ++i) {
        const DxfLine& l = lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(l.y1, i);
        EXPECT_EQ(l.x1, 0.0);
        EXPECT_EQ(l.x2, 10.0);
    }
    // The crossing is computed along the hatch line from x = -200: the left
    // end comes out a hair below 0.
    EXPECT_EQ(run.text.substr(0, 50), "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n-0.000000\r\n 20\r\n0.000000\r\n");
}

TEST(HatchShapes, RingDrawsOuterToInnerOnBothSides) {
    GlyphPlacement placement;
    placement.originY = 0.5;  // lines at y = k - 2.5: between the vertices
    const auto run =
        Hatch({MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), MakeContour({{3, 3}, {3, 7}, {7, 7}, {7, 3}})},
              WholeLines(), placement);
    const std::vector<DxfLine> lines = ReadLines(run.text);
    const auto through = LinesAt(lines, 5.5);
    ASSERT_EQ(through.size(), 2u);
    EXPECT_EQ(through[0].x1, 0.0);
    EXPECT_EQ(through[0].x2, 3.0);
    EXPECT_EQ(through[1].x1, 7.0);
    EXPECT_EQ(through[1].x2, 10.0);
    ASSERT_EQ(LinesAt(lines, 1.5).size(), 1u);
    EXPECT_EQ(LinesAt(lines, 1.5)[0].x2, 10.0);
}

TEST(HatchShapes, NotchTouchingALineSplitsItAtTheVertex) {
    // The top edge dips to (5, 5) and rises again: the line y = 5 only
    // touches the outline there.
    const auto run = Hatch({MakeContour({{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}})}, WholeLines());
    const auto onLine = EntriesOnLine(run.entries, LineAt(5));
    ASSERT_EQ(onLine.size(), 4u);
    const auto lines = LinesAt(ReadLines(run.text), 5);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x1, 0.0);
    EXPECT_EQ(lines[0].x2, 5.0);
    EXPECT_EQ(lines[1].x1, 5.0);
    EXPECT_EQ(lines[1].x2, 10.0);
}

// Rotates the point list so that `first` becomes point 0.
Polygon Rotated(const Polygon& p, std::size_t first) {
    Polygon result;
    for (std::size_t i = 0; i < p.size(); ++i) result.push_back(p[(first + i) % p.size()]);
    return result;
}

constexpr std::size_t kLastPoint = 1000;

struct VertexCase {
    const char* name;
    std::size_t vertexIndex;  // where the vertex on the line stands in the list
    bool laterContour;        // another contour is hatched first
};

void PrintTo(const VertexCase& c, std::ostream* os) { *os << c.name; }

class HatchVertexOnLine : public ::testing::TestWithParam<VertexCase> {
protected:
    // `shape` has the vertex on the line at point 1.
    std::vector<ContourPoints> Glyph(const Polygon& shape) const {
        std::vector<ContourPoints> contours;
        // An earlier contour on the same lines, left of the shape, whose last
        // entries end each line's list before the shape starts.
        if (GetParam().laterContour) contours.push_back(MakeContour({{-50, -1}, {-40, -1}, {-40, 11}, {-50, 11}}));
        const std::size_t n = shape.size();
        const std::size_t at = GetParam().vertexIndex == kLastPoint ? n - 1 : GetParam().vertexIndex;
        contours.push_back(MakeContour(Rotated(shape, (n + 1 - at) % n)));
        EXPECT_EQ(Rotated(shape, (n + 1 - at) % n)[at], shape[1]);
        return contours;
    }
};

// The outline passes through the line at (12, 5): one entry there.
TEST_P(HatchVertexOnLine, CrossingVertexCountsOnce) {
    const Polygon shape{{10, 0}, {12, 5}, {10, 10}, {0, 10}, {0, 0}};
    const auto run = Hatch(Glyph(shape), WholeLines());
    int atVertex = 0;
    for (const TKpPos& e : EntriesOnLine(run.entries, LineAt(5)))
        if (std::fabs(e.pt.x - 12) < 0.00001L) ++atVertex;
    EXPECT_EQ(atVertex, 1);
    const auto lines = LinesAt(ReadLines(run.text), 5);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().x1, 0.0);
    EXPECT_EQ(lines.back().x2, 12.0);
}

// The apex of a triangle only touches the line y = 10: two entries, a pair
// of no length, no LINE.
TEST_P(HatchVertexOnLine, TouchingVertexCountsTwiceAndDrawsNothing) {
    const Polygon shape{{0, 0}, {5, 10}, {10, 0}};
    const auto run = Hatch(Glyph(shape), WholeLines());
    int atApex = 0;
    for (const TKpPos& e : EntriesOnLine(run.entries, LineAt(10)))
        if (std::fabs(e.pt.x - 5) < 0.00001L) ++atApex;
    EXPECT_EQ(atApex, 2);
    for (const DxfLine& l : LinesAt(ReadLines(run.text), 10)) EXPECT_LT(l.x2, -39.0);
}

INSTANTIATE_TEST_SUITE_P(Positions, HatchVertexOnLine,
                         ::testing::Values(VertexCase{"AtPointZero", 0, false}, VertexCase{"InTheMiddle", 1, false},
                                           VertexCase{"AtTheLastPoint", kLastPoint, false},
                                           VertexCase{"AtPointZeroLaterContour", 0, true},
                                           VertexCase{"InTheMiddleLaterContour", 1, true},
                                           VertexCase{"AtTheLastPointLaterContour", kLastPoint, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// An L: the top of its foot runs along the line y = 2 from (10, 2) to
// (2, 2), where the outline steps up into the stem. The run is one place
// where the outline crosses the line: one entry, and the line is drawn.
struct StepCase {
    const char* name;
    std::size_t firstPoint;  // rotation of the point list
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class HatchStepAlongLine : public ::testing::TestWithParam<StepCase> {};

TEST_P(HatchStepAlongLine, CountsOnceAndKeepsTheLine) {
    // Points 2, 3 and 4 lie on the line: the run is two edges long.
    const Polygon shape{{0, 0}, {10, 0}, {10, 2}, {6, 2}, {2, 2}, {2, 10}, {0, 10}};
    const auto run = Hatch({MakeContour(Rotated(shape, GetParam().firstPoint))}, WholeLines());
    EXPECT_EQ(EntriesOnLine(run.entries, LineAt(2)).size(), 2u);
    const auto lines = LinesAt(ReadLines(run.text), 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].x1, 0.0);
    EXPECT_TRUE(lines[0].x2 == 2.0 || lines[0].x2 == 10.0) << lines[0].x2;
    EXPECT_EQ(LinesAt(ReadLines(run.text), 1).size(), 1u);
    EXPECT_EQ(LinesAt(ReadLines(run.text), 3).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rotations, HatchStepAlongLine,
                         ::testing::Values(StepCase{"RunInTheMiddle", 0}, StepCase{"EnteredByEdgeZero", 1},
                                           StepCase{"EnteredByTheClosingEdge", 2}, StepCase{"RunThroughPointZero", 3},
                                           StepCase{"LeftByEdgeZero", 4}, StepCase{"LeftByTheClosingEdge", 5}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HatchShapes, FlatTopAndBottomAreDrawnAlongTheEdge) {
    // The outline only touches the lines y = 0 and y = 4 along its flat
    // bottom and top: both ends count and the edge itself is drawn.
    const auto run = Hatch({MakeContour({{0, 0}, {6, 0}, {6, 4}, {3, 4}, {0, 4}})}, WholeLines());
    for (const int y : {0, 4}) {
        const auto lines = LinesAt(ReadLines(run.text), y);
        ASSERT_EQ(lines.size(), 1u) << y;
        EXPECT_EQ(lines[0].x1, 0.0);
        EXPECT_EQ(lines[0].x2, 6.0);
    }
}

TEST(HatchShapes, OddCrossingsDrawNothing) {
    // Three crossings on one line cannot be paired: the line is left out,
    // while the even line beside it is drawn.
    HatchHits hits;
    for (const double x : {1.0, 2.0, 3.0}) hits.Append(TKpPos{LineAt(5), TAcadPoint{x, 5, 0}});
    for (const double x : {1.0, 2.0}) hits.Append(TKpPos{LineAt(6), TAcadPoint{x, 6, 0}});
    std::vector<HatchSegment> segments;
    EmitHatchLines(hits, WholeLines(), GlyphPlacement{}, segments);
    const auto lines = ReadLines(test::LineRecords(segments));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].y1, 6.0);
}

// The closing edge lies within the coincidence tolerance at both ends, so
// its crossing coincides with the contour's first entry (point 0) and with
// the last entry (the previous edge's crossing). The outline crosses the
// line there; the line must still be drawn once, from the crossing to the
// far side.
TEST(HatchShapes, ClosingEdgeWithinToleranceAtBothEndsKeepsTheLine) {
    for (const bool upFirst : {false, true}) {
        SCOPED_TRACE(upFirst ? "point 1 above the line" : "point 1 below the line");
        Polygon shape = upFirst ? Polygon{{0, 5}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {0.000003, 4.999998}}
                                : Polygon{{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.000003, 5.000002}};
        const auto run = Hatch({MakeContour(shape)}, WholeLines());
        const auto onLine = EntriesOnLine(run.entries, LineAt(5));
        EXPECT_EQ(onLine.size() % 2, 0u);
        const auto lines = LinesAt(ReadLines(run.text), 5);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].x1, 0.0, 0.00001);
        EXPECT_EQ(lines[0].x2, 10.0);
    }
}

TEST(HatchShapes, ContoursOfOneAndTwoPointsDoNotBreakTheLine) {
    const auto run =
        Hatch({MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), MakeContour({{5, 5}}), MakeContour({{3, 6}, {3, 6}})},
              WholeLines());
    EXPECT_FALSE(ReadLines(run.text).empty());
}

// --- Pair length ------------------------------------------------------------

TEST(HatchPairs, LengthMustExceedOneThousandth) {
    const HatchGrid grid = MakeHatchGrid(1, 2);  // one line, y = -2
    for (const auto& [length, drawn] : {std::pair{0.001L, false}, std::pair{0.0011L, true}}) {
        HatchHits hits;
        hits.Append(TKpPos{0, TAcadPoint{length, -2.0L, 0.0L}});
        hits.Append(TKpPos{0, TAcadPoint{0.0L, -2.0L, 0.0L}});
        std::vector<HatchSegment> segments;
        EmitHatchLines(hits, grid, GlyphPlacement{}, segments);
        EXPECT_EQ(segments.size(), drawn ? 1u : 0u) << static_cast<double>(length);
    }
}

TEST(HatchPairs, ThinSlotsAroundTheLimit) {
    GlyphPlacement placement;
    placement.originY = 0.5;
    const auto thin = Hatch({MakeContour({{1, 0.2}, {1.0009, 0.2}, {1.0009, 2.8}, {1, 2.8}})}, WholeLines(), placement);
    EXPECT_TRUE(ReadLines(thin.text).empty());
    EXPECT_FALSE(thin.entries.empty());
    const auto wide = Hatch({MakeContour({{1, 0.2}, {1.0011, 0.2}, {1.0011, 2.8}, {1, 2.8}})}, WholeLines(), placement);
    EXPECT_EQ(ReadLines(wide.text).size(), 2u);
}

// --- Placement --------------------------------------------------------------

TEST(HatchPlacement, NegativeWidthFactorStartsEveryLineAtItsRightEnd) {
    GlyphPlacement placement;
    placement.widthFactor = -1;
    placement.originY = 0.5;
    const auto run =
        Hatch({MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), MakeContour({{3, 3}, {3, 7}, {7, 7}, {7, 3}})},
              WholeLines(), placement);
    const auto lines = ReadLines(run.text);
    ASSERT_FALSE(lines.empty());
    for (const DxfLine& l : lines) EXPECT_GT(l.x1, l.x2);
    EXPECT_EQ(lines.front().x1, 0.0);
    EXPECT_EQ(lines.front().x2, -10.0);
}

TEST(HatchPlacement, ZeroWidthFactorWritesNothing) {
    GlyphPlacement placement;
    placement.widthFactor = 0;
    const auto run = Hatch({MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}, WholeLines(), placement);
    EXPECT_TRUE(run.entries.empty());
    EXPECT_TRUE(run.text.empty());
}

TEST(HatchPlacement, ObliqueShearsTheCrossings) {
    GlyphPlacement placement;
    placement.oblique = 0.5;
    placement.originY = 0.5;
    const auto run = Hatch({MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}, WholeLines(), placement);
    const auto lines = LinesAt(ReadLines(run.text), 4.5);
    ASSERT_EQ(lines.size(), 1u);
    // Drawing y 4.5 is glyph y 4: sheared by 2.
    EXPECT_DOUBLE_EQ(lines[0].x1, 2.0);
    EXPECT_DOUBLE_EQ(lines[0].x2, 12.0);
}

TEST(HatchHitsLife, ClearEmptiesTheGlyph) {
    HatchHits hits;
    CollectHatchHits(hits, WholeLines(), MakeContour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {});
    EXPECT_FALSE(hits.Empty());
    hits.Clear();
    EXPECT_TRUE(hits.Empty());
    std::vector<HatchSegment> segments;
    EmitHatchLines(hits, WholeLines(), {}, segments);
    EXPECT_TRUE(segments.empty());
}

// --- Field checks -----------------------------------------------------------

struct GridCase {
    const char* name;
    double height;
    double pitch;
    std::int32_t count;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class MakeHatchGridValid : public ::testing::TestWithParam<GridCase> {};

TEST_P(MakeHatchGridValid, DerivesTheCount) {
    const GridCase& c = GetParam();
    const HatchGrid grid = MakeHatchGrid(c.height, c.pitch);
    EXPECT_EQ(grid.count, c.count);
    EXPECT_EQ(grid.height, c.height);
    EXPECT_EQ(grid.pitch, c.pitch);
    EXPECT_EQ(HatchLineCount(grid), std::abs(static_cast<std::int64_t>(c.count)) + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, MakeHatchGridValid,
                         ::testing::Values(GridCase{"Defaults", 200, 2, 175}, GridCase{"UpsideDown", -200, 2, -175},
                                           GridCase{"FinePitch", 200, 0.05, 7000}, GridCase{"Coarse", 1, 2, 0},
                                           GridCase{"ZeroHeight", 0, 2, 0},
                                           GridCase{"NearTheLargestCount", 1227133512, 1, 2147483646},
                                           GridCase{"NearTheLargestNegativeCount", -1227133512, 1, -2147483646}),
                         [](const auto& row) { return std::string(row.param.name); });

struct GridProblemCase {
    const char* name;
    double height;
    double pitch;
    HatchGridProblem problem;
};

void PrintTo(const GridProblemCase& c, std::ostream* os) { *os << c.name; }

class HatchGridProblems : public ::testing::TestWithParam<GridProblemCase> {};

// Values that give no hatch lines are told apart, so that the field parsing
// can name the box; MakeHatchGrid never sees them.
TEST_P(HatchGridProblems, AreToldApart) {
    const GridProblemCase& c = GetParam();
    EXPECT_EQ(CheckHatchGrid(c.height, c.pitch), c.problem);
    EXPECT_THROW(MakeHatchGrid(c.height, c.pitch), std::invalid_argument);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, HatchGridProblems,
    ::testing::Values(GridProblemCase{"ZeroPitch", 200, 0, HatchGridProblem::ZeroPitch},
                      GridProblemCase{"NegativeZeroPitch", 200, -0.0, HatchGridProblem::ZeroPitch},
                      GridProblemCase{"ZeroOverZero", 0, 0, HatchGridProblem::ZeroPitch},
                      GridProblemCase{"NaNPitch", 200, kNaN, HatchGridProblem::PitchNotFinite},
                      GridProblemCase{"InfinitePitch", 200, kInf, HatchGridProblem::PitchNotFinite},
                      GridProblemCase{"NaNHeight", kNaN, 2, HatchGridProblem::HeightNotFinite},
                      GridProblemCase{"InfiniteHeight", -kInf, 2, HatchGridProblem::HeightNotFinite},
                      GridProblemCase{"TooManyLines", 200, 1e-7, HatchGridProblem::TooManyLines},
                      GridProblemCase{"TooManyLinesUpsideDown", -200, 1e-7, HatchGridProblem::TooManyLines},
                      GridProblemCase{"JustBeyondTheRange", 1227133516, 1, HatchGridProblem::TooManyLines}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
