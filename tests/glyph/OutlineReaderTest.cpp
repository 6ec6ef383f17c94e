// The outline walk: contours, the closing rule, the cut-short rules and the
// buffer bounds, on hand-built outline buffers.

#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "glyph/OutlineReader.h"
#include "fixtures/OutlineBuilder.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::OutlineBuilder;
using test::Points;
using test::WalkAll;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// k distinct points on a grid well away from the other test points.
Points GridPoints(int k, double y0 = 1000.0) {
    Points points;
    // The division i / 100 is on integers, so a hundred points in a row share one y: i = 250 gives
    // (50, y0 + 2). No two values of i give the same pair, so the walk drops none of them as
    // duplicates and the limit tests can count entries by adding up points.
    for (int i = 0; i < k; ++i) points.push_back({static_cast<double>(i % 100), y0 + i / 100});
    return points;
}

// Expected lists begin with the contour's start point, which comes from the header and not from a
// record, so it is put in front of the grid points here.
Points Concat(TGlyphPoint first, const Points& rest) {
    Points all{first};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// ---- byte layout ----

TEST(OutlineLayout, ReadsLittleEndianFixedValuesAtAnyAlignment) {
    // Within a FIXED the fraction comes first and the signed whole part second, both low byte
    // first. The size adds up as 16 header bytes, 4 for the record header and 8 for its one point,
    // which is the 28 in cb.
    const std::vector<std::uint8_t> contour = {
        0x1C, 0x00, 0x00, 0x00,  // cb = 28
        0x18, 0x00, 0x00, 0x00,  // dwType = 24
        0x00, 0x80, 0xFE, 0xFF,  // x: fract 0x8000, value -2 -> -1.5
        0x00, 0x40, 0x02, 0x00,  // y: fract 0x4000, value 2 -> 2.25
        0x01, 0x00, 0x01, 0x00,  // TT_PRIM_LINE, one point
        0x00, 0x00, 0x03, 0x00,  // x: 3.0
        0x01, 0x00, 0xFF, 0xFF,  // y: -1 + 1/65536
    };
    // The fraction is added to the whole part even when that is negative: -2 + 0x8000 / 65536 =
    // -1.5, and -1 + 1 / 65536 for the last y.
    const Points expected{{-1.5, 2.25}, {3.0, -1.0 + 1.0 / 65536.0}};
    // Filler bytes in front move the same contour to four successive start addresses, so 2-byte
    // and 4-byte fields land on aligned and unaligned positions alike.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        std::vector<std::uint8_t> storage(shift, 0xAA);
        storage.insert(storage.end(), contour.begin(), contour.end());
        std::vector<Points> seen;
        WalkOutline(std::span(storage).subspan(shift), 5,
                    [&](const ContourPoints& c) { seen.emplace_back(c.points.begin(), c.points.begin() + c.count); });
        // Matching the whole list also checks that one contour, and no more, was reported.
        EXPECT_THAT(seen, ElementsAre(expected)) << "shift " << shift;
    }
}

// ---- PointFxToXY and DoubleToFixed ----

struct FixedCase {
    // Counts 65536ths and is unsigned; value carries the sign. The expected double is value +
    // fract / 65536.
    std::uint16_t fract;
    std::int16_t value;
    double expected;
};

// setw holds for the next output alone, so it pads the number and not the literal prefix: 1
// becomes 0x0001. The text serves both failure messages and test names, and has just letters and
// digits, as GoogleTest requires of names.
std::string FractionText(std::uint16_t fract) {
    std::ostringstream text;
    text << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << fract;
    return text.str();
}

// GoogleTest finds this overload through the parameter's namespace, so it has to stay beside the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << "value " << c.value << " fraction " << FractionText(c.fract);
}

class PointFxToXYTest : public ::testing::TestWithParam<FixedCase> {};

