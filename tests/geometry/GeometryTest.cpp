// The geometry of the hatching: exact axis cases, strict tolerances and the
// asymmetric segment window, each checked to the last bit where the result
// is meant to be exact.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

#include "geometry/Geometry.h"

namespace rimtext {
namespace {

// Checks four plane geometry functions, PolarPoint, Distance2D, DirectionAngle and IntersectLines,
// against hand-worked results. Most comparisons use EXPECT_EQ on long double, so a result off by
// one last bit fails; EXPECT_NEAR appears where the expected value is itself only a double. The
// larger groups are tables: a case struct holds inputs and expected values, a fixture class
// receives one row, and a TEST_P body runs it. The tests share no mutable state, so they can run
// in any order.
constexpr long double kPi = kPiExtended;

TAcadPoint P(long double x, long double y, long double z = 0.0L) { return TAcadPoint{x, y, z}; }

// --- PolarPoint -------------------------------------------------------------

TEST(PolarPoint, ZeroAngleMovesAlongX) {
    const TAcadPoint r = PolarPoint(P(1, 2, 3), 0.0, 5.0);
    EXPECT_EQ(r.x, 6.0L);
    EXPECT_EQ(r.y, 2.0L);
    EXPECT_EQ(r.z, 3.0L);
}

// One row of the axis table. The expected move is stored as a factor of 0, 1 or -1, so the test
// body can tell an untouched coordinate from a moved one.
struct AxisCase {
    const char* name;
    double angle;
    long double dx;  // multiples of dist
    long double dy;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of AxisCase; without it a failing row would be reported as raw bytes.
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class PolarPointAxis : public ::testing::TestWithParam<AxisCase> {};

// The axis angles come out of DirectionAngle in extended precision and are
// passed on as doubles; they must move one coordinate by exactly dist.
TEST_P(PolarPointAxis, MovesOneCoordinateExactly) {
    const AxisCase& c = GetParam();
    // 0.1 and 12345.678 have no exact binary form, so any detour through double or any stray
    // rounding would show in the comparisons below.
    const TAcadPoint p = P(0.1L, 12345.678L, -7);
    const double dist = -0.00001;
    const TAcadPoint r = PolarPoint(p, c.angle, dist);
    // The coordinate off the axis must come back as the very same value, not as p plus a tiny
    // cosine times dist. The other is compared with a sum done in long double, with dist widened
    // first. For the Pi row dx is -1 and dist is -0.00001, so x grows by 0.00001.
    EXPECT_EQ(r.x, c.dx == 0 ? p.x : p.x + c.dx * static_cast<long double>(dist));
    EXPECT_EQ(r.y, c.dy == 0 ? p.y : p.y + c.dy * static_cast<long double>(dist));
    EXPECT_EQ(r.z, p.z);
}

INSTANTIATE_TEST_SUITE_P(Angles, PolarPointAxis,
                         ::testing::Values(AxisCase{"Zero", 0.0, 1, 0},
                                           AxisCase{"HalfPi", static_cast<double>(kHalfPiExtended), 0, 1},
                                           AxisCase{"Pi", static_cast<double>(kPiExtended), -1, 0},
                                           AxisCase{"ThreeHalfPi", static_cast<double>(kThreeHalfPiExtended), 0, -1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PolarPoint, HalfPiFromDirectionAngleIsTheNearestDouble) {
    EXPECT_EQ(static_cast<double>(kHalfPiExtended), std::numbers::pi / 2);
    EXPECT_EQ(static_cast<double>(kPiExtended), std::numbers::pi);
}

TEST(PolarPoint, TwoPiTakesTheGeneralFormula) {
    const TAcadPoint p = P(1, 2);
    const TAcadPoint r = PolarPoint(p, 2 * std::numbers::pi, 1.0);
    // Widening the double keeps its value but selects the long double overloads of cos and sin,
    // which the exact comparison depends on. The distance is 1, so no factor is needed in the
    // expected sums.
    const long double a = 2 * std::numbers::pi;
    EXPECT_EQ(r.x, p.x + std::cos(a));
    EXPECT_EQ(r.y, p.y + std::sin(a));
    EXPECT_NE(r.y, p.y);  // sin of the double 2pi is not 0
}

TEST(PolarPoint, NegativeQuarterTurnIsNotNormalised) {
    const TAcadPoint r = PolarPoint(P(0, 0), -std::numbers::pi / 2, 2.0);
    EXPECT_NEAR(static_cast<double>(r.y), -2.0, 1e-15);
    // The cosine of the double nearest -pi/2 is about 6e-17, so x ends near 1.2e-16. An exact 0
    // here would mean the angle had been folded onto the 3/2 pi axis case.
    EXPECT_NE(r.x, 0.0L);  // general formula: cos(-pi/2) is not exactly 0
}

// --- Distance2D -------------------------------------------------------------

TEST(Distance2D, IgnoresZ) { EXPECT_EQ(Distance2D(P(0, 0, 7), P(3, 4, -7)), 5.0L); }

TEST(Distance2D, AlongALineIsTheExactDifference) {
    // Hatch crossings share one y; their distance is |dx| to the last bit.
    const long double x = 0.1L;
    // The difference is 0.1 - (-200), written as x + 200 and rounded once in long double. Squaring
    // it and taking the root could lose the last bit.
    EXPECT_EQ(Distance2D(P(-200, 3), P(x, 3)), x + 200);
}

// --- DirectionAngle ---------------------------------------------------------

struct AngleCase {
    const char* name;
    long double bx;
    long double by;
    long double expected;
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.name; }

class DirectionAngleCases : public ::testing::TestWithParam<AngleCase> {};

// Measuring from the origin makes bx and by the differences themselves, so the tolerance rows test
// the exact values written in the table.
TEST_P(DirectionAngleCases, FromOrigin) {
    const AngleCase& c = GetParam();
    EXPECT_EQ(DirectionAngle(P(0, 0), P(c.bx, c.by)), c.expected);
}

// A difference of 0.000009 counts as zero, while exactly 0.00001 does not and goes through atan.
// The vertical test comes before the horizontal one: with both differences at 0.000009 the answer
// is half pi, not 0. Among vertical cases only a positive y difference gives half pi, so
// coincident points yield three halves pi. A direction just below the positive x axis gives 0, not
// nearly 2 pi.
INSTANTIATE_TEST_SUITE_P(
    Table, DirectionAngleCases,
    ::testing::Values(AngleCase{"Coincident", 0, 0, kThreeHalfPiExtended},
                      AngleCase{"NearlyVerticalUp", 0.000009L, 5, kHalfPiExtended},
                      AngleCase{"NearlyVerticalDown", 0.000009L, -5, kThreeHalfPiExtended},
                      AngleCase{"NearlyLeft", -3, 0.000009L, kPi}, AngleCase{"NearlyRightBelow", 3, -0.000009L, 0},
                      AngleCase{"ShortBothWaysCountsVertical", 0.000009L, 0.000009L, kHalfPiExtended},
                      AngleCase{"ShortBothWaysDown", -0.000009L, -0.000009L, kThreeHalfPiExtended},
                      AngleCase{"ToleranceIsStrictX", 0.00001L, 5, std::atan(5 / 0.00001L)},
                      AngleCase{"ToleranceIsStrictY", 5, 0.00001L, std::atan(0.00001L / 5)},
                      AngleCase{"FirstQuadrant", 1, 1, kPi / 4}, AngleCase{"SecondQuadrant", -1, 1, kPi - kPi / 4},
                      AngleCase{"ThirdQuadrant", -1, -1, kPi + kPi / 4},
                      AngleCase{"FourthQuadrant", 1, -1, 2 * kPi - kPi / 4}, AngleCase{"Right", 600, 0, 0},
                      AngleCase{"Left", -600, 0, kPi}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DirectionAngle, QuadrantsMatchFiveAndSevenQuarters) {
    EXPECT_NEAR(static_cast<double>(DirectionAngle(P(0, 0), P(-1, -1))), 5 * std::numbers::pi / 4, 1e-15);
    // Doubles between 4 and 8 lie about 8.9e-16 apart, so 1e-15 lets this angle, near 5.498,
    // differ by one step at most.
    EXPECT_NEAR(static_cast<double>(DirectionAngle(P(0, 0), P(1, -1))), 7 * std::numbers::pi / 4, 1e-15);
    EXPECT_NEAR(static_cast<double>(DirectionAngle(P(0, 0), P(-1, 1))), 3 * std::numbers::pi / 4, 1e-15);
}

TEST(DirectionAngle, MeasuresFromTheFirstPoint) {
    EXPECT_EQ(DirectionAngle(P(10, 10), P(10.000001L, 20)), kHalfPiExtended);
    EXPECT_EQ(DirectionAngle(P(10, 20), P(10, 10)), kThreeHalfPiExtended);
}

// --- IntersectLines ---------------------------------------------------------

struct IntersectCase {
    // The first line runs from p1 to p2, the second from p3 to p4. The expected x and y are read
    // only when found is true; rows without a crossing just carry zeros.
    const char* name;
    TAcadPoint p1, p2, p3, p4;
    bool segmentsOnly;
    bool found;
    long double x, y;
};

void PrintTo(const IntersectCase& c, std::ostream* os) { *os << c.name; }

class IntersectLinesCases : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(IntersectLinesCases, Table) {
    const IntersectCase& c = GetParam();
    // A recognisable start value shows whether a failed call wrote to its output argument, which
    // has to keep all three coordinates.
    const TAcadPoint untouched = P(-99, -99, -99);
    TAcadPoint x = untouched;
    ASSERT_EQ(IntersectLines(c.p1, c.p2, c.p3, c.p4, c.segmentsOnly, x), c.found);
    if (c.found) {
        EXPECT_EQ(x.x, c.x);
        EXPECT_EQ(x.y, c.y);
        EXPECT_EQ(x.z, c.p1.z);
    } else {
        EXPECT_EQ(x.x, untouched.x);
        EXPECT_EQ(x.y, untouched.y);
        EXPECT_EQ(x.z, untouched.z);
    }
}

// With segmentsOnly set, a crossing at the start of either segment is rejected and one at its end
// accepted, so reversing a segment can change the answer: (1,0) to (1,2) misses the first segment,
// (1,2) to (1,0) hits it. Parallel, collinear and zero-length input finds nothing even for
// unbounded lines. In the tolerance rows the directions are (1,0) and (0,1e-12), giving a
// determinant of 1e-12, then (0,2e-12), giving twice that.
INSTANTIATE_TEST_SUITE_P(
    Table, IntersectLinesCases,
    ::testing::Values(IntersectCase{"Crossing", P(0, 0, 4), P(2, 0), P(1, -1), P(1, 1), true, true, 1, 0},
                      IntersectCase{"AtFirstStartRejected", P(0, 0), P(2, 0), P(0, -1), P(0, 1), true, false, 0, 0},
                      IntersectCase{"AtFirstStartLines", P(0, 0), P(2, 0), P(0, -1), P(0, 1), false, true, 0, 0},
                      IntersectCase{"AtFirstEndAccepted", P(0, 0), P(2, 0), P(2, -1), P(2, 1), true, true, 2, 0},
                      IntersectCase{"AtSecondStartRejected", P(0, 0), P(2, 0), P(1, 0), P(1, 2), true, false, 0, 0},
                      IntersectCase{"AtSecondEndAccepted", P(0, 0), P(2, 0), P(1, 2), P(1, 0), true, true, 1, 0},
                      IntersectCase{"BeyondFirstEnd", P(0, 0), P(2, 0), P(3, -1), P(3, 1), true, false, 0, 0},
                      IntersectCase{"BeyondFirstEndLines", P(0, 0), P(2, 0), P(3, -1), P(3, 1), false, true, 3, 0},
                      IntersectCase{"Parallel", P(0, 0), P(2, 0), P(0, 1), P(2, 1), true, false, 0, 0},
                      IntersectCase{"ParallelLines", P(0, 0), P(2, 0), P(0, 1), P(2, 1), false, false, 0, 0},
                      IntersectCase{"Collinear", P(0, 0), P(2, 0), P(1, 0), P(3, 0), false, false, 0, 0},
                      IntersectCase{"DegenerateSecond", P(0, 0), P(2, 0), P(1, 0), P(1, 0), false, false, 0, 0},
                      IntersectCase{"DegenerateFirst", P(1, 1), P(1, 1), P(0, 0), P(2, 2), false, false, 0, 0},
                      // |D| = 1e-12 exactly is still parallel; a hair more is not.
                      IntersectCase{"DeterminantAtTolerance", P(0, 0), P(1, 0), P(0.5L, -0.5e-12L), P(0.5L, 0.5e-12L),
                                    false, false, 0, 0},
                      IntersectCase{"DeterminantAboveTolerance", P(0, 0), P(1, 0), P(0.5L, -1e-12L), P(0.5L, 1e-12L),
                                    false, true, 0.5L, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IntersectLines, CrossingIsComputedAlongTheFirstLine) {
    // y comes from the first line's own y plus t * 0: exactly the hatch line.
    TAcadPoint x;
    // The second line climbs from -7 to 9 and meets y = 0.3 at 7.3/16 of its length, inside both
    // segments. A y computed along that line would carry rounding from the fraction.
    ASSERT_TRUE(IntersectLines(P(-200, 0.3L), P(400, 0.3L), P(0.1L, -7), P(0.2L, 9), true, x));
    EXPECT_EQ(x.y, 0.3L);
}

}  // namespace
}  // namespace rimtext
