// Overlapping contours on tiny literal shapes: which glyphs count as
// overlapping, and the union that replaces their contours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "glyph/Overlaps.h"

namespace rimtext {
namespace {

using Points = std::vector<TGlyphPoint>;

// Clockwise in y-up coordinates, as TrueType draws outer contours.
Points Square(double x, double y, double side) {
    return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}};
}
Points Reversed(Points points) { return Points(points.rbegin(), points.rend()); }

// Five points joined every second one, clockwise.
Points Pentagram() {
    Points points;
    for (int k = 0; k < 5; ++k) {
        const double angle = 3.14159265358979323846 / 2 - k * 4 * 3.14159265358979323846 / 5;
        points.push_back({std::round(100 * std::cos(angle)), std::round(100 * std::sin(angle))});
    }
    return points;
}

GlyphContours Glyph(const std::vector<Points>& contours) {
    GlyphContours glyph;
    for (const Points& c : contours) glyph.Add(c);
    return glyph;
}

double Area(std::span<const TGlyphPoint> points) {
    double twice = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TGlyphPoint& p = points[i];
        const TGlyphPoint& q = points[(i + 1) % points.size()];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2;
}

struct ShapeCase {
    const char* name;
    std::vector<Points> contours;
    bool overlaps;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class OverlapShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(OverlapShapes, CountAsOverlappingOnlyWhereTheFillRulesDiffer) {
    EXPECT_EQ(HasOverlaps(Glyph(GetParam().contours)), GetParam().overlaps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlapShapes,
    ::testing::Values(
        ShapeCase{"OneSquare", {Square(0, 0, 10)}, false},
        ShapeCase{"Apart", {Square(0, 0, 10), Square(20, 0, 10)}, false},
        ShapeCase{"RingWithItsHole", {Square(0, 0, 10), Reversed(Square(3, 3, 4))}, false},
        ShapeCase{"Crossing", {Square(0, 0, 10), Square(5, 5, 10)}, true},
        // Drawn opposite ways, the shared part is empty under both rules.
        ShapeCase{"CrossingDrawnOppositeWays", {Square(0, 0, 10), Reversed(Square(5, 5, 10))}, false},
        ShapeCase{"NestedTheSameWay", {Square(0, 0, 10), Square(3, 3, 4)}, true},
        ShapeCase{"IslandInAHole", {Square(0, 0, 20), Reversed(Square(3, 3, 14)), Square(6, 6, 8)}, false},
        ShapeCase{"SharingAnEdge", {Square(0, 0, 10), Square(10, 0, 10)}, false},
        ShapeCase{"TouchingAtACorner", {Square(0, 0, 10), Square(10, 10, 10)}, false},
        // An ogonek hanging from the foot of a letter, drawn the same way,
        // starting on its edge: touching, not nested.
        ShapeCase{"HangingFromTheBaseline", {Square(0, 0, 10), Points{{5, 0}, {8, -3}, {2, -3}}}, false},
        ShapeCase{"HangingFromASide", {Square(0, 0, 10), Points{{10, 5}, {13, 8}, {13, 2}}}, false},
        // A bow tie's two loops turn opposite ways: both rules fill both.
        ShapeCase{"BowTie", {Points{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, false},
        // A star drawn in one line winds twice round its middle.
        ShapeCase{"Pentagram", {Pentagram()}, true},
        ShapeCase{"CrossbarOverStems",
                  {Points{{0, 0}, {0, 100}, {10, 100}, {10, 0}}, Points{{40, 0}, {40, 100}, {50, 100}, {50, 0}},
                   Points{{-5, 45}, {-5, 55}, {55, 55}, {55, 45}}},
                  true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(UnionOfContours, JoinsOverlappingContoursKeepingTheFontsDirection) {
    for (const bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "clockwise outer contours" : "counter-clockwise outer contours");
        Points a = Square(0, 0, 10), b = Square(5, 5, 10);
        if (!clockwise) a = Reversed(a), b = Reversed(b);
        const GlyphContours joined = UnionOfContours(Glyph({a, b}));
        ASSERT_EQ(joined.Count(), 1u);
        const double area = Area(joined.Contour(0));
        EXPECT_NEAR(std::fabs(area), 175.0, 1e-9);
        EXPECT_EQ(area < 0, clockwise);
        EXPECT_FALSE(HasOverlaps(joined));
    }
}

TEST(UnionOfContours, KeepsHolesAgainstTheirOuterContour) {
    // Two overlapping rings: one outer contour with two holes.
    const GlyphContours joined = UnionOfContours(
        Glyph({Square(0, 0, 10), Reversed(Square(2, 2, 2)), Square(5, 0, 10), Reversed(Square(11, 2, 2))}));
    ASSERT_EQ(joined.Count(), 3u);
    int outer = 0, holes = 0;
    for (std::size_t i = 0; i < joined.Count(); ++i) (Area(joined.Contour(i)) < 0 ? outer : holes)++;
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(holes, 2);
}

TEST(UnionOfContours, OutlinesASelfCrossingContour) {
    // The star's outline: ten corners, its middle filled.
    const GlyphContours joined = UnionOfContours(Glyph({Pentagram()}));
    ASSERT_EQ(joined.Count(), 1u);
    EXPECT_EQ(joined.Contour(0).size(), 10u);
    EXPECT_LT(Area(joined.Contour(0)), 0);  // clockwise, as drawn
    EXPECT_FALSE(HasOverlaps(joined));
}

// The same glyph gives the same records: contours start at their lowest,
// then leftmost point, and the outline's own points come back exactly.
TEST(UnionOfContours, StartsAtTheLowestPointAndKeepsTheOutlinesPoints) {
    const Points a{{0.1, 0.3}, {0.1, 10.7}, {10.3, 10.7}, {10.3, 0.3}};
    const Points b{{5.2, 5.9}, {5.2, 15.1}, {15.6, 15.1}, {15.6, 5.9}};
    const GlyphContours joined = UnionOfContours(Glyph({b, a}));
    ASSERT_EQ(joined.Count(), 1u);
    const std::span<const TGlyphPoint> points = joined.Contour(0);
    EXPECT_EQ(points[0], (TGlyphPoint{0.1, 0.3}));
    for (const TGlyphPoint& p : {a[1], a[3], b[1], b[2]})
        EXPECT_NE(std::find(points.begin(), points.end(), p), points.end()) << p.x << ", " << p.y;
    const GlyphContours again = UnionOfContours(Glyph({a, b}));
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_TRUE(std::equal(points.begin(), points.end(), again.Contour(0).begin(), again.Contour(0).end()));
}

}  // namespace
}  // namespace rimtext