// Both coordinates get the same FIXED, so one row checks x and y, but a swap of the two would not
// show here; the layout test above has different values for that. Exact comparison is right
// because a double holds any 16.16 value without rounding.
TEST_P(PointFxToXYTest, IsValuePlusFractionExactly) {
    const FixedCase c = GetParam();
    const TGlyphPoint p = PointFxToXY(POINTFX{FIXED{c.fract, c.value}, FIXED{c.fract, c.value}});
    EXPECT_EQ(p.x, c.expected);
    EXPECT_EQ(p.y, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PointFxToXYTest,
    ::testing::Values(FixedCase{0, 0, 0.0}, FixedCase{0x8000, 1, 1.5},
                      FixedCase{0x8000, -2, -1.5},  // the fraction adds, also below zero
                      FixedCase{0x0001, -1, -65535.0 / 65536.0}, FixedCase{0xFFFF, 0x7FFF, 32767.0 + 65535.0 / 65536.0},
                      FixedCase{0x0000, -32768, -32768.0}, FixedCase{0xFFFF, -32768, -32768.0 + 65535.0 / 65536.0}),
    [](const auto& row) {
        // GoogleTest needs distinct names within a suite. Neither part is enough alone: -32768
        // occurs with two fractions, and the fraction 0x8000 occurs with two values.
        return "Value" + test::TestNameOf(row.param.value) + "Fraction" + FractionText(row.param.fract);
    });

struct ToFixedCase {
    double d;
    std::uint16_t fract;
    std::int16_t value;
};
void PrintTo(const ToFixedCase& c, std::ostream* os) { *os << test::NumberText(c.d); }

class DoubleToFixedTest : public ::testing::TestWithParam<ToFixedCase> {};

// The result is a 32-bit word cut in two: value is the high half read as signed, fract the low
// half. For -1.5 the scaled number is -98304, or 0xFFFE8000, which splits into -2 and 0x8000.
TEST_P(DoubleToFixedTest, TruncatesTowardZeroAndKeepsLow32Bits) {
    const ToFixedCase c = GetParam();
    const FIXED f = DoubleToFixed(c.d);
    EXPECT_EQ(f.fract, c.fract) << c.d;
    EXPECT_EQ(f.value, c.value) << c.d;
}

// The rows beyond the 16.16 range pin the wrap-around: -65536.25 scales to -4294983680, whose low
// 32 bits are 0xFFFFC000, so the result is value -1 and fraction 0xC000. 1e300 is a multiple of a
// far higher power of two, so its low bits are zero; NaN and infinity are expected to give zero as
// well.
INSTANTIATE_TEST_SUITE_P(Values, DoubleToFixedTest,
                         ::testing::Values(ToFixedCase{1.0, 0, 1}, ToFixedCase{0.0, 0, 0}, ToFixedCase{1.5, 0x8000, 1},
                                           ToFixedCase{-1.5, 0x8000, -2},           // -98304 = 0xFFFE8000
                                           ToFixedCase{2.9999999999, 0xFFFF, 2},    // 196607.99.. -> 196607
                                           ToFixedCase{-2.9999999999, 0x0001, -3},  // -196607 = 0xFFFD0001
                                           ToFixedCase{-0.4 / 65536.0, 0, 0},       // toward zero, not down
                                           ToFixedCase{-1.0 / 65536.0, 0xFFFF, -1},
                                           ToFixedCase{32768.0, 0, -32768},         // 0x80000000
                                           ToFixedCase{65536.0 + 0.25, 0x4000, 0},  // only the low 32 bits
                                           ToFixedCase{-65536.0 - 0.25, 0xC000, -1}, ToFixedCase{1e300, 0, 0},
                                           ToFixedCase{std::numeric_limits<double>::quiet_NaN(), 0, 0},
                                           ToFixedCase{std::numeric_limits<double>::infinity(), 0, 0}),
                         [](const auto& row) { return "Value" + test::TestNameOf(row.param.d); });

// ---- PointInList ----

TEST(PointInList, ComparesBothCoordinatesExactlyWithinCount) {
    const TGlyphPoint list[] = {{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}};
    // The count decides what is searched, not the array: with a count of 0 even the first entry is
    // not found.
    EXPECT_FALSE(PointInList(list, 0, {1.0, 2.0}));
    EXPECT_TRUE(PointInList(list, 1, {1.0, 2.0}));
    EXPECT_TRUE(PointInList(list, 3, {5.0, 6.0}));
    EXPECT_FALSE(PointInList(list, 2, {5.0, 6.0}));  // beyond count
    EXPECT_FALSE(PointInList(list, 3, {1.0, 4.0}));  // x of one entry, y of another
    // The offset is half of one FIXED step. Spline samples can fall between steps, so a comparison
    // with a tolerance, or one that rounds to FIXED first, would merge points that differ.
    EXPECT_FALSE(PointInList(list, 3, {3.0 + 1.0 / 131072.0, 4.0}));
}

// ---- the walk and the closing rule ----

TEST(OutlineWalk, StraightContoursListEachDistinctPointOnceInOutlineOrder) {
    const auto buffer = OutlineBuilder()
                            .Contour({0, 0})
                            .Line({{10, 0}, {10, 10}, {0, 10}, {0, 0}})  // ends at its start
                            .Contour({20, 0})
                            .Line({{30, 0}})
                            .Line({{30, 10}, {20, 10}, {30, 0}})  // ends on a listed point
                            .Bytes();
    // Both contours end on a point already in their list, so the closing rule adds nothing. The
    // second one also shows that the final point need not be the start: (30, 0) was listed by an
    // earlier record.
    EXPECT_THAT(WalkAll(buffer, 5),
                ElementsAre(Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, Points{{20, 0}, {30, 0}, {30, 10}, {20, 10}}));
}

TEST(OutlineWalk, RevisitedPointKeepsOnlyItsFirstVisit) {
    const auto buffer = OutlineBuilder().Contour({0, 0}).Line({{10, 0}, {10, 10}, {10, 0}, {20, 0}, {0, 0}}).Bytes();
    // The return to (10, 0) leaves no trace, so (10, 10) is followed directly by (20, 0), and the
    // final (0, 0) is dropped as the start point.
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{0, 0}, {10, 0}, {10, 10}, {20, 0}}));
}

