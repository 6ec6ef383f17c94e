// The geometry under hostile or extreme input: many contours that cross,
// many that nest, offsets of any size, and the rings an offset's own
// precision makes.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/RealFormat.h"
#include "fixtures/OutlineBuilder.h"
#include "glyph/BoxGrid.h"
#include "glyph/ContourDirection.h"
#include "glyph/OffsetOutline.h"
#include "glyph/Overlaps.h"
#include "tests/support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define RIMTEXT_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RIMTEXT_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace rimtext {
namespace {

using test::OutlineBuilder;
using test::Points;

constexpr double kPi = 3.14159265358979323846;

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

double TotalArea(const GlyphContours& contours) {
    double area = 0.0;
    for (std::size_t i = 0; i < contours.Count(); ++i) area += Area(contours.Contour(i));
    return area;
}

// Clockwise in y-up coordinates, as TrueType draws outer contours.
Points Rectangle(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }
Points Reversed(Points points) { return Points(points.rbegin(), points.rend()); }

// ---------------------------------------------------------------------------
// Many stars laid over one another, as a hostile font's outline hands them
// over (on the outline's 1/64 grid), read by the outline walk: every star
// crosses itself and nearly every other.

GlyphContours StackedStars(int count, bool counterClockwise) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(count)));
    OutlineBuilder builder;
    for (int n = 0; n < count; ++n) {
        const double cx = 2.0 * (n % columns), cy = 2.0 * (n / columns);
        Points star;
        for (int k = 0; k < 5; ++k) {
            const double angle = kPi / 2 + (counterClockwise ? 1 : -1) * k * 4 * kPi / 5;
            star.push_back({std::round((cx + 400 * std::cos(angle)) * 64) / 64,
                            std::round((cy + 400 * std::sin(angle)) * 64) / 64});
        }
        builder.Contour(star[0]).Line(Points(star.begin() + 1, star.end()));
    }
    GlyphContours glyph;
    for (const Points& contour : test::WalkAll(builder.Bytes(), 5)) glyph.Add(contour);
    return glyph;
}

#ifndef _WIN32  // resource limits on a forked child are POSIX's
// Offset at once, the crossings of 3,000 stars took gigabytes and minutes;
// joined a few at a time they take a few megabytes. The child runs under a
// memory limit (not under the address sanitizer, which reserves terabytes)
// and a CPU limit a hundred times what it needs.
TEST(OffsetOfManyCrossingContours, EndsWithinGenerousLimits) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        rlimit cpu{60, 60};
        setrlimit(RLIMIT_CPU, &cpu);
#ifndef RIMTEXT_TEST_ADDRESS_SANITIZER
        rlimit memory{512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &memory);
