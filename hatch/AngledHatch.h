#pragma once
// Hatch lines at an angle: the contours are turned by -A, hatched with the
// horizontal lines of CollectHatchHits and EmitHatchLines, and the segments
// turned back by A. The lines of every glyph belong to one family, P apart
// across the lines, so that they run on from glyph to glyph.

#include <vector>

#include "glyph/Overlaps.h"
#include "hatch/Hatch.h"

namespace rimtext {

// The glyph's hatch segments at `angleDegrees` (counter-clockwise from the
// x axis) with the pitch |pitch| between neighbouring lines. The contours
// are in drawing units; the lines lie at (k + 1/2) |pitch| from the
// lettering's origin (0, 0), measured across them. Appends to `segments`.
void HatchAtAngle(HatchHits& hits, const GlyphContours& contours, double pitch, double angleDegrees,
                  std::vector<HatchSegment>& segments);

}  // namespace rimtext