TEST(OutlineWalk, HeaderOnlyContourIsItsStartPointAndTheWalkGoesOn) {
    const auto buffer = OutlineBuilder().Contour({7, 8}).Contour({1, 1}).Line({{2, 1}}).Bytes();
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{7, 8}}, Points{{1, 1}, {2, 1}}));
}

TEST(OutlineWalk, EmptyBufferHasNoContour) { EXPECT_THAT(WalkAll({}, 5), IsEmpty()); }

class NoSubdivisionTest : public ::testing::TestWithParam<int> {};

// A count of zero or less gives no samples, so the list holds just the start when the record ends.
// If the last point read is not in the list, the closing rule adds the start once more and then
// that point. If it is listed, as (0, 0) is in the second contour, nothing is added.
TEST_P(NoSubdivisionTest, SplineOnlyContourEndsWithStartStartLast) {
    const auto buffer = OutlineBuilder()
                            .Contour({0, 0})
                            .QSpline({{5, 10}, {10, 0}})
                            .Contour({0, 0})
                            .QSpline({{5, 10}, {0, 0}})  // ends at its start
                            .Bytes();
    EXPECT_THAT(WalkAll(buffer, GetParam()), ElementsAre(Points{{0, 0}, {0, 0}, {10, 0}}, Points{{0, 0}}));
}

// The smallest int has no positive counterpart, so negating it or subtracting from it would
// overflow. The row keeps such arithmetic out of the handling of negative counts.
INSTANTIATE_TEST_SUITE_P(Counts, NoSubdivisionTest, ::testing::Values(0, -1, std::numeric_limits<int>::min()),
                         test::NumberedRows("Subdivisions"));

TEST(OutlineWalk, SplineRecordWithoutTableRowLeavesTheClosingRuleToAddItsEnd) {
    // One point (2 gathered) and sixteen points (17 gathered) have no row.
    Points sixteen;
    // The last point is (16, 1), since 16 % 3 is 1. It differs from the start, so the closing rule
    // has something to add.
    for (int i = 1; i <= 16; ++i) sixteen.push_back({static_cast<double>(i), static_cast<double>(i % 3)});
    const auto buffer = OutlineBuilder().Contour({0, 0}).QSpline({{4, 4}}).Contour({0, 0}).QSpline(sixteen).Bytes();
    EXPECT_THAT(WalkAll(buffer, 5),
                ElementsAre(Points{{0, 0}, {0, 0}, {4, 4}}, Points{{0, 0}, {0, 0}, sixteen.back()}));
}

