// Overlapping contours on tiny literal shapes: which glyphs count as
// overlapping, and the union that replaces their contours.

#include <gtest/gtest.h>

#include <clipper.hpp>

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
Points Square(double x, double y, double side) { return {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}}; }
Points Reversed(Points points) { return Points(points.rbegin(), points.rend()); }

// Five points joined every second one, clockwise.
Points Pentagram(double x = 0, double y = 0) {
    Points points;
    for (int k = 0; k < 5; ++k) {
        const double angle = 3.14159265358979323846 / 2 - k * 4 * 3.14159265358979323846 / 5;
        points.push_back({x + std::round(100 * std::cos(angle)), y + std::round(100 * std::sin(angle))});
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

// A glyph is joined where the fill rules differ, where edges cross (the
// crossing would be cut), and where two contours share a stretch of edge
// (the seam would be cut).
TEST_P(OverlapShapes, AreJoinedWhereTheFillRulesDifferOrEdgesCrossOrShareAStretch) {
    EXPECT_EQ(HasOverlaps(Glyph(GetParam().contours)), GetParam().overlaps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OverlapShapes,
    ::testing::Values(
        ShapeCase{"OneSquare", {Square(0, 0, 10)}, false},
        ShapeCase{"Apart", {Square(0, 0, 10), Square(20, 0, 10)}, false},
        ShapeCase{"RingWithItsHole", {Square(0, 0, 10), Reversed(Square(3, 3, 4))}, false},
        ShapeCase{"Crossing", {Square(0, 0, 10), Square(5, 5, 10)}, true},
        // Drawn opposite ways, the shared part is empty under both rules;
        // the edges still cross where the outline should turn.
        ShapeCase{"CrossingDrawnOppositeWays", {Square(0, 0, 10), Reversed(Square(5, 5, 10))}, true},
        ShapeCase{"NestedTheSameWay", {Square(0, 0, 10), Square(3, 3, 4)}, true},
        ShapeCase{"IslandInAHole", {Square(0, 0, 20), Reversed(Square(3, 3, 14)), Square(6, 6, 8)}, false},
        ShapeCase{"SharingAnEdge", {Square(0, 0, 10), Square(10, 0, 10)}, true},
        // An ogonek whose top runs along part of the letter's foot.
        ShapeCase{"SharingPartOfAnEdge", {Square(0, 0, 10), Points{{2, 0}, {8, 0}, {5, -3}}}, true},
        // A hole whose side lies on the outer contour's side: a wall of no
        // width.
        ShapeCase{"HoleAgainstItsOuterSide", {Square(0, 0, 10), Reversed(Square(0, 3, 4))}, true},
        ShapeCase{"TouchingAtACorner", {Square(0, 0, 10), Square(10, 10, 10)}, false},
        // An ogonek hanging from the foot of a letter, drawn the same way,
        // starting on its edge: touching, not nested.
        ShapeCase{"HangingFromTheBaseline", {Square(0, 0, 10), Points{{5, 0}, {8, -3}, {2, -3}}}, false},
        ShapeCase{"HangingFromASide", {Square(0, 0, 10), Points{{10, 5}, {13, 8}, {13, 2}}}, false},
        // A contour that runs out to its hole and back along the same line
        // is left as the font draws it.
        ShapeCase{
            "SlitToAHole",
            {Points{
                {0, 0}, {0, 10}, {10, 10}, {10, 5}, {7, 5}, {7, 7}, {3, 7}, {3, 3}, {7, 3}, {7, 5}, {10, 5}, {10, 0}}},
            false},
        // A bow tie's two loops turn opposite ways: both rules fill both,
        // but the outline crosses itself in the middle.
        ShapeCase{"BowTie", {Points{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, true},
        // A star drawn in one line winds twice round its middle.
        ShapeCase{"Pentagram", {Pentagram()}, true},
        ShapeCase{"CrossbarOverStems",
                  {Points{{0, 0}, {0, 100}, {10, 100}, {10, 0}}, Points{{40, 0}, {40, 100}, {50, 100}, {50, 0}},
                   Points{{-5, 45}, {-5, 55}, {55, 55}, {55, 45}}},
                  true}),
    [](const auto& row) { return std::string(row.param.name); });

// What the union makes of shapes whose areas are the same under both rules:
// outlines that neither cross nor run along each other.
struct UncrossCase {
    const char* name;
    std::vector<Points> contours;
    std::size_t contoursAfter;
    double area;  // unsigned, of all contours together
};
void PrintTo(const UncrossCase& c, std::ostream* os) { *os << c.name; }

class UnionUncrosses : public ::testing::TestWithParam<UncrossCase> {};

TEST_P(UnionUncrosses, LeavesOutlinesThatNeedNoFurtherJoining) {
    const GlyphContours joined = UnionOfContours(Glyph(GetParam().contours));
    ASSERT_EQ(joined.Count(), GetParam().contoursAfter);
    double area = 0;
    for (std::size_t i = 0; i < joined.Count(); ++i) area += std::fabs(Area(joined.Contour(i)));
    EXPECT_NEAR(area, GetParam().area, 1e-9);
    EXPECT_FALSE(HasOverlaps(joined));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnionUncrosses,
    ::testing::Values(UncrossCase{"BowTie", {Points{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 2, 50},
                      // The part both cover winds 0 times: two L shapes.
                      UncrossCase{"SquaresDrawnOppositeWays", {Square(0, 0, 10), Reversed(Square(5, 5, 10))}, 2, 150},
                      UncrossCase{"SharingAnEdge", {Square(0, 0, 10), Square(10, 0, 10)}, 1, 200},
                      UncrossCase{"SharingPartOfAnEdge", {Square(0, 0, 10), Points{{2, 0}, {8, 0}, {5, -3}}}, 1, 109}),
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

// Many contours that all cross each other: the outline is the one Clipper
// gives for all of them at once, to its rounding, whichever way they turn
// (joined a few at a time where all turn one way, at once otherwise).
struct ManyCase {
    const char* name;
    bool reversed;  // counter-clockwise stars
    bool mixed;     // every other star reversed
};
void PrintTo(const ManyCase& c, std::ostream* os) { *os << c.name; }

class ManyCrossingContours : public ::testing::TestWithParam<ManyCase> {};

TEST_P(ManyCrossingContours, JoinToTheOutlineOfAllOfThemAtOnce) {
    std::vector<Points> stars;
    for (int n = 0; n < 300; ++n) {
        Points star = Pentagram(n % 20, n / 20);
        if (GetParam().reversed != (GetParam().mixed && n % 2 == 1)) star = Reversed(star);
        stars.push_back(star);
    }
    const GlyphContours joined = UnionOfContours(Glyph(stars));
    // Clipper's own outline of stars turning both ways keeps slivers that
    // touch along edges; joined a few at a time, stars turning one way do
    // not.
    if (!GetParam().mixed) {
        EXPECT_FALSE(HasOverlaps(joined));
    }

    constexpr double kScale = 65536.0 * 1024;
    ClipperLib::Paths paths;
    for (const Points& star : stars) {
        ClipperLib::Path path;
        for (const TGlyphPoint& p : star) path.emplace_back(std::llround(p.x * kScale), std::llround(p.y * kScale));
        paths.push_back(path);
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths expected;
    clipper.Execute(ClipperLib::ctUnion, expected, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double expectedArea = 0;
    for (const ClipperLib::Path& path : expected) expectedArea += ClipperLib::Area(path) / (kScale * kScale);
    double area = 0;
    for (std::size_t i = 0; i < joined.Count(); ++i) area += Area(joined.Contour(i));
    EXPECT_EQ(joined.Count(), expected.size());
    EXPECT_NEAR(std::fabs(area), expectedArea, 1e-3);
    const GlyphContours one = UnionOfContours(Glyph({Pentagram()}));
    EXPECT_GT(expectedArea, 1.2 * std::fabs(Area(one.Contour(0))));
}

INSTANTIATE_TEST_SUITE_P(Table, ManyCrossingContours,
                         ::testing::Values(ManyCase{"Clockwise", false, false},
                                           ManyCase{"CounterClockwise", true, false},
                                           ManyCase{"BothWays", false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
