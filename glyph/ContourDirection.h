#pragma once
// One rule for the direction of contours, whatever the font does: IPA's
// outer contours run clockwise, Noto's counter-clockwise, and a cutter's
// kerf compensation reads the side to cut on from the direction.

#include "glyph/Overlaps.h"

namespace rimtext {

// Signed area of a closed contour, y up: positive when counter-clockwise.
double SignedArea(std::span<const TGlyphPoint> contour);

// The contours with every outer contour (nested in an even number of
// others) counter-clockwise when `outerCounterClockwise`, clockwise
// otherwise, and every hole the other way. A reversed contour keeps its
// first point. The contours must not cross one another.
GlyphContours OrientByNesting(const GlyphContours& contours, bool outerCounterClockwise);

}  // namespace rimtext