TEST(OutlineWalk, PointsBeyondTwentyAreDroppedButStillBecomeTheCurrentPoint) {
    // Gathering begins with the current point, so a record of 25 points would make 26 entries,
    // well over the twenty that are kept.
    Points many;
    for (int i = 1; i <= 25; ++i) many.push_back({static_cast<double>(i), 1.0});
    const auto buffer = OutlineBuilder().Contour({0, 0}).QSpline(many).Bytes();
    // 20 gathered points have no row; the closing rule then adds S and the
    // 25th point, the last one read.
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{0, 0}, {0, 0}, {25, 1}}));
}

TEST(OutlineWalk, SplineRecordStartsAtTheCurrentPointAndIsSampled) {
    const auto buffer = OutlineBuilder()
                            .Contour({0, 0})
                            .Line({{8, 0}})
                            .QSpline({{16, 8}, {8, 16}})  // G0 = (8, 0)
                            .Line({{0, 16}})
                            .Bytes();
    // With two subdivisions the curve is sampled at 0.5 and 1. At 0.5 the weights are 1/4, 1/2,
    // 1/4, so x = 2 + 8 + 2 = 12 and y = 0 + 4 + 4 = 8. The sample at 1 is the end (8, 16), from
    // which the next line record goes on. The spline's own start (8, 0) is not listed again.
    EXPECT_THAT(WalkAll(buffer, 2), ElementsAre(Points{{0, 0}, {8, 0}, {12, 8}, {8, 16}, {0, 16}}));
}

TEST(OutlineWalk, SplineEndingAtTheStartPointSkipsItsLastSample) {
    const auto buffer = OutlineBuilder().Contour({0, 0}).Line({{8, 0}}).QSpline({{4, 8}, {0, 0}}).Bytes();
    // The middle sample is (2 + 2 + 0, 0 + 4 + 0) = (4, 4). The sample at 1 is (0, 0), already
    // listed as the start, so neither the sampling nor the closing rule adds it.
    EXPECT_THAT(WalkAll(buffer, 2), ElementsAre(Points{{0, 0}, {8, 0}, {4, 4}}));
}

// ---- cut-short rules ----

class UnknownRecordTypeTest : public ::testing::TestWithParam<std::uint16_t> {};

// The odd record has a proper point count, and what follows it is well formed, so its type alone
// is what stops the walk. Neither the later line record nor the second contour may appear.
TEST_P(UnknownRecordTypeTest, KeepsEarlierPointsAndEndsTheWalk) {
    const auto buffer = OutlineBuilder()
                            .Contour({0, 0})
                            .Line({{10, 0}, {10, 10}})
                            .Record(GetParam(), {{5, 5}, {6, 6}})
                            .Line({{0, 10}})
                            .Contour({50, 50})
                            .Line({{60, 50}})
                            .Bytes();
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{0, 0}, {10, 0}, {10, 10}}));
}

// The cubic type is a real record type of the platform, yet it is treated like the unknown ones.
// If support for it is added, its row here and the other tests that use it to cut a contour have
// to change.
INSTANTIATE_TEST_SUITE_P(Types, UnknownRecordTypeTest,
                         ::testing::Values(kTtPrimCSpline, std::uint16_t{0}, std::uint16_t{4}, std::uint16_t{0xFFFF}),
                         test::NumberedRows("Type"));

