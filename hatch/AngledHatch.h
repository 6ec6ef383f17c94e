#pragma once
// Hatch lines at an angle: the contours are turned by -A, hatched with the
// horizontal lines of HatchGlyph, and the segments turned back by A. The
// lines of every glyph belong to one family, P apart across the lines, so
// that they run on from glyph to glyph.

#include <cstdint>
#include <span>
#include <vector>

#include "glyph/Overlaps.h"
#include "hatch/Hatch.h"

namespace rimtext {

// The hatch lines HatchAtAngle lays over the glyph: those that cross the
// extent of its contours turned by -A, as its horizontal grid counts them
// (0 when it hatches nothing). Sheared far or reaching far out, a glyph
// has many more than the grid of its height.
std::int64_t AngledHatchLineCount(const GlyphContours& contours, double pitch, double angleDegrees);

// The glyph's hatch segments at `angleDegrees` (counter-clockwise from the
// x axis) with the pitch |pitch| between neighbouring lines. The contours
// are in drawing units; the lines lie at (k + 1/2) |pitch| from the
// lettering's origin (0, 0), measured across them. The segments go to
// `out` in batches as they are made.
void HatchAtAngle(HatchHits& hits, const GlyphContours& contours, double pitch, double angleDegrees,
                  const HatchSegmentBatch& out);

// The same, appended to `segments`.
inline void HatchAtAngle(HatchHits& hits, const GlyphContours& contours, double pitch, double angleDegrees,
                         std::vector<HatchSegment>& segments) {
    HatchAtAngle(hits, contours, pitch, angleDegrees, [&segments](std::span<const HatchSegment> batch) {
        segments.insert(segments.end(), batch.begin(), batch.end());
    });
}

}  // namespace rimtext
