#pragma once
// Outlines grown or shrunk by a distance (縁取り): the area the contours
// fill under the nonzero rule, offset through Clipper, so that the result
// neither crosses itself nor comes nearer to the outline than the distance.
// Coordinates here are drawing units: an offset is a distance in the
// drawing, which the width factor and the slant would distort in glyph units.

#include "glyph/Overlaps.h"

namespace rimtext {

enum class OffsetJoin { Round, Miter, Square };

// How far a miter corner may reach, in multiples of the distance, before it
// is squared off.
inline constexpr double kOffsetMiterLimit = 2.0;

// The outline of the contours' area offset by `distance`: outward when
// positive, inward when negative (a stroke thinner than twice the distance
// vanishes). Outer contours come counter-clockwise (y up), holes clockwise.
// Round joins stay within half a percent of the distance of the true
// offset curve; a ring thinner than that which the true offset does not
// have is left out. Nothing for a distance of 0 or contours without area,
// nor inward by more than the contours' box is wide. Throws
// CoordinateOutOfRange (base/RealFormat.h) when the offset would reach
// beyond the range of Clipper's integers, far beyond any writable
// coordinate.
GlyphContours OffsetContours(const GlyphContours& contours, double distance, OffsetJoin join);

}  // namespace rimtext