TEST(OutlineWalk, ContourCutShortIsStillClosed) {
    // With no subdivision the spline adds nothing; the cubic record then cuts
    // the contour short, and the closing rule still adds S and the spline end.
    const auto buffer = OutlineBuilder()
                            .Contour({0, 0})
                            .QSpline({{5, 5}, {10, 0}})
                            .Record(kTtPrimCSpline, {{1, 1}, {2, 2}, {3, 3}})
                            .Contour({50, 50})
                            .Bytes();
    // Closing the contour does not resume the walk: the one at (50, 50) is absent although its
    // header is intact.
    EXPECT_THAT(WalkAll(buffer, 0), ElementsAre(Points{{0, 0}, {0, 0}, {10, 0}}));
}

TEST(OutlineWalk, HeaderTypeOtherThanPolygonEndsTheWalk) {
    const auto first = OutlineBuilder().Contour({0, 0}, std::nullopt, 25).Line({{1, 1}}).Bytes();
    // A wrong header type yields no contour at all, not even the start point.
    EXPECT_THAT(WalkAll(first, 5), IsEmpty());

    const auto second = OutlineBuilder()
                            .Contour({0, 0})
                            .Line({{1, 1}})
                            .Contour({5, 5}, std::nullopt, 0)
                            .Line({{6, 6}})
                            .Contour({9, 9})
                            .Bytes();
    // The contour before the bad header stays, and the valid one at (9, 9) behind it is not
    // reached.
    EXPECT_THAT(WalkAll(second, 5), ElementsAre(Points{{0, 0}, {1, 1}}));
}

TEST(ReadingLimit, StraightContourEndsWithItsPoint1101AndNoLaterContourIsRead) {
    const Points grid = GridPoints(1200);
    const auto buffer = OutlineBuilder().Contour({-5, -5}).Line(grid).Contour({-9, -9}).Line({{-8, -8}}).Bytes();
    const auto contours = WalkAll(buffer, 5);
    ASSERT_THAT(contours, SizeIs(1));
    // The start and 1100 grid points make 1101 entries, the first count above 1100, and reading
    // stops there. The last point read is in the list, so no closing points follow.
    EXPECT_EQ(contours[0], Concat({-5, -5}, Points(grid.begin(), grid.begin() + 1100)));
}

TEST(ReadingLimit, LimitPassedInAnEarlyRecordSkipsTheLaterRecords) {
    const Points grid = GridPoints(1300);
    // The first record brings the list to 601 entries and the second passes the limit after 500 of
    // its 600 points. (-7, -7) must not show up, neither as a point nor through the closing rule.
    const auto buffer = OutlineBuilder()
                            .Contour({-5, -5})
                            .Line(Points(grid.begin(), grid.begin() + 600))
                            .Line(Points(grid.begin() + 600, grid.begin() + 1200))
                            .Line({{-7, -7}})
                            .Contour({-9, -9})
                            .Bytes();
    const auto contours = WalkAll(buffer, 5);
    ASSERT_THAT(contours, SizeIs(1));
    EXPECT_EQ(contours[0], Concat({-5, -5}, Points(grid.begin(), grid.begin() + 1100)));
}

TEST(ReadingLimit, LimitPassedByTheLastStraightPointStillEndsTheWalk) {
    // Here the entry that passes the limit, 1 + 1100 = 1101, is also the last point of its
    // contour. Nothing of this contour is lost, yet the next one is still not read.
    const auto at = OutlineBuilder().Contour({-5, -5}).Line(GridPoints(1100)).Contour({-9, -9}).Bytes();
    const auto contours = WalkAll(at, 5);
    ASSERT_THAT(contours, SizeIs(1));
    EXPECT_THAT(contours[0], SizeIs(1101));

    // One point fewer gives exactly 1100 entries, which does not pass the limit, so the walk goes
    // on.
    const auto below = OutlineBuilder().Contour({-5, -5}).Line(GridPoints(1099)).Contour({-9, -9}).Bytes();
    EXPECT_THAT(WalkAll(below, 5), ElementsAre(SizeIs(1100), Points{{-9, -9}}));
}

TEST(ReadingLimit, RepeatedPointsDoNotCountTowardsTheLimit) {
    Points zigzag;
    // The points alternate between (0, 0) and (1, 0), so 2000 points read leave two entries. The
    // limit looks at the length of the list, not at the number of points read.
    for (int i = 0; i < 2000; ++i) zigzag.push_back({static_cast<double>(i % 2), 0.0});
    const auto buffer = OutlineBuilder().Contour({0, 0}).Line(zigzag).Contour({9, 9}).Bytes();
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{0, 0}, {1, 0}}, Points{{9, 9}}));
}

