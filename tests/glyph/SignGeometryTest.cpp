// Offsets, contour direction and flattening by tolerance on tiny literal
// shapes whose answers are known in closed form.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "glyph/ContourDirection.h"
#include "glyph/OffsetOutline.h"
#include "glyph/OutlineReader.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using Points = std::vector<TGlyphPoint>;
constexpr double kPi = 3.14159265358979323846;

// Clockwise in y-up coordinates, as TrueType draws outer contours.
Points Square(double x, double y, double side) { return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}}; }
Points Reversed(Points points) { return Points(points.rbegin(), points.rend()); }

GlyphContours Glyph(const std::vector<Points>& contours) {
    GlyphContours glyph;
    for (const Points& c : contours) glyph.Add(c);
    return glyph;
}

double TotalArea(const GlyphContours& contours) {
    double area = 0.0;
    for (std::size_t i = 0; i < contours.Count(); ++i) area += SignedArea(contours.Contour(i));
    return area;
}

// ---------------------------------------------------------------------------
// Offsets of a square of side 100: the Minkowski sum's area is known for
// each join (round: the corners are quarter circles; miter within the limit
// of 2: the square grown; square: each corner cut at the distance).

struct OffsetCase {
    const char* name;
    double distance;
    OffsetJoin join;
    double area;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class SquareOffset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(SquareOffset, HasTheAreaOfTheGrownOrShrunkSquare) {
    const OffsetCase& c = GetParam();
    for (const Points& square : {Square(0, 0, 100), Reversed(Square(0, 0, 100))}) {
        const GlyphContours offset = OffsetContours(Glyph({square}), c.distance, c.join);
        ASSERT_EQ(offset.Count(), 1u);
        // Outer contours come counter-clockwise whichever way the font drew them.
        EXPECT_NEAR(TotalArea(offset), c.area, c.area * 2e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Joins, SquareOffset,
    ::testing::Values(OffsetCase{"Round", 10, OffsetJoin::Round, 100 * 100 + 4 * 100 * 10 + kPi * 10 * 10},
                      OffsetCase{"Miter", 10, OffsetJoin::Miter, 120 * 120},
                      // Each corner cut square at the distance D from it: a right
                      // triangle of height D (sqrt 2 - 1) less than the miter's.
                      OffsetCase{"Square", 10, OffsetJoin::Square,
                                 120 * 120 - 4 * 100 * (std::sqrt(2.0) - 1) * (std::sqrt(2.0) - 1)},
                      OffsetCase{"Inward", -10, OffsetJoin::Round, 80 * 80}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Offset, OfAHoleRunsInsideItAndTheHoleStaysAHole) {
    // A frame: outer 100, hole 60; grown by 5, the hole shrinks to 50.
    const GlyphContours frame = Glyph({Square(0, 0, 100), Reversed(Square(20, 20, 60))});
    const GlyphContours offset = OffsetContours(frame, 5, OffsetJoin::Miter);
    ASSERT_EQ(offset.Count(), 2u);
    EXPECT_NEAR(TotalArea(offset), 110 * 110 - 50 * 50, 1.0);
}

TEST(Offset, OfOverlappingContoursIsOneOutline) {
    // Two squares overlapping by half, drawn the same way: their union grown.
    const GlyphContours glyph = Glyph({Square(0, 0, 100), Square(50, 0, 100)});
    const GlyphContours offset = OffsetContours(glyph, 10, OffsetJoin::Miter);
    ASSERT_EQ(offset.Count(), 1u);
    EXPECT_NEAR(TotalArea(offset), 170 * 120, 1.0);
}

TEST(Offset, InwardPastHalfTheStrokeLeavesNothing) {
    EXPECT_EQ(OffsetContours(Glyph({Square(0, 0, 10)}), -6, OffsetJoin::Round).Count(), 0u);
    EXPECT_EQ(OffsetContours(Glyph({Square(0, 0, 10)}), 0, OffsetJoin::Round).Count(), 0u);
}

// ---------------------------------------------------------------------------
// Direction by nesting: outer, hole, island in the hole.

struct DirectionCase {
    const char* name;
    bool outerCounterClockwise;
    std::vector<Points> contours;
};
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class Direction : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(Direction, FollowsTheNestingDepth) {
    const DirectionCase& c = GetParam();
    const GlyphContours oriented = OrientByNesting(Glyph(c.contours), c.outerCounterClockwise);
    ASSERT_EQ(oriented.Count(), c.contours.size());
    // Depths of the table's shapes: 0, 1, 2 in this order.
    for (std::size_t i = 0; i < oriented.Count(); ++i) {
        const bool counterClockwise = SignedArea(oriented.Contour(i)) > 0;
        EXPECT_EQ(counterClockwise, (i % 2 == 0) == c.outerCounterClockwise) << "contour " << i;
        // The same points, from the same first point.
        EXPECT_EQ(oriented.Contour(i).front(), c.contours[i].front());
        EXPECT_NEAR(std::fabs(SignedArea(oriented.Contour(i))), std::fabs(SignedArea(c.contours[i])), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nesting, Direction,
    ::testing::Values(
        DirectionCase{"CcwFromAllClockwise", true, {Square(0, 0, 100), Square(20, 20, 60), Square(40, 40, 20)}},
        DirectionCase{"CwFromAllClockwise", false, {Square(0, 0, 100), Square(20, 20, 60), Square(40, 40, 20)}},
        DirectionCase{
            "CcwFromMixed", true, {Reversed(Square(0, 0, 100)), Square(20, 20, 60), Reversed(Square(40, 40, 20))}},
        DirectionCase{
            "CwFromMixed", false, {Square(0, 0, 100), Reversed(Square(20, 20, 60)), Reversed(Square(40, 40, 20))}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Flattening by tolerance: the chord of a parameter step h strays
// |P0 - 2 P1 + P2| h^2 / 4 from the quadratic, mapped by the placement.

struct ToleranceCase {
    double tolerance;
    double scale;
    int points;
};
void PrintTo(const ToleranceCase& c, std::ostream* os) {
    *os << "T " << c.tolerance << " S " << c.scale << " -> " << c.points;
}

class Tolerance : public ::testing::TestWithParam<ToleranceCase> {};

// P0 (0,0), P1 (50,100), P2 (100,0): |P0 - 2 P1 + P2| = 200.
TEST_P(Tolerance, GivesTheFewestPointsThatKeepTheChordsWithin) {
    const ToleranceCase& c = GetParam();
    const ToleranceSubdivisions rule(c.tolerance, {c.scale, 0.0, 0.0, c.scale});
    const int n = rule.For({0, 0}, {50, 100}, {100, 0});
    EXPECT_EQ(n, c.points);
    // Sampled densely, no point of the curve lies farther than T from the
    // polyline of the n samples (both scaled into the drawing).
    auto curve = [&](double t) { return TGlyphPoint{c.scale * 100 * t, c.scale * 200 * t * (1 - t)}; };
    double worst = 0.0;
    for (int k = 0; k < n; ++k) {
        const TGlyphPoint a = curve(static_cast<double>(k) / n), b = curve(static_cast<double>(k + 1) / n);
        for (int j = 0; j <= 50; ++j) {
            const TGlyphPoint p = curve((k + j / 50.0) / n);
            const double dx = b.x - a.x, dy = b.y - a.y;
            worst = std::max(worst, std::fabs(dy * (p.x - a.x) - dx * (p.y - a.y)) / std::hypot(dx, dy));
        }
    }
    EXPECT_LE(worst, c.tolerance * (1 + 1e-9));
    // One point fewer would not do.
    if (n > 1) {
        EXPECT_GT(200.0 * c.scale / (4.0 * (n - 1) * (n - 1)), c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Tolerance,
                         ::testing::Values(ToleranceCase{100, 1, 1}, ToleranceCase{12.5, 1, 2},
                                           ToleranceCase{12.4, 1, 3}, ToleranceCase{0.5, 1, 10},
                                           ToleranceCase{0.5, 2, 15}, ToleranceCase{0.01, 0.25, 36}),
                         [](const auto& row) {
                             return "T" + test::TestNameOf(row.param.tolerance) + "Scale" +
                                    test::TestNameOf(row.param.scale);
                         });

TEST(ToleranceWalk, EndsEverySegmentOnItsLastPoint) {
    // One contour of one spline record (n = 3) from (0,0) over (1,3) to
    // (3,0): whatever the count, the contour ends on (3,0) itself.
    const ToleranceSubdivisions rule(0.0001, {1, 0, 0, 1});
    ContourPoints contour;
    contour.points[0] = {0, 0};
    contour.count = 1;
    SplinePoints spline;
    spline.points[0] = {0, 0};
    spline.points[1] = {1, 3};
    spline.points[2] = {3, 0};
    spline.count = 3;
    FlattenQSpline(spline, rule, contour);
    ASSERT_EQ(contour.count, rule.For({0, 0}, {1, 3}, {3, 0}) + 1);
    EXPECT_EQ(contour.points[static_cast<std::size_t>(contour.count - 1)], (TGlyphPoint{3, 0}));
}

}  // namespace
}  // namespace rimtext