#endif
        try {
            const GlyphContours offset = OffsetContours(StackedStars(3000, false), 5, OffsetJoin::Round);
            _exit(offset.Count() >= 1 ? 0 : 2);
        } catch (...) {
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

#endif

// Joined a few at a time or at once, the offset is that of the one outline
// of all the stars.
class ManyCrossingOffset : public ::testing::TestWithParam<bool> {};

TEST_P(ManyCrossingOffset, IsTheOffsetOfTheirUnion) {
    const GlyphContours stars = StackedStars(300, GetParam());
    const GlyphContours offset = OffsetContours(stars, 5, OffsetJoin::Round);
    const GlyphContours ofUnion = OffsetContours(UnionOfContours(stars), 5, OffsetJoin::Round);
    ASSERT_EQ(offset.Count(), ofUnion.Count());
    EXPECT_NEAR(TotalArea(offset), TotalArea(ofUnion), 1e-6 * std::fabs(TotalArea(ofUnion)));
    EXPECT_FALSE(HasOverlaps(offset));
}

INSTANTIATE_TEST_SUITE_P(Directions, ManyCrossingOffset, ::testing::Bool(),
                         [](const auto& row) { return std::string(row.param ? "CounterClockwise" : "Clockwise"); });

// ---------------------------------------------------------------------------
// The nesting tests look only at contours whose boxes may hold a point; the
// answers are those of every pair. Random layouts of squares and diamonds,
// nested or apart, never touching, in both directions and in random order:
// a diamond's box holds points that the diamond does not.

struct Layout {
    std::vector<Points> contours;
};

void AddNested(std::mt19937& random, double x, double y, double side, int depth, Layout& layout) {
    std::uniform_int_distribution<int> coin(0, 1);
    const bool diamond = coin(random) == 1;
    Points shape =
        diamond ? Points{{x + side / 2, y}, {x, y + side / 2}, {x + side / 2, y + side}, {x + side, y + side / 2}}
                : Rectangle(x, y, x + side, y + side);
    if (coin(random) == 1) shape = Reversed(shape);
    layout.contours.push_back(shape);
    // One in the middle; small ones in the corners of the box, inside a
    // square, outside a diamond.
    if (depth == 0) return;
    std::uniform_int_distribution<int> children(0, 3);
    const double inner = side / 2.5;
    const int count = children(random);
    for (int k = 0; k < count; ++k) {
        if (k == 0) {
            AddNested(random, x + (side - inner) / 2, y + (side - inner) / 2, inner, depth - 1, layout);
        } else {
            const double corner = side / 8;
            const double cx = (k == 1 || k == 3) ? x + side / 32 : x + side - side / 32 - corner;
            const double cy = k == 3 ? y + side - side / 32 - corner : y + side / 32;
            AddNested(random, cx, cy, corner, 0, layout);
        }
    }
}

Layout RandomLayout(unsigned seed) {
    std::mt19937 random(seed);
    Layout layout;
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 9; ++column) AddNested(random, column * 120.0, row * 120.0, 100.0, 3, layout);
    // A frame round them all, whose box covers every other.
    layout.contours.push_back(Rectangle(-10, -10, 1090, 1090));
    if (std::uniform_int_distribution<int>(0, 1)(random) == 1)
        layout.contours.back() = Reversed(layout.contours.back());
    std::shuffle(layout.contours.begin(), layout.contours.end(), random);
    return layout;
}

// Winding number of a contour round a point not on it.
int WindingOf(const Points& contour, const TGlyphPoint& p) {
    int winding = 0;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const TGlyphPoint& a = contour[i];
        const TGlyphPoint& b = contour[(i + 1) % contour.size()];
        const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y) {
            if (b.y > p.y && cross > 0) ++winding;
        } else if (b.y <= p.y && cross < 0) {
            --winding;
        }
    }
    return winding;
}

// Every pair: some contour's first point wound round an even number of
// times, other than none, lies where the fill rules differ.
bool NestedSameWayEveryPair(const std::vector<Points>& contours) {
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const TGlyphPoint p = contours[i][0];
        int winding = Area(contours[i]) > 0 ? 1 : -1;
        for (std::size_t j = 0; j < contours.size(); ++j)
            if (j != i) winding += WindingOf(contours[j], p);
        if (winding != 0 && winding % 2 == 0) return true;
    }
    return false;
}

std::vector<Points> PointLists(const GlyphContours& contours) {
    std::vector<Points> lists;
    for (std::size_t i = 0; i < contours.Count(); ++i)
        lists.emplace_back(contours.Contour(i).begin(), contours.Contour(i).end());
    return lists;
}

class RandomNesting : public ::testing::TestWithParam<unsigned> {};

// As drawn at random; every contour turned by its nesting (holes against
// their outer contours: the rules agree); and so turned but for one
// contour, which then runs the way of the contour round it, if any.
TEST_P(RandomNesting, OverlapsAsEveryPairSays) {
    const Layout layout = RandomLayout(GetParam());
    ASSERT_GT(layout.contours.size(), 100u);
    EXPECT_EQ(HasOverlaps(Glyph(layout.contours)), NestedSameWayEveryPair(layout.contours));
    const std::vector<Points> oriented = PointLists(OrientByNesting(Glyph(layout.contours), true));
    EXPECT_FALSE(NestedSameWayEveryPair(oriented));
    EXPECT_FALSE(HasOverlaps(Glyph(oriented)));
    std::mt19937 random(GetParam());
    int found = 0;
    for (int k = 0; k < 20; ++k) {
        std::vector<Points> flipped = oriented;
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, flipped.size() - 1)(random);
        flipped[at] = Reversed(flipped[at]);
        const bool expected = NestedSameWayEveryPair(flipped);
        found += expected ? 1 : 0;
        EXPECT_EQ(HasOverlaps(Glyph(flipped)), expected) << "contour " << at << " turned";
    }
    EXPECT_GT(found, 0);
}