TEST(ReadingLimit, SplinePassingTheLimitAsLastRecordCompletesTheContour) {
    // 1098 entries, then a spline sampled at 0.2, 0.4, 0.6 -> 1101: it stops
    // short of its end, which the closing rule adds after S.
    const auto buffer = OutlineBuilder()
                            .Contour({-5, -5})
                            .Line(GridPoints(1097))
                            .QSpline({{-100, 50}, {-200, 0}})
                            .Contour({-9, -9})
                            .Line({{-8, -8}})
                            .Bytes();
    const auto contours = WalkAll(buffer, 5);
    // Unlike a straight record, a spline that passes the limit does not end the walk when it is
    // the last record of its contour.
    ASSERT_THAT(contours, SizeIs(2));
    ASSERT_THAT(contours[0], SizeIs(1103));
    EXPECT_EQ(contours[0][1101], (TGlyphPoint{-5, -5}));
    EXPECT_EQ(contours[0][1102], (TGlyphPoint{-200, 0}));
    EXPECT_EQ(contours[1], (Points{{-9, -9}, {-8, -8}}));
}

TEST(ReadingLimit, RecordAfterASplinePassingTheLimitCutsTheContourShort) {
    const auto buffer = OutlineBuilder()
                            .Contour({-5, -5})
                            .Line(GridPoints(1097))
                            .QSpline({{-100, 50}, {-200, 0}})
                            .Line({{-300, 0}})
                            .Contour({-9, -9})
                            .Bytes();
    const auto contours = WalkAll(buffer, 5);
    // The extra line record is all that differs from the test above, and it turns the completed
    // contour into a cut one, so (-9, -9) is gone.
    ASSERT_THAT(contours, SizeIs(1));
    ASSERT_THAT(contours[0], SizeIs(1103));
    // The closing rule uses the last point read, which is the spline's end. (-300, 0) belongs to
    // the record that was skipped.
    EXPECT_EQ(contours[0].back(), (TGlyphPoint{-200, 0}));
}

TEST(ReadingLimit, LongestSplineRowAndClosingRuleReachAtMost1109Points) {
    Points spline;
    // Negative coordinates keep the samples clear of the grid, where y starts at 1000. A sample
    // that matched a listed point would be dropped and the total would fall short of 1109.
    for (int k = 1; k <= 14; ++k) spline.push_back({-20.0 * k, k % 2 == 0 ? -500.0 : -400.0});
    const auto buffer =
        OutlineBuilder().Contour({-5, -5}).Line(GridPoints(1099)).QSpline(spline).Contour({-9, -9}).Bytes();
    const auto contours = WalkAll(buffer, 5);
    ASSERT_THAT(contours, SizeIs(2));
    // The start and 1099 grid points make 1100, the highest count at which another record is still
    // read. The fourteen points and the current one bring the list to 1107, and the closing rule
    // adds two.
    ASSERT_THAT(contours[0], SizeIs(1109));
    EXPECT_EQ(contours[0][1107], (TGlyphPoint{-5, -5}));
    EXPECT_EQ(contours[0][1108], spline.back());
}

struct LimitReportCase {
    // Doubles as the test name, so it must be unique in the table and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<std::uint8_t> buffer;
    // True when the limit was passed, even if the walk then went on to later contours.
    bool cutAtLimit;
};
void PrintTo(const LimitReportCase& c, std::ostream* os) { *os << c.name; }

class ReadingLimitReport : public ::testing::TestWithParam<LimitReportCase> {};

// The walk tells its caller when the limit cut a contour, so that lettering
// with part of a glyph missing is never taken for whole; other cuts
// (records it cannot read) are the platform's outline and stay quiet.
TEST_P(ReadingLimitReport, SaysWhetherTheLimitCutAContour) {
    // The visitor does nothing, because the report is the walk's return value and does not depend
    // on what the caller does with the contours.
    EXPECT_EQ(WalkOutline(GetParam().buffer, 5, [](const ContourPoints&) {}).cutAtReadingLimit, GetParam().cutAtLimit);
}

