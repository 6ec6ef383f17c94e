#include "geometry/Geometry.h"

#include <cmath>

namespace rimtext {

namespace {

// The doubles that an axis angle of DirectionAngle becomes when it is passed
// on as a double.
constexpr double kHalfPiDouble = static_cast<double>(kHalfPiExtended);
constexpr double kPiDouble = static_cast<double>(kPiExtended);
constexpr double kThreeHalfPiDouble = static_cast<double>(kThreeHalfPiExtended);

constexpr long double kAxisTolerance = 0.00001L;
constexpr long double kParallelTolerance = 1e-12L;
// Lower end of the segment window: a crossing at a segment's start is out.
constexpr long double kSegmentStart = 1e-12L;

}  // namespace

TAcadPoint PolarPoint(const TAcadPoint& p, double angle, double dist) {
    const long double d = dist;
    TAcadPoint result = p;
    if (angle == 0.0) {
        result.x = p.x + d;
    } else if (angle == kHalfPiDouble) {
        result.y = p.y + d;
    } else if (angle == kPiDouble) {
        result.x = p.x - d;
    } else if (angle == kThreeHalfPiDouble) {
        result.y = p.y - d;
    } else {
        const long double a = angle;
        result.x = p.x + d * std::cos(a);
        result.y = p.y + d * std::sin(a);
    }
    return result;
}

long double Distance2D(const TAcadPoint& a, const TAcadPoint& b) {
    const long double dy = a.y - b.y;
    const long double dx = a.x - b.x;
    return std::sqrt(dy * dy + dx * dx);
}

long double DirectionAngle(const TAcadPoint& a, const TAcadPoint& b) {
    const long double dx = b.x - a.x;
    const long double dy = b.y - a.y;
    if (std::fabs(dx) < kAxisTolerance) return b.y > a.y ? kHalfPiExtended : kThreeHalfPiExtended;
    if (std::fabs(dy) < kAxisTolerance) return b.x > a.x ? 0.0L : kPiExtended;
    const long double r = std::fabs(std::atan(dy / dx));
    if (dx > 0 && dy > 0) return r;
    if (dx < 0 && dy > 0) return kPiExtended - r;
    if (dx < 0 && dy < 0) return kPiExtended + r;
    return 2 * kPiExtended - r;
}

bool IntersectLines(const TAcadPoint& p1, const TAcadPoint& p2, const TAcadPoint& p3, const TAcadPoint& p4,
                    bool segmentsOnly, TAcadPoint& x) {
    const long double d1x = p2.x - p1.x;
    const long double d1y = p2.y - p1.y;
    const long double d2x = p4.x - p3.x;
    const long double d2y = p4.y - p3.y;
    const long double det = d2x * d1y - d1x * d2y;
    if (std::fabs(det) <= kParallelTolerance) return false;
    const long double ey = p3.y - p1.y;
    const long double ex = p3.x - p1.x;
    const long double t = (ey * d2x - ex * d2y) / det;
    const long double u = (ey * d1x - ex * d1y) / det;
    if (segmentsOnly && !(kSegmentStart <= u && u <= 1 && kSegmentStart <= t && t <= 1)) return false;
    x.x = p1.x + t * (p2.x - p1.x);
    x.y = p1.y + t * (p2.y - p1.y);
    x.z = p1.z;
    return true;
}

}  // namespace rimtext
