#include "glyph/ContourDirection.h"

#include <algorithm>
#include <vector>

namespace rimtext {

namespace {

// Even-odd containment of a point in a closed contour.
bool Inside(const TGlyphPoint& point, std::span<const TGlyphPoint> contour) {
    bool inside = false;
    const std::size_t n = contour.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const TGlyphPoint& a = contour[i];
        const TGlyphPoint& b = contour[j];
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

}  // namespace

double SignedArea(std::span<const TGlyphPoint> contour) {
    double twice = 0.0;
    const std::size_t n = contour.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        twice += (contour[j].x - contour[i].x) * (contour[j].y + contour[i].y);
    return twice / 2;
}

GlyphContours OrientByNesting(const GlyphContours& contours, bool outerCounterClockwise) {
    GlyphContours result;
    std::vector<TGlyphPoint> points;
    for (std::size_t c = 0; c < contours.Count(); ++c) {
        const std::span<const TGlyphPoint> contour = contours.Contour(c);
        std::size_t depth = 0;
        if (!contour.empty())
            for (std::size_t other = 0; other < contours.Count(); ++other)
                if (other != c && contours.Contour(other).size() >= 3 && Inside(contour[0], contours.Contour(other)))
                    ++depth;
        const bool wantCounterClockwise = (depth % 2 == 0) == outerCounterClockwise;
        const double area = SignedArea(contour);
        if (area == 0.0 || (area > 0.0) == wantCounterClockwise) {
            result.Add(contour);
            continue;
        }
        points.assign(contour.begin(), contour.end());
        std::reverse(points.begin() + 1, points.end());
        result.Add(points);
    }
    return result;
}

}  // namespace rimtext
