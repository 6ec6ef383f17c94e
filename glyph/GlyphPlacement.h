#pragma once
// Where a glyph's points lie in the drawing: glyph units scaled by S,
// stretched by the width factor W, sheared by the oblique factor O and
// moved to the glyph's origin. The POLYLINE vertices and the hatching use
// this one transformation, so they cannot drift apart.

#include "geometry/Geometry.h"
#include "glyph/OutlineReader.h"

namespace rimtext {

struct GlyphPlacement {
    double scale = 1.0;
    double widthFactor = 1.0;
    double oblique = 0.0;
    double originX = 0.0;
    double originY = 0.0;
};

// (x S W + y S O + Ox, y S + Oy), z = 0, in extended precision.
inline TAcadPoint DrawingPosition(const TGlyphPoint& p, const GlyphPlacement& placement) {
    const long double s = placement.scale;
    const long double sw = s * placement.widthFactor;
    const long double so = s * placement.oblique;
    return TAcadPoint{p.x * sw + p.y * so + placement.originX, p.y * s + placement.originY, 0.0L};
}

}  // namespace rimtext
