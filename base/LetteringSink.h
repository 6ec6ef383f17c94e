#pragma once
// Where the lettering's records go, whatever the file format: each glyph
// contour as one closed polyline, then the glyph's hatch segments, then the
// glyph's end. Coordinates are drawing units, y up. A sink throws when a
// coordinate cannot be written.

#include <span>

namespace rimtext {

class LetteringSink {
public:
    struct Point {
        double x;
        double y;
    };

    virtual ~LetteringSink() = default;
    // One closed contour; the last point is not repeated.
    virtual void Polyline(std::span<const Point> vertices) = 0;
    // One hatch segment.
    virtual void Line(double x1, double y1, double x2, double y2) = 0;
    // The glyph's records are complete (formats that group them per glyph).
    virtual void EndGlyph() {}
};

}  // namespace rimtext
