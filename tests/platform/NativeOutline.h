#pragma once
// An independent reader of the native outline layout, for checking what the
// glyph source writes: TTPOLYGONHEADER (cb, dwType, pfxStart) then
// TTPOLYCURVE records (wType, cpfx, POINTFX...), FIXED = fract uint16 then
// value int16, little-endian.

#include <cstdint>
#include <string>
#include <vector>

namespace rimtext::test {

struct FxPoint {
    double x = 0;
    double y = 0;
    bool operator==(const FxPoint&) const = default;
};

struct FxRecord {
    int type = 0;  // 1 line, 2 quadratic spline
    std::vector<FxPoint> points;
};

struct FxContour {
    FxPoint start;
    std::vector<FxRecord> records;
};

struct ParsedOutline {
    std::vector<FxContour> contours;
    std::string error;  // empty when the layout is sound
};

// Parses the whole buffer; any fault (short buffer, dwType other than 24,
// cb not matching its records, unknown record type) is named in `error`.
ParsedOutline ParseNativeOutline(const std::vector<std::uint8_t>& bytes);

struct Box {
    double xMin = 1e300, yMin = 1e300, xMax = -1e300, yMax = -1e300;
};
// Bounding box of every point written (starts, ends and controls).
Box PointBox(const ParsedOutline& outline);

}  // namespace rimtext::test
