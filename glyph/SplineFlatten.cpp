#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "glyph/OutlineReader.h"

namespace rimtext {

namespace {

// A point of a segment: the gathered point Gi, or the midpoint M(i, j).
struct PointRef {
    std::int8_t i;
    std::int8_t j;  // -1: the gathered point itself
};

constexpr PointRef G(int i) { return PointRef{static_cast<std::int8_t>(i), -1}; }
constexpr PointRef M(int i, int j) { return PointRef{static_cast<std::int8_t>(i), static_cast<std::int8_t>(j)}; }

struct Segment {
    PointRef p0, p1, p2;
};

// The segments drawn for n gathered points, in drawing order. Only rows 3
// and 4 match the usual on-curve-midpoint reading of a spline record; the
// other rows differ from it on purpose and are the rule as they stand.
constexpr Segment kRow3[] = {{G(0), G(1), G(2)}};
constexpr Segment kRow4[] = {{G(0), G(1), M(1, 2)}, {M(1, 2), G(2), G(3)}};
constexpr Segment kRow5[] = {{G(0), G(1), G(2)}, {G(2), G(3), G(4)}};
constexpr Segment kRow6[] = {{G(0), G(1), G(2)}, {G(2), M(2, 3), G(3)}, {G(3), G(4), G(5)}};
constexpr Segment kRow7[] = {{G(0), G(1), G(2)}, {G(2), G(3), G(4)}, {G(4), G(5), G(6)}};
constexpr Segment kRow8[] = {
    {G(0), G(1), M(1, 2)}, {M(1, 2), G(2), G(3)}, {G(4), G(5), M(5, 6)}, {M(5, 6), G(6), G(7)}};
constexpr Segment kRow9[] = {{G(0), G(1), G(2)}, {G(2), G(3), G(4)}, {G(4), G(5), G(6)}, {G(6), G(7), G(8)}};
constexpr Segment kRow10[] = {{G(0), G(1), G(2)}, {G(3), G(4), G(5)}, {G(6), G(7), M(7, 8)}, {M(7, 8), G(8), G(9)}};
constexpr Segment kRow11[] = {
    {G(0), G(1), G(2)}, {G(2), G(3), G(4)}, {G(4), G(5), G(6)}, {G(6), G(7), G(8)}, {G(8), G(9), G(10)}};
constexpr Segment kRow12[] = {{G(0), G(1), G(2)}, {G(3), G(4), G(5)}, {G(6), G(7), G(8)}, {G(9), G(10), G(11)}};
constexpr Segment kRow13[] = {{G(0), G(1), G(2)}, {G(2), G(3), G(4)},  {G(4), G(5), G(6)},
                              {G(6), G(7), G(8)}, {G(8), G(9), G(10)}, {G(10), G(11), G(12)}};
constexpr Segment kRow14[] = {
    {G(0), G(1), G(2)}, {G(3), G(4), G(5)}, {G(6), G(7), G(8)}, {G(9), G(10), G(11)}, {G(12), M(12, 13), G(13)}};
constexpr Segment kRow15[] = {{G(0), G(1), G(2)},  {G(2), G(3), G(4)},    {G(4), G(5), G(6)},   {G(6), G(7), G(8)},
                              {G(8), G(9), G(10)}, {G(10), G(11), G(12)}, {G(12), G(13), G(14)}};

// Counts without a row (fewer than 3 points, or more than 15) draw nothing.
std::span<const Segment> SegmentsFor(int n) {
    switch (n) {
    case 3:
        return kRow3;
    case 4:
        return kRow4;
    case 5:
        return kRow5;
    case 6:
        return kRow6;
    case 7:
        return kRow7;
    case 8:
        return kRow8;
    case 9:
        return kRow9;
    case 10:
        return kRow10;
    case 11:
        return kRow11;
    case 12:
        return kRow12;
    case 13:
        return kRow13;
    case 14:
        return kRow14;
    case 15:
        return kRow15;
    default:
        return {};
    }
}

TGlyphPoint Resolve(PointRef ref, const SplinePoints& spline) {
    const TGlyphPoint& a = spline.points[static_cast<std::size_t>(ref.i)];
    if (ref.j < 0) return a;
    const TGlyphPoint& b = spline.points[static_cast<std::size_t>(ref.j)];
    return TGlyphPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

}  // namespace

void SubdivideQuadBezier(TGlyphPoint p0, TGlyphPoint p1, TGlyphPoint p2, int subdivisions, ContourPoints& contour) {
    if (subdivisions <= 0) return;
    // All three points alike: every sample is that point, however many
    // there are.
    if (p0 == p1 && p1 == p2) {
        AppendNewContourPoint(contour, p0);
        return;
    }
    const double ax = p0.x - 2.0 * p1.x + p2.x;
    const double bx = 2.0 * p1.x - 2.0 * p0.x;
    const double ay = p0.y - 2.0 * p1.y + p2.y;
    const double by = 2.0 * p1.y - 2.0 * p0.y;
    const double step = 1.0 / subdivisions;

    // A sample equal to the one before it is already in the list; skipping
    // its scan changes nothing but keeps huge subdivision counts cheap on
    // flat or degenerate segments.
    TGlyphPoint previous{};
    bool havePrevious = false;
    // A 64-bit counter: i <= N never fails for an int at N = INT_MAX.
    for (std::int64_t i = 1; i <= subdivisions; ++i) {
        // (1/N)*i, not i/N: the two differ in the last bit for some i, and
        // the exact duplicate test sees that difference.
        const double t = step * i;
        const TGlyphPoint sample{t * t * ax + t * bx + p0.x, t * t * ay + t * by + p0.y};
        if (havePrevious && sample.x == previous.x && sample.y == previous.y) continue;
        previous = sample;
        havePrevious = true;
        const ContourPointIndex::Added added = AppendNewContourPoint(contour, sample);
        if (added == ContourPointIndex::Added::Present) continue;
        if (added == ContourPointIndex::Added::Full) return;
        if (contour.count > kContourReadingLimit) return;
    }
}

void FlattenQSpline(const SplinePoints& spline, int subdivisions, ContourPoints& contour) {
    // Every segment runs even after the limit stopped an earlier one; each
    // then adds at most its first new sample.
    for (const Segment& segment : SegmentsFor(spline.count)) {
        SubdivideQuadBezier(Resolve(segment.p0, spline), Resolve(segment.p1, spline), Resolve(segment.p2, spline),
                            subdivisions, contour);
    }
}

namespace {

// One segment at N equal parameter steps, ending on P2 itself: i/N need
// not reach 1 exactly for every N, and the duplicate test wants the end.
void SampleQuadBezier(TGlyphPoint p0, TGlyphPoint p1, TGlyphPoint p2, int points, ContourPoints& contour) {
    if (points <= 0) return;
    const double ax = p0.x - 2.0 * p1.x + p2.x;
    const double bx = 2.0 * p1.x - 2.0 * p0.x;
    const double ay = p0.y - 2.0 * p1.y + p2.y;
    const double by = 2.0 * p1.y - 2.0 * p0.y;
    for (int i = 1; i <= points; ++i) {
        const double t = static_cast<double>(i) / points;
        const TGlyphPoint sample =
            i == points ? p2 : TGlyphPoint{t * t * ax + t * bx + p0.x, t * t * ay + t * by + p0.y};
        const ContourPointIndex::Added added = AppendNewContourPoint(contour, sample);
        if (added == ContourPointIndex::Added::Present) continue;
        if (added == ContourPointIndex::Added::Full) return;
        if (contour.count > kContourReadingLimit) return;
    }
}

}  // namespace

void FlattenQSpline(const SplinePoints& spline, const SegmentSubdivisions& rule, ContourPoints& contour) {
    for (const Segment& segment : SegmentsFor(spline.count)) {
        const TGlyphPoint p0 = Resolve(segment.p0, spline);
        const TGlyphPoint p1 = Resolve(segment.p1, spline);
        const TGlyphPoint p2 = Resolve(segment.p2, spline);
        SampleQuadBezier(p0, p1, p2, rule.For(p0, p1, p2), contour);
    }
}

int ToleranceSubdivisions::For(const TGlyphPoint& p0, const TGlyphPoint& p1, const TGlyphPoint& p2) const {
    const double ax = p0.x - 2.0 * p1.x + p2.x;
    const double ay = p0.y - 2.0 * p1.y + p2.y;
    const double bend = std::hypot(map_.xx * ax + map_.xy * ay, map_.yx * ax + map_.yy * ay);
    if (!(bend > 0.0)) return 1;  // straight: its end is enough
    const double needed = std::ceil(std::sqrt(bend / (4.0 * tolerance_)));
    if (!(needed < maxPoints_)) return maxPoints_;
    return std::max(1, static_cast<int>(needed));
}

}  // namespace rimtext
