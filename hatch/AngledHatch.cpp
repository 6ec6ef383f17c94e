#include "hatch/AngledHatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace rimtext {

namespace {

// The contours turned by -A, with their extent, and the horizontal grid
// whose lines (j + 1/2) P cross it.
struct TurnedGlyph {
    double c = 1.0;
    double s = 0.0;
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
    bool hatched = false;  // a grid within the 32-bit line indices
    double originY = 0.0;
    HatchGrid grid;
};

// With `turned` null only the extent is taken.
TurnedGlyph Turn(const GlyphContours& contours, double pitch, double angleDegrees, GlyphContours* turned) {
    TurnedGlyph glyph;
    const double step = std::fabs(pitch);
    if (contours.Points().empty() || !(step > 0.0) || !std::isfinite(step) || !std::isfinite(angleDegrees))
        return glyph;
    constexpr long double kDegree = 0.017453292519943295L;
    const long double radians = static_cast<long double>(angleDegrees) * kDegree;
    glyph.c = static_cast<double>(std::cos(radians));
    glyph.s = static_cast<double>(std::sin(radians));
    const double c = glyph.c, s = glyph.s;

    // Turned by -A, the lines are horizontal.
    std::vector<TGlyphPoint> points;
    for (std::size_t i = 0; i < contours.Count(); ++i) {
        points.clear();
        for (const TGlyphPoint& p : contours.Contour(i)) {
            const TGlyphPoint q{p.x * c + p.y * s, -p.x * s + p.y * c};
            glyph.minX = std::min(glyph.minX, q.x);
            glyph.maxX = std::max(glyph.maxX, q.x);
            glyph.minY = std::min(glyph.minY, q.y);
            glyph.maxY = std::max(glyph.maxY, q.y);
            if (turned != nullptr) points.push_back(q);
        }
        if (turned != nullptr) turned->Add(points);
    }
    if (!std::isfinite(glyph.minX) || !std::isfinite(glyph.maxX) || !std::isfinite(glyph.minY) ||
        !std::isfinite(glyph.maxY))
        return glyph;

    // The lines (j + 1/2) P that cross the glyph's height, as the grid's
    // lines Oy + P k - P N / 5, k = 1 .. N + 1.
    const double first = std::floor(glyph.minY / step - 0.5);
    const double last = std::ceil(glyph.maxY / step - 0.5);
    const double lines = std::max(1.0, last - first);
    if (!(lines < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) return glyph;
    const auto count = static_cast<std::int32_t>(lines);
    glyph.originY = (first + 0.5) * step - step + step * count / 5;
    glyph.grid = HatchGrid{0.0, step, count};
    glyph.hatched = true;
    return glyph;
}

}  // namespace

std::int64_t AngledHatchLineCount(const GlyphContours& contours, double pitch, double angleDegrees) {
    const double step = std::fabs(pitch);
    if (contours.Points().empty() || !(step > 0.0) || !std::isfinite(step) || !std::isfinite(angleDegrees)) return 0;
    const TurnedGlyph glyph = Turn(contours, pitch, angleDegrees, nullptr);
    if (glyph.hatched) return HatchLineCount(glyph.grid);
    if (!std::isfinite(glyph.minY) || !std::isfinite(glyph.maxY)) return 0;
    // Past the 32-bit line indices: as many as the extent says, which is
    // more than any limit (held well inside the 64-bit range).
    const double lines = std::ceil(glyph.maxY / step - 0.5) - std::floor(glyph.minY / step - 0.5) + 1.0;
    return static_cast<std::int64_t>(std::min(lines, 1e18));
}

void HatchAtAngle(HatchHits& hits, const GlyphContours& contours, double pitch, double angleDegrees,
                  const HatchSegmentBatch& out) {
    GlyphContours turned;
    const TurnedGlyph glyph = Turn(contours, pitch, angleDegrees, &turned);
    if (!glyph.hatched) return;
    const double step = glyph.grid.pitch;
    const double originY = glyph.originY;
    const GlyphPlacement placement{1.0, 1.0, 0.0, 0.0, originY};
    // Well past the glyph at both ends: every line leaves it.
    const HatchSpan span{static_cast<long double>(glyph.minX) - 1.0L - step,
                         static_cast<long double>(glyph.maxX) + 1.0L + step};

    GlyphContours local;
    std::vector<TGlyphPoint> points;
    for (std::size_t i = 0; i < turned.Count(); ++i) {
        points.clear();
        for (const TGlyphPoint& q : turned.Contour(i)) points.push_back(TGlyphPoint{q.x, q.y - originY});
        local.Add(points);
    }
    const double c = glyph.c, s = glyph.s;
    std::vector<HatchSegment> back;
    HatchGlyph(hits, glyph.grid, local, placement, span, [&](std::span<const HatchSegment> level) {
        back.clear();
        for (const HatchSegment& h : level)
            back.push_back(
                HatchSegment{h.x1 * c - h.y1 * s, h.x1 * s + h.y1 * c, h.x2 * c - h.y2 * s, h.x2 * s + h.y2 * c});
        out(back);
    });
}

}  // namespace rimtext