TEST_P(RandomNesting, DirectionsAsEveryPairSays) {
    const Layout layout = RandomLayout(GetParam());
    for (const bool counterClockwise : {true, false}) {
        const GlyphContours oriented = OrientByNesting(Glyph(layout.contours), counterClockwise);
        ASSERT_EQ(oriented.Count(), layout.contours.size());
        for (std::size_t c = 0; c < layout.contours.size(); ++c) {
            std::size_t depth = 0;
            for (std::size_t other = 0; other < layout.contours.size(); ++other)
                if (other != c && WindingOf(layout.contours[other], layout.contours[c][0]) != 0) ++depth;
            const bool wanted = (depth % 2 == 0) == counterClockwise;
            EXPECT_EQ(Area(oriented.Contour(c)) > 0, wanted) << "contour " << c << " depth " << depth;
            EXPECT_EQ(oriented.Contour(c).front(), layout.contours[c].front());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomNesting, ::testing::Range(1u, 13u),
                         [](const auto& row) { return "Seed" + std::to_string(row.param); });

// Nested the same way only in one corner of many: found wherever it lies.
TEST(ManyContours, OneNestedTheSameWayIsFound) {
    std::vector<Points> squares;
    for (int n = 0; n < 2000; ++n)
        squares.push_back(Rectangle(3.0 * (n % 50), 3.0 * (n / 50), 3.0 * (n % 50) + 2, 3.0 * (n / 50) + 2));
    EXPECT_FALSE(HasOverlaps(Glyph(squares)));
    for (const std::size_t at : {std::size_t{0}, std::size_t{777}, squares.size() - 1}) {
        std::vector<Points> nested = squares;
        const TGlyphPoint corner = squares[at][0];
        nested.push_back(Rectangle(corner.x + 0.5, corner.y + 0.5, corner.x + 1.5, corner.y + 1.5));
        EXPECT_TRUE(HasOverlaps(Glyph(nested))) << "inside square " << at;
        nested.back() = Reversed(nested.back());
        EXPECT_FALSE(HasOverlaps(Glyph(nested))) << "a hole in square " << at;
    }
}

// ---------------------------------------------------------------------------
// Offsets of any size: beyond Clipper's integers the coordinates could not
// be written anyway, which the caller reports; inward, everything goes.

struct DistanceCase {
    const char* name;
    double distance;
    enum { Offset, Nothing, TooLarge } outcome;
};
void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }

class OffsetDistance : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(OffsetDistance, OffsetsOrLeavesNothingOrIsTooLarge) {
    const DistanceCase& c = GetParam();
    const GlyphContours square = Glyph({Rectangle(0, 0, 100, 100)});
    for (const OffsetJoin join : {OffsetJoin::Round, OffsetJoin::Miter, OffsetJoin::Square}) {
        SCOPED_TRACE(static_cast<int>(join));
        switch (c.outcome) {
        case DistanceCase::Offset: {
            const GlyphContours offset = OffsetContours(square, c.distance, join);
            ASSERT_EQ(offset.Count(), 1u);
            for (const TGlyphPoint& p : offset.Points()) EXPECT_LE(std::fabs(p.x), 2.01 * std::fabs(c.distance) + 100);
            break;
        }
        case DistanceCase::Nothing:
            EXPECT_EQ(OffsetContours(square, c.distance, join).Count(), 0u);
            break;
        case DistanceCase::TooLarge:
            EXPECT_THROW(OffsetContours(square, c.distance, join), CoordinateOutOfRange);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OffsetDistance,
    ::testing::Values(
        DistanceCase{"Out1e17", 1e17, DistanceCase::Offset}, DistanceCase{"Out1e18", 1e18, DistanceCase::Offset},
        DistanceCase{"Out5e18", 5e18, DistanceCase::TooLarge}, DistanceCase{"Out1e19", 1e19, DistanceCase::TooLarge},
        DistanceCase{"Out1e300", 1e300, DistanceCase::TooLarge},
        DistanceCase{"Largest", std::numeric_limits<double>::max(), DistanceCase::TooLarge},
        DistanceCase{"In60", -60, DistanceCase::Nothing}, DistanceCase{"In1e18", -1e18, DistanceCase::Nothing},
        DistanceCase{"In1e19", -1e19, DistanceCase::Nothing}, DistanceCase{"In1e300", -1e300, DistanceCase::Nothing}),
    [](const auto& row) { return std::string(row.param.name); });

// Contours far out, offset by little: taken about their middle, they fit.
TEST(OffsetDistance, OfContoursFarOutStaysExact) {
    const GlyphContours far = Glyph({Rectangle(4e18, 4e18, 4e18 + 1024, 4e18 + 1024)});
    EXPECT_EQ(OffsetContours(far, 5, OffsetJoin::Miter).Count(), 1u);
}

// ---------------------------------------------------------------------------
// Four squares whose inner corners stand C apart from the middle: their
// exact offset by D has a hole in the middle only while D < C sqrt 2. The
// chords of the round joins sag inside the arcs, so a little beyond that a
// hole of some thousandths is left that the exact offset does not have; a
// little below it, the hole is real and stays.

struct RingCase {
    const char* name;
    double beyond;  // D - C sqrt 2
    std::size_t rings;
};
void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class FourSquaresOffset : public ::testing::TestWithParam<RingCase> {};

TEST_P(FourSquaresOffset, HasTheHoleOnlyWhereTheExactOffsetHasIt) {
    constexpr double kC = 10;
    const GlyphContours squares = Glyph({Rectangle(kC, kC, 100, 100), Rectangle(-100, kC, -kC, 100),
                                         Rectangle(-100, -100, -kC, -kC), Rectangle(kC, -100, 100, -kC)});
    const GlyphContours offset = OffsetContours(squares, kC * std::sqrt(2.0) + GetParam().beyond, OffsetJoin::Round);
    ASSERT_EQ(offset.Count(), GetParam().rings);
    if (GetParam().rings == 2) {
        const std::span<const TGlyphPoint> hole = Area(offset.Contour(0)) < 0 ? offset.Contour(0) : offset.Contour(1);
        EXPECT_LT(Area(hole), 0);
        for (const TGlyphPoint& p : hole) EXPECT_LT(std::hypot(p.x, p.y), 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FourSquaresOffset,
                         ::testing::Values(RingCase{"RealHole", -0.01, 2}, RingCase{"RealHoleBarely", -0.002, 2},
                                           RingCase{"JustBeyond", 0.003, 1}, RingCase{"Beyond", 0.018, 1},
                                           RingCase{"FarBeyond", 0.06, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext

namespace rimtext {
namespace {

// Along a long line the grid's cells follow the line: each box lies in a
// cell or two, and a point looks at a handful of boxes, not at every one
// (square cells over the row were slivers that made every box a wide one).
TEST(BoxGridAlongALine, LooksAtAFewBoxesForEachPoint) {
    for (const bool upright : {false, true}) {
        std::vector<PlaneBox> boxes;
        for (int i = 0; i < 4000; ++i) {
            const double along = 12.0 * i;
            boxes.push_back(upright ? PlaneBox{0.0, along, 10.0, along + 10.0}
                                    : PlaneBox{along, 0.0, along + 10.0, 10.0});
        }
        const BoxGrid grid(boxes, std::vector<bool>(boxes.size(), true));
        std::size_t most = 0;
        for (int i = 0; i < 4000; ++i) {
            const double along = 12.0 * i + 5.0;
            std::size_t looked = 0;
            bool found = false;
            grid.Candidates(upright ? 5.0 : along, upright ? along : 5.0, [&](std::size_t k) {
                ++looked;
                found = found || k == static_cast<std::size_t>(i);
            });
            ASSERT_TRUE(found) << "box " << i << " was not offered for its own centre";
            most = std::max(most, looked);
        }
        EXPECT_LE(most, 16u) << (upright ? "a column" : "a row");
    }
}

}  // namespace
}  // namespace rimtext