// LastStraightPoint and BelowTheLimit bracket the limit with 1101 and 1100 entries.
// SplineAsLastRecord expects true although the walk continues after that contour, so the flag is
// not the same as an early end. CubicRecord is the opposite: the contour is cut, but by its record
// type, so the flag stays false.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadingLimitReport,
    ::testing::Values(
        LimitReportCase{"StraightBeyond", OutlineBuilder().Contour({-5, -5}).Line(GridPoints(1200)).Bytes(), true},
        LimitReportCase{"EarlyRecord",
                        OutlineBuilder().Contour({-5, -5}).Line(GridPoints(1150)).Line({{-7, -7}}).Bytes(), true},
        LimitReportCase{"LastStraightPoint",
                        OutlineBuilder().Contour({-5, -5}).Line(GridPoints(1100)).Contour({-9, -9}).Bytes(), true},
        LimitReportCase{"BelowTheLimit",
                        OutlineBuilder().Contour({-5, -5}).Line(GridPoints(1099)).Contour({-9, -9}).Bytes(), false},
        LimitReportCase{"SplineAsLastRecord",
                        OutlineBuilder()
                            .Contour({-5, -5})
                            .Line(GridPoints(1097))
                            .QSpline({{-100, 50}, {-200, 0}})
                            .Contour({-9, -9})
                            .Bytes(),
                        true},
        LimitReportCase{"RecordAfterSpline",
                        OutlineBuilder()
                            .Contour({-5, -5})
                            .Line(GridPoints(1097))
                            .QSpline({{-100, 50}, {-200, 0}})
                            .Line({{-300, 0}})
                            .Bytes(),
                        true},
        LimitReportCase{"CubicRecord",
                        OutlineBuilder().Contour({0, 0}).Record(kTtPrimCSpline, {{1, 1}, {2, 2}, {3, 0}}).Bytes(),
                        false}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- buffer bounds ----

TEST(OutlineBounds, HeaderThatDoesNotFitEndsTheWalk) {
    auto buffer = OutlineBuilder().Contour({0, 0}).Line({{1, 1}}).Contour({5, 5}).Bytes();
    buffer.pop_back();  // the second header is one byte short
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{0, 0}, {1, 1}}));
}

TEST(OutlineBounds, RecordThatDoesNotFitTheBufferCutsTheContourShort) {
    // cpfx promises five points and cb agrees; the buffer ends after two.
    const auto buffer = OutlineBuilder()
                            .Contour({0, 0}, 16 + 12 + 44)
                            .Line({{1, 0}})
                            .RecordHeader(kTtPrimLine, 5)
                            .PointsOnly({{2, 0}, {3, 0}})
                            .Bytes();
    // The record needs 4 + 5 * 8 = 44 bytes and 20 are there. A record is taken whole or not at
    // all, so (2, 0) and (3, 0) are not listed even though their bytes are present.
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{0, 0}, {1, 0}}));
}

TEST(OutlineBounds, RecordRunningPastItsContourSizeCutsTheContourShort) {
    // cb leaves 20 record bytes: the first record takes 12, the second needs
    // 20 of the 8 left.
    const auto buffer =
        OutlineBuilder().Contour({0, 0}, 16 + 20).Line({{1, 0}}).Line({{2, 0}, {3, 0}}).Contour({9, 9}).Bytes();
    // The bytes of the second record are all in the buffer; it is the contour's own size that
    // rules them out. The cut also ends the walk before (9, 9).
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{0, 0}, {1, 0}}));
}

