#pragma once
// Plane geometry of the hatching. Every intermediate value is extended
// precision (long double, 64-bit significand on x86).

#include <cstdint>

namespace rimtext {

struct TAcadPoint {
    long double x = 0.0L;
    long double y = 0.0L;
    long double z = 0.0L;
};

struct TKpPos {
    std::int32_t no = 0;  // hatch line index
    TAcadPoint pt;
};

TAcadPoint PolarPoint(const TAcadPoint& p, double angle, double dist);
long double Distance2D(const TAcadPoint& a, const TAcadPoint& b);
long double DirectionAngle(const TAcadPoint& a, const TAcadPoint& b);
bool IntersectLines(const TAcadPoint& p1, const TAcadPoint& p2, const TAcadPoint& p3,
                    const TAcadPoint& p4, bool segmentsOnly, TAcadPoint& x);

}  // namespace rimtext
