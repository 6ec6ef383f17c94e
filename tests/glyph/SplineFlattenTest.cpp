// Spline flattening: the segment table row by row, the sampling rule and
// the reading limit.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "glyph/OutlineReader.h"
#include "fixtures/OutlineBuilder.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::Points;
using ::testing::ElementsAreArray;

// Gathered points with integer coordinates, so that midpoints and the
// samples at t = 1/2 are exact and can be compared with ==.
TGlyphPoint G(int k) { return TGlyphPoint{16.0 * k, 8.0 * ((k * k * 7) % 11) + 3.0 * k}; }

// Halving the sum of two integer coordinates is exact in a double, so a midpoint can be matched
// with == against the appended points.
TGlyphPoint Mid(TGlyphPoint a, TGlyphPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// The point of a quadratic segment at t = 1/2, from its Bernstein form.
TGlyphPoint Half(TGlyphPoint p0, TGlyphPoint p1, TGlyphPoint p2) {
    // At t = 1/2 the Bernstein weights are 1/4, 1/2 and 1/4. Integer sums divided by 4 round
    // nothing, which is what lets the table tests compare exactly.
    return {(p0.x + 2 * p1.x + p2.x) / 4, (p0.y + 2 * p1.y + p2.y) / 4};
}

// The curve at any t. Away from t = 1/2 the weights round, so callers compare those samples with
// EXPECT_NEAR.
TGlyphPoint Bernstein(TGlyphPoint p0, TGlyphPoint p1, TGlyphPoint p2, double t) {
    const double a = (1 - t) * (1 - t), b = 2 * t * (1 - t), c = t * t;
    return {a * p0.x + b * p1.x + c * p2.x, a * p0.y + b * p1.y + c * p2.y};
}

// A spline record with the points G(0), G(1) and so on in order. The count is set to n as given,
// even where that is more than the array holds.
SplinePoints Gathered(int n) {
    SplinePoints spline;
    spline.count = n;
    // The fill stops at the array's capacity, so a count beyond it can be tested without writing
    // past the end here.
    for (int k = 0; k < std::min(n, kSplineCapacity); ++k) spline.points[static_cast<std::size_t>(k)] = G(k);
    return spline;
}

// A contour holding only G0, as the walk leaves it before a first record.
ContourPoints StartedAt(TGlyphPoint start) {
    // Index 0 is taken, so the first sample a test appends lands at index 1 and the count is 1
    // plus the number of samples.
    ContourPoints contour;
    contour.points[0] = start;
    contour.count = 1;
    return contour;
}

// A contour of `count` distinct points far from every test curve.
ContourPoints FilledTo(int count) {
    // The points must differ from each other and from the samples, because a sample already in the
    // list is not appended and the expected counts would be off. Integer division puts a hundred
    // points in a row: i = 250 gives (50, 5002).
    ContourPoints contour;
    for (int i = 0; i < count; ++i)
        contour.points[static_cast<std::size_t>(i)] = {static_cast<double>(i % 100), 5000.0 + i / 100};
    contour.count = count;
    return contour;
}

// The points from index `from` up to the count, leaving out the unused rest of the array. Tests
// pass 1 to drop the starting point.
Points Appended(const ContourPoints& contour, int from) {
    return Points(contour.points.begin() + from, contour.points.begin() + contour.count);
}

// ---- the segment table ----

struct Ref {
    // A point of the table, kept as indices and turned into coordinates by Point(), so that the
    // rows below read like the table itself.
    int i;
    int j = -1;  // -1: Gi itself, else the midpoint M(i, j)
    TGlyphPoint Point() const { return j < 0 ? G(i) : Mid(G(i), G(j)); }
};
Ref g(int i) { return {i}; }
Ref m(int i, int j) { return {i, j}; }

// The start, control and end point of one quadratic segment.
struct Seg {
    Ref p0, p1, p2;
};

struct RowCase {
    int n;
    std::vector<Seg> segments;
};

// GoogleTest finds this by the argument's type and names the row in a failure message with it,
// instead of dumping the bytes of the struct.
void PrintTo(const RowCase& row, std::ostream* os) { *os << "n=" << row.n; }

// One table row per run: the segments listed in the row give the expected samples, and
// FlattenQSpline on n gathered points must append those and no others, in that order.
class SegmentTableTest : public ::testing::TestWithParam<RowCase> {
protected:
    // The expectations assume no sample repeats G0 or another sample.
    static void ExpectDistinct(const Points& samples) {
        // G0 is included because the contour already holds it: a sample equal to it would be
        // skipped and the expected list would be one point too long.
        Points points{G(0)};
        points.insert(points.end(), samples.begin(), samples.end());
        for (std::size_t a = 0; a < points.size(); ++a)
            for (std::size_t b = a + 1; b < points.size(); ++b)
                EXPECT_FALSE(points[a] == points[b]) << "test points " << a << " and " << b << " coincide";
    }
};

// With one subdivision the single sample of a segment is at t = 1, its end. A segment's start is
// not appended, so where a row begins a segment at a new point, as row 8 does at G4, that point is
// missing from the contour.
TEST_P(SegmentTableTest, OneSubdivisionAppendsTheSegmentEnds) {
    const RowCase& row = GetParam();
    Points expected;
    for (const Seg& s : row.segments) expected.push_back(s.p2.Point());
    ExpectDistinct(expected);

    ContourPoints contour = StartedAt(G(0));
    FlattenQSpline(Gathered(row.n), 1, contour);
    EXPECT_THAT(Appended(contour, 1), ElementsAreArray(expected));
}

TEST_P(SegmentTableTest, TwoSubdivisionsAppendTheMiddleThenTheEndOfEachSegment) {
    const RowCase& row = GetParam();
    Points expected;
    for (const Seg& s : row.segments) {
        // Two subdivisions sample at t = 1/2 and then t = 1, so the middle comes before the end.
        expected.push_back(Half(s.p0.Point(), s.p1.Point(), s.p2.Point()));
        expected.push_back(s.p2.Point());
    }
    ExpectDistinct(expected);

    ContourPoints contour = StartedAt(G(0));
    FlattenQSpline(Gathered(row.n), 2, contour);
    EXPECT_THAT(Appended(contour, 1), ElementsAreArray(expected));
}

// Rows with odd n chain their segments, each starting where the last one ended, which gives (n -
// 1) / 2 of them: 7 for n = 15. Even rows split the points into groups, so row 12 is four separate
// triples and row 10 is 3 + 3 + 4. A segment whose control point is the midpoint of its ends, as
// in rows 6 and 14, is a straight line.
INSTANTIATE_TEST_SUITE_P(
    Rows, SegmentTableTest,
    ::testing::Values(
        RowCase{3, {{g(0), g(1), g(2)}}}, RowCase{4, {{g(0), g(1), m(1, 2)}, {m(1, 2), g(2), g(3)}}},
        RowCase{5, {{g(0), g(1), g(2)}, {g(2), g(3), g(4)}}},
        RowCase{6, {{g(0), g(1), g(2)}, {g(2), m(2, 3), g(3)}, {g(3), g(4), g(5)}}},
        RowCase{7, {{g(0), g(1), g(2)}, {g(2), g(3), g(4)}, {g(4), g(5), g(6)}}},
        RowCase{8, {{g(0), g(1), m(1, 2)}, {m(1, 2), g(2), g(3)}, {g(4), g(5), m(5, 6)}, {m(5, 6), g(6), g(7)}}},
        RowCase{9, {{g(0), g(1), g(2)}, {g(2), g(3), g(4)}, {g(4), g(5), g(6)}, {g(6), g(7), g(8)}}},
        RowCase{10, {{g(0), g(1), g(2)}, {g(3), g(4), g(5)}, {g(6), g(7), m(7, 8)}, {m(7, 8), g(8), g(9)}}},
        RowCase{11,
                {{g(0), g(1), g(2)}, {g(2), g(3), g(4)}, {g(4), g(5), g(6)}, {g(6), g(7), g(8)}, {g(8), g(9), g(10)}}},
        RowCase{12, {{g(0), g(1), g(2)}, {g(3), g(4), g(5)}, {g(6), g(7), g(8)}, {g(9), g(10), g(11)}}},
        RowCase{13,
                {{g(0), g(1), g(2)},
                 {g(2), g(3), g(4)},
                 {g(4), g(5), g(6)},
                 {g(6), g(7), g(8)},
                 {g(8), g(9), g(10)},
                 {g(10), g(11), g(12)}}},
        RowCase{14,
                {{g(0), g(1), g(2)},
                 {g(3), g(4), g(5)},
                 {g(6), g(7), g(8)},
                 {g(9), g(10), g(11)},
                 {g(12), m(12, 13), g(13)}}},
        RowCase{15,
                {{g(0), g(1), g(2)},
                 {g(2), g(3), g(4)},
                 {g(4), g(5), g(6)},
                 {g(6), g(7), g(8)},
                 {g(8), g(9), g(10)},
                 {g(10), g(11), g(12)},
                 {g(12), g(13), g(14)}}}),
    [](const ::testing::TestParamInfo<RowCase>& row) { return "n" + std::to_string(row.param.n); });

// The points a reader of the table expects at N = 1, written out.
struct EndsCase {
    int n;
    std::vector<Ref> ends;
};

void PrintTo(const EndsCase& c, std::ostream* os) { *os << "n=" << c.n; }

class SegmentEndsTest : public ::testing::TestWithParam<EndsCase> {};

// These ends are listed apart from the segment rows above, so a mistake in a row there does not
// carry over into this expectation.
TEST_P(SegmentEndsTest, AppendsExactlyTheseEnds) {
    Points expected;
    for (const Ref& r : GetParam().ends) expected.push_back(r.Point());
    ContourPoints contour = StartedAt(G(0));
    FlattenQSpline(Gathered(GetParam().n), 1, contour);
    EXPECT_THAT(Appended(contour, 1), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SegmentEndsTest,
    ::testing::Values(EndsCase{4, {m(1, 2), g(3)}}, EndsCase{5, {g(2), g(4)}},  // G2 lies on the outline, not off it
                      EndsCase{8, {m(1, 2), g(3), m(5, 6), g(7)}},              // G4 never appended
                      EndsCase{10, {g(2), g(5), m(7, 8), g(9)}}, EndsCase{14, {g(2), g(5), g(8), g(11), g(13)}}),
    [](const ::testing::TestParamInfo<EndsCase>& row) { return "n" + std::to_string(row.param.n); });

TEST(SegmentTable, StraightMiddleSegmentOfRowSixAddsTheMidpointThenItsEnd) {
    ContourPoints contour = StartedAt(G(0));
    FlattenQSpline(Gathered(6), 2, contour);
    // The start plus two samples for each of three segments is 7. The first segment takes indices
    // 1 and 2, so the middle one is at 3 and 4.
    ASSERT_EQ(contour.count, 7);
    EXPECT_EQ(contour.points[3], Mid(G(2), G(3)));
    EXPECT_EQ(contour.points[4], G(3));
}

TEST(SegmentTable, LastSegmentOfRowFourteenAddsTheMidpointThenTheEnd) {
    ContourPoints contour = StartedAt(G(0));
    FlattenQSpline(Gathered(14), 2, contour);
    // The start plus two samples for each of five segments is 11, which puts the last segment at
    // indices 9 and 10.
    ASSERT_EQ(contour.count, 11);
    EXPECT_EQ(contour.points[9], Mid(G(12), G(13)));
    EXPECT_EQ(contour.points[10], G(13));
}

// Counts below 3 and above 15 have no row in the table. Such a record leaves the contour as it
// was.
class NoRowTest : public ::testing::TestWithParam<int> {};

TEST_P(NoRowTest, AppendsNothing) {
    ContourPoints contour = StartedAt(G(0));
    FlattenQSpline(Gathered(GetParam()), 5, contour);
    EXPECT_EQ(contour.count, 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, NoRowTest, ::testing::Values(0, 1, 2, 16, 17, 18, 19, 20),
                         test::NumberedRows("Gathered"));

// ---- sampling ----

TEST(SubdivideQuadBezier, FiveSubdivisionsAppendFourInnerSamplesThenTheEnd) {
    const TGlyphPoint p0{0, 0}, p1{10, 20}, p2{30, 0};
    ContourPoints contour = StartedAt(p0);
    SubdivideQuadBezier(p0, p1, p2, 5, contour);
    ASSERT_EQ(contour.count, 6);
    // The inner samples are at t = 0.2, 0.4, 0.6 and 0.8 and may differ from the Bernstein form by
    // rounding. The end is compared exactly below.
    for (int i = 1; i <= 4; ++i) {
        const TGlyphPoint expected = Bernstein(p0, p1, p2, 0.2 * i);
        EXPECT_NEAR(contour.points[static_cast<std::size_t>(i)].x, expected.x, 1e-12) << i;
        EXPECT_NEAR(contour.points[static_cast<std::size_t>(i)].y, expected.y, 1e-12) << i;
    }
    EXPECT_EQ(contour.points[5], p2);
}

TEST(SubdivideQuadBezier, ParameterIsTheReciprocalTimesTheIndex) {
    // On this straight segment x equals t, so the samples show t itself:
    // (1/10)*3 is 0.30000000000000004, one bit above 3/10.
    ContourPoints contour = StartedAt({0, 0});
    SubdivideQuadBezier({0, 0}, {0.5, 0}, {1, 0}, 10, contour);
    ASSERT_EQ(contour.count, 11);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(contour.points[static_cast<std::size_t>(i)].x, (1.0 / 10) * i) << i;
    // Shows that the case can tell the two formulas apart: if both gave the same double at i = 3,
    // the loop above would prove nothing.
    EXPECT_NE(contour.points[3].x, 3.0 / 10);
}

class ExactEndTest : public ::testing::TestWithParam<int> {};

// Outlines usually close on their starting point, and the duplicate check compares exactly. An end
// that was off by one bit would be appended as a second copy of the start.
TEST_P(ExactEndTest, LastSampleIsTheEndPointExactlySoItIsFoundInTheList) {
    // Extreme FIXED coordinates and a half-unit (1/131072) end, as midpoints give.
    const TGlyphPoint p0{-32768.0, 32767.0 + 65535.0 / 65536.0};
    const TGlyphPoint p1{32767.0 + 65535.0 / 65536.0, -32768.0};
    const TGlyphPoint p2{-32767.0 - 65535.0 / 131072.0, 12345.0 + 3.0 / 131072.0};
    const int n = GetParam();

    ContourPoints fresh = StartedAt({0.25, 0.25});
    SubdivideQuadBezier(p0, p1, p2, n, fresh);
    ASSERT_EQ(fresh.count, 1 + n);
    EXPECT_EQ(fresh.points[static_cast<std::size_t>(n)], p2);

    // Here the contour already begins with p2, so n samples add n - 1 points: 1 + (n - 1) = n.
    ContourPoints endsAtStart = StartedAt(p2);
    SubdivideQuadBezier(p0, p1, p2, n, endsAtStart);
    EXPECT_EQ(endsAtStart.count, n);  // the last sample is skipped
}

// Range leaves out its upper bound, so this runs 1 to 10 subdivisions.
INSTANTIATE_TEST_SUITE_P(Counts, ExactEndTest, ::testing::Range(1, 11), test::NumberedRows("Subdivisions"));

TEST(SubdivideQuadBezier, SampleAlreadyInTheListIsSkippedAndSamplingGoesOn) {
    ContourPoints contour = StartedAt({0, 0});
    contour.points[1] = {8, 8};  // the sample at t = 1/2
    contour.count = 2;
    SubdivideQuadBezier({0, 0}, {8, 16}, {16, 0}, 4, contour);
    // The samples at t = 1/4, 1/2, 3/4 and 1 are (4, 6), (8, 8), (12, 6) and (16, 0). When (8, 8)
    // comes up, the last point is (4, 6), so the search must cover the whole list and not just its
    // end.
    EXPECT_THAT(Appended(contour, 0), ElementsAreArray(Points{{0, 0}, {8, 8}, {4, 6}, {12, 6}, {16, 0}}));
}

class NonPositiveSubdivisionTest : public ::testing::TestWithParam<int> {};

// Both calls work on the same contour, so a point added by either one would show in the count. The
// smallest int is among the values because negating it overflows.
TEST_P(NonPositiveSubdivisionTest, AppendsNothing) {
    ContourPoints contour = StartedAt(G(0));
    SubdivideQuadBezier(G(0), G(1), G(2), GetParam(), contour);
    FlattenQSpline(Gathered(15), GetParam(), contour);
    EXPECT_EQ(contour.count, 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, NonPositiveSubdivisionTest,
                         ::testing::Values(0, -1, -5, std::numeric_limits<int>::min()),
                         test::NumberedRows("Subdivisions"));

// ---- the reading limit ----

TEST(SplineReadingLimit, SegmentStopsOnceTheCountPasses1100) {
    // The limit is tested after a point is added: from 1096 the fifth sample makes the count 1101,
    // which is past 1100, and the segment ends there. That sample is at t = 5/10, hence the exact
    // comparison.
    ContourPoints contour = FilledTo(1096);
    const TGlyphPoint p0{0, 0}, p1{10, 20}, p2{30, 0};
    SubdivideQuadBezier(p0, p1, p2, 10, contour);
    ASSERT_EQ(contour.count, 1101);
    EXPECT_EQ(contour.points[1100], Bernstein(p0, p1, p2, 0.5));  // exact at t = 1/2
}

// Reaching the limit ends a segment but not the record. Each of the seven segments still adds its
// first sample, at t = 1/5, before it stops, so the points array must have room for 1107 entries.
TEST(SplineReadingLimit, LongestRowFromTheLimitAddsOneSamplePerSegmentUpTo1107) {
    ContourPoints contour = FilledTo(1100);
    FlattenQSpline(Gathered(15), 5, contour);
    ASSERT_EQ(contour.count, 1107);
    for (int s = 0; s < 7; ++s) {
        const TGlyphPoint expected = Bernstein(G(2 * s), G(2 * s + 1), G(2 * s + 2), 0.2);
        EXPECT_NEAR(contour.points[static_cast<std::size_t>(1100 + s)].x, expected.x, 1e-9) << s;
        EXPECT_NEAR(contour.points[static_cast<std::size_t>(1100 + s)].y, expected.y, 1e-9) << s;
    }
}

TEST(SplineReadingLimit, HugeSubdivisionCountIsBoundedByTheLimit) {
    ContourPoints contour = StartedAt(G(0));
    FlattenQSpline(Gathered(15), 1000000, contour);
    // The first segment runs until the count is 1101, then the other six add one sample each: 1101
    // + 6 = 1107.
    EXPECT_EQ(contour.count, 1107);
}

// The sample counter must not wrap at the largest count: a count of
// 2147483647 ends, bounded by the limit on a curve and by the one point of
// a segment whose points coincide.
TEST(SplineReadingLimit, LargestCountEnds) {
    // With an int counter that runs up to and including the count, the step after the last sample
    // would overflow at this value.
    constexpr int kLargest = std::numeric_limits<int>::max();
    ContourPoints curve = StartedAt(G(0));
    FlattenQSpline(Gathered(3), kLargest, curve);
    EXPECT_EQ(curve.count, 1101);
    ContourPoints point = FilledTo(10);
    const TGlyphPoint p{-7, -7};
    // The samples of coinciding points are one and the same point, so the count stays at 11 and
    // the limit of 1100 can't end the sampling here.
    SubdivideQuadBezier(p, p, p, kLargest, point);
    ASSERT_EQ(point.count, 11);
    EXPECT_EQ(point.points[10], p);
}

TEST(SplineReadingLimit, DegenerateSegmentWithHugeCountAddsItsPointOnce) {
    ContourPoints contour = FilledTo(1000);
    const TGlyphPoint p{-7, -7};
    SubdivideQuadBezier(p, p, p, 1000000, contour);
    ASSERT_EQ(contour.count, 1001);
    EXPECT_EQ(contour.points[1000], p);
    // The second call finds p already in the list, so even the one point is not added again.
    SubdivideQuadBezier(p, p, p, 1000000, contour);
    EXPECT_EQ(contour.count, 1001);
}

}  // namespace
}  // namespace rimtext
