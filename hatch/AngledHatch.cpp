#include "hatch/AngledHatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rimtext {

void HatchAtAngle(HatchHits& hits, const GlyphContours& contours, double pitch, double angleDegrees,
                  std::vector<HatchSegment>& segments) {
    const double step = std::fabs(pitch);
    if (contours.Points().empty() || !(step > 0.0) || !std::isfinite(step) || !std::isfinite(angleDegrees)) return;
    constexpr long double kDegree = 0.017453292519943295L;
    const long double radians = static_cast<long double>(angleDegrees) * kDegree;
    const double c = static_cast<double>(std::cos(radians));
    const double s = static_cast<double>(std::sin(radians));

    // Turned by -A, the lines are horizontal.
    GlyphContours turned;
    std::vector<TGlyphPoint> points;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (std::size_t i = 0; i < contours.Count(); ++i) {
        points.clear();
        for (const TGlyphPoint& p : contours.Contour(i)) {
            const TGlyphPoint q{p.x * c + p.y * s, -p.x * s + p.y * c};
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y);
            maxY = std::max(maxY, q.y);
            points.push_back(q);
        }
        turned.Add(points);
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return;

    // The lines (j + 1/2) P that cross the glyph's height, as the grid's
    // lines Oy + P k - P N / 5, k = 1 .. N + 1.
    const double first = std::floor(minY / step - 0.5);
    const double last = std::ceil(maxY / step - 0.5);
    const double lines = std::max(1.0, last - first);
    if (!(lines < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) return;
    const auto count = static_cast<std::int32_t>(lines);
    const double originY = (first + 0.5) * step - step + step * count / 5;
    const HatchGrid grid{0.0, step, count};
    const GlyphPlacement placement{1.0, 1.0, 0.0, 0.0, originY};
    // Well past the glyph at both ends: every line leaves it.
    const HatchSpan span{static_cast<long double>(minX) - 1.0L - step, static_cast<long double>(maxX) + 1.0L + step};

    hits.Clear();
    std::vector<TGlyphPoint> local;
    for (std::size_t i = 0; i < turned.Count(); ++i) {
        local.clear();
        for (const TGlyphPoint& q : turned.Contour(i)) local.push_back(TGlyphPoint{q.x, q.y - originY});
        CollectHatchHits(hits, grid, local, placement, span);
    }
    std::vector<HatchSegment> level;
    EmitHatchLines(hits, grid, placement, span, level);
    for (const HatchSegment& h : level)
        segments.push_back(
            HatchSegment{h.x1 * c - h.y1 * s, h.x1 * s + h.y1 * c, h.x2 * c - h.y2 * s, h.x2 * s + h.y2 * c});
}

}  // namespace rimtext
