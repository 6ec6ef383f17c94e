#include "glyph/OffsetOutline.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace rimtext {

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Clipper works on integers: the points are taken about the middle of
// their box and scaled by a power of two that keeps the farthest offset
// point within Clipper's fast range.
class OffsetFrame {
public:
    OffsetFrame(const GlyphContours& contours, double distance) {
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -minX, maxY = -minX;
        for (const TGlyphPoint& p : contours.Points()) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        centerX_ = (minX + maxX) / 2;
        centerY_ = (minY + maxY) / 2;
        const double reach = std::max(maxX - minX, maxY - minY) / 2 + kOffsetMiterLimit * std::fabs(distance) + 1.0;
        int exponent = 0;
        while (exponent < 40 && std::ldexp(reach, exponent + 1) <= static_cast<double>(ClipperLib::loRange) / 4)
            ++exponent;
        factor_ = std::ldexp(1.0, exponent);
    }
    IntPoint ToInt(const TGlyphPoint& p) const {
        return IntPoint(static_cast<cInt>(std::llround((p.x - centerX_) * factor_)),
                        static_cast<cInt>(std::llround((p.y - centerY_) * factor_)));
    }
    TGlyphPoint ToPoint(const IntPoint& q) const {
        return TGlyphPoint{static_cast<double>(q.X) / factor_ + centerX_, static_cast<double>(q.Y) / factor_ + centerY_};
    }
    double Factor() const { return factor_; }

private:
    double centerX_ = 0.0;
    double centerY_ = 0.0;
    double factor_ = 1.0;
};

ClipperLib::JoinType JoinOf(OffsetJoin join) {
    switch (join) {
        case OffsetJoin::Miter: return ClipperLib::jtMiter;
        case OffsetJoin::Square: return ClipperLib::jtSquare;
        case OffsetJoin::Round: break;
    }
    return ClipperLib::jtRound;
}

bool Finite(const GlyphContours& contours) {
    for (const TGlyphPoint& p : contours.Points())
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

}  // namespace

GlyphContours OffsetContours(const GlyphContours& contours, double distance, OffsetJoin join) {
    GlyphContours result;
    if (!(distance != 0.0) || !std::isfinite(distance) || contours.Points().empty() || !Finite(contours))
        return result;
    const OffsetFrame frame(contours, distance);
    Paths paths;
    paths.reserve(contours.Count());
    for (std::size_t c = 0; c < contours.Count(); ++c) {
        const std::span<const TGlyphPoint> points = contours.Contour(c);
        if (points.size() < 3) continue;
        Path path;
        path.reserve(points.size());
        for (const TGlyphPoint& p : points) path.push_back(frame.ToInt(p));
        paths.push_back(std::move(path));
    }
    // The area first, as one set of non-crossing contours with outer ones
    // positive: the offsetting takes its holes from their direction, and
    // fonts draw their outer contours either way.
    Paths area;
    {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        clipper.Execute(ClipperLib::ctUnion, area, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    }
    const double delta = distance * frame.Factor();
    ClipperLib::ClipperOffset offset(kOffsetMiterLimit, std::fabs(delta) * 1e-3);
    offset.AddPaths(area, JoinOf(join), ClipperLib::etClosedPolygon);
    Paths solution;
    offset.Execute(solution, delta);
    std::vector<TGlyphPoint> points;
    for (const Path& path : solution) {
        if (path.size() < 3) continue;
        points.clear();
        for (const IntPoint& q : path) points.push_back(frame.ToPoint(q));
        result.Add(points);
    }
    return result;
}

}  // namespace rimtext
