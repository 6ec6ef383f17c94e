#pragma once
// Plane geometry of the hatching. Every intermediate value is extended
// precision (long double, 64-bit significand on x86); the results of the
// hatching depend on it to the last bit, so keep the evaluation order.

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

inline constexpr long double kPiExtended = 3.141592653589793238462643383279502884L;
inline constexpr long double kHalfPiExtended = kPiExtended / 2;
inline constexpr long double kThreeHalfPiExtended = 3 * kPiExtended / 2;

// The point at `dist` from `p` in direction `angle` (radians). The four
// axis directions (the doubles nearest 0, pi/2, pi, 3pi/2) move one
// coordinate only, so that no cosine rounding leaks into the other.
TAcadPoint PolarPoint(const TAcadPoint& p, double angle, double dist);

// Plane distance; z takes no part.
long double Distance2D(const TAcadPoint& a, const TAcadPoint& b);

// Direction from a to b in [0, 2pi). A vector shorter than 0.00001 in x
// counts as vertical (tested before y), one shorter in y as horizontal;
// both then give the exact axis angle.
long double DirectionAngle(const TAcadPoint& a, const TAcadPoint& b);

// Crossing of the line p1-p2 with the line p3-p4, computed along p1-p2.
// Lines whose determinant is at most 1e-12 are parallel. With segmentsOnly
// both parameters must lie in [1e-12, 1]: a crossing at p1 or p3 is
// rejected, one at p2 or p4 accepted. Leaves x untouched when false.
bool IntersectLines(const TAcadPoint& p1, const TAcadPoint& p2, const TAcadPoint& p3, const TAcadPoint& p4,
                    bool segmentsOnly, TAcadPoint& x);

}  // namespace rimtext
