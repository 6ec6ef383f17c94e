#include "glyph/ContourDirection.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "glyph/BoxGrid.h"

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

// Only a contour whose box holds the point can hold it. The boxes are
// widened along x by more than the rounding of a crossing's x, which may
// lie a little outside its edge.
BoxGrid NestingGrid(const GlyphContours& contours) {
    const std::size_t count = contours.Count();
    std::vector<PlaneBox> boxes(count);
    std::vector<bool> use(count);
    for (std::size_t c = 0; c < count; ++c) {
        const std::span<const TGlyphPoint> contour = contours.Contour(c);
        use[c] = contour.size() >= 3;
        if (!use[c]) continue;
        PlaneBox box{contour[0].x, contour[0].y, contour[0].x, contour[0].y};
        for (const TGlyphPoint& p : contour) {
            box.minX = std::min(box.minX, p.x);
            box.minY = std::min(box.minY, p.y);
            box.maxX = std::max(box.maxX, p.x);
            box.maxY = std::max(box.maxY, p.y);
        }
        const double slack = (std::fabs(box.minX) + std::fabs(box.maxX)) * 1e-9;
        box.minX -= slack;
        box.maxX += slack;
        boxes[c] = box;
    }
    // Points that are not numbers cross in no order a box could tell: every
    // contour is looked at.
    for (const TGlyphPoint& p : contours.Points())
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            for (PlaneBox& box : boxes) box = PlaneBox{-INFINITY, -INFINITY, INFINITY, INFINITY};
            break;
        }
    return BoxGrid(boxes, use);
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
    const std::size_t count = contours.Count();
    const std::optional<BoxGrid> grid =
        count >= kGridContours ? std::optional<BoxGrid>(NestingGrid(contours)) : std::nullopt;
    GlyphContours result;
    std::vector<TGlyphPoint> points;
    for (std::size_t c = 0; c < count; ++c) {
        const std::span<const TGlyphPoint> contour = contours.Contour(c);
        std::size_t depth = 0;
        const auto count_in = [&](std::size_t other) {
            if (other != c && contours.Contour(other).size() >= 3 && Inside(contour[0], contours.Contour(other)))
                ++depth;
        };
        if (!contour.empty()) {
            if (grid) {
                grid->Candidates(contour[0].x, contour[0].y, count_in);
            } else {
                for (std::size_t other = 0; other < count; ++other) count_in(other);
            }
        }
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