TEST(OutlineBounds, SizeBeyondTheBufferReadsTheRecordsThatAreThere) {
    // With a size larger than the buffer, the buffer's end becomes the limit for records, and
    // running out of bytes exactly there is a normal end of the contour.
    const auto alone = OutlineBuilder().Contour({0, 0}, 0xFFFFFFFFu).Line({{1, 0}, {2, 2}}).Bytes();
    EXPECT_THAT(WalkAll(alone, 5), ElementsAre(Points{{0, 0}, {1, 0}, {2, 2}}));

    // The next header is then taken for a record (type 16 from its cb): the
    // contour is cut short there.
    const auto followed = OutlineBuilder().Contour({0, 0}, 0xFFFFFFFFu).Line({{1, 0}}).Contour({9, 9}).Bytes();
    EXPECT_THAT(WalkAll(followed, 5), ElementsAre(Points{{0, 0}, {1, 0}}));
}

class SmallSizeTest : public ::testing::TestWithParam<std::uint32_t> {};

// The walk has to move on by the 16 header bytes even when cb is smaller. Stepping by cb alone
// would read the same header again for 0 and start the next one inside this one for 1 or 15.
TEST_P(SmallSizeTest, HeaderWithSizeBelowRecordsIsItsStartPointAndTheNextHeaderFollows) {
    const auto buffer = OutlineBuilder().Contour({7, 7}, GetParam()).Contour({1, 1}).Line({{2, 1}}).Bytes();
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{7, 7}}, Points{{1, 1}, {2, 1}}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallSizeTest, ::testing::Values(0u, 1u, 15u, 16u), test::NumberedRows("Size"));

TEST(OutlineBounds, EmptyRecordsAreReadAndSkipped) {
    // An empty record is four bytes with a point count of zero. It leaves the current point and
    // the list as they were and, unlike an unknown type, does not cut the contour.
    const auto buffer = OutlineBuilder().Contour({0, 0}).Line({}).QSpline({}).Line({{1, 0}}).Bytes();
    EXPECT_THAT(WalkAll(buffer, 5), ElementsAre(Points{{0, 0}, {1, 0}}));
}

}  // namespace
}  // namespace rimtext

namespace rimtext {
namespace {

// The index that speeds up the walk's duplicate test must answer exactly as
// the linear scan, signed zeros and colliding slots included.
TEST(ContourPointIndex, AnswersAsPointInList) {
    // The fixed seed lets a failing round be run again with the same numbers.
    std::mt19937 random(7);
    // Divided by 4 below, this gives quarter steps from -10 to 10, 81 values per axis. The small
    // range makes repeated points common, so both answers get tested.
    std::uniform_int_distribution<int> coordinate(-40, 40);
    ContourPointIndex index;
    ContourPoints contour;
    // The contour just points to the index, which is declared first and so outlives it.
    contour.index = &index;
    for (int round = 0; round < 50; ++round) {
        // The index and the count must be cleared together. An index that kept entries from the
        // previous round would report points the list no longer holds.
        index.Reset();
        contour.count = 0;
        // List lengths run from 1 to 981 in steps of 20, so the index is tested from almost empty
        // to well filled.
        const int points = 1 + round * 20;
        for (int i = 0; i < points && contour.count < kContourCapacity; ++i) {
            TGlyphPoint p{coordinate(random) / 4.0, coordinate(random) / 4.0};
            // The two zeros compare equal but differ in their bits, so an index that hashed raw
            // bits would miss the match that the linear scan finds.
            if (p.x == 0.0 && random() % 2) p.x = -0.0;
            ASSERT_EQ(ContourHasPoint(contour, p), PointInList(contour.points.data(), contour.count, p));
            // About one in eight points already present is appended again, since real lists hold
            // duplicates too: the closing rule repeats the start point. Appending goes through
            // AppendContourPoint so that the list and the index stay in step.
            if (!ContourHasPoint(contour, p) || random() % 8 == 0) AppendContourPoint(contour, p);
        }
        for (int q = 0; q < 500; ++q) {
            // A zero here is positive, as an integer 0 divided by 4.0 is, so these queries also
            // look for entries that were stored with a negative zero.
            const TGlyphPoint p{coordinate(random) / 4.0, coordinate(random) / 4.0};
            ASSERT_EQ(ContourHasPoint(contour, p), PointInList(contour.points.data(), contour.count, p));
        }
    }
}

}  // namespace
}  // namespace rimtext
