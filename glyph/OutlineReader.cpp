#include "glyph/OutlineReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace rimtext {

namespace {

// Sizes of the native records, in bytes.
constexpr std::size_t kCurveHeaderSize = 4;  // wType, cpfx
constexpr std::size_t kPointFxSize = 8;      // two FIXED

// The buffer comes from the platform as plain bytes: no alignment is
// promised, so every field is assembled from its little-endian bytes.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

FIXED ReadFixed(std::span<const std::uint8_t> bytes, std::size_t at) {
    return FIXED{ReadU16(bytes, at), static_cast<std::int16_t>(ReadU16(bytes, at + 2))};
}

POINTFX ReadPointFx(std::span<const std::uint8_t> bytes, std::size_t at) {
    return POINTFX{ReadFixed(bytes, at), ReadFixed(bytes, at + 4)};
}

bool PastReadingLimit(const ContourPoints& contour) { return contour.count > kContourReadingLimit; }

// Closes the contour: the start point, then the current point, each only if
// the current point is not yet in the list. Both tests look at the current
// point, so the start point may stand twice.
void CloseContour(ContourPoints& contour, TGlyphPoint start, TGlyphPoint current) {
    if (current.x == start.x && current.y == start.y) return;
    if (!ContourHasPoint(contour, current)) AppendContourPoint(contour, start);
    if (!ContourHasPoint(contour, current)) AppendContourPoint(contour, current);
}

}  // namespace

bool PointInList(const TGlyphPoint* list, int count, TGlyphPoint point) {
    for (int i = 0; i < count; ++i) {
        if (list[i].x == point.x && list[i].y == point.y) return true;
    }
    return false;
}

void ContourPointIndex::Reset() {
    if (++stamp_ > 0xFFFFu) {
        slots_.fill(0);
        stamp_ = 1;
    }
}

TGlyphPoint PointFxToXY(POINTFX point) {
    // value + fract / 65536 is exact in a double.
    return TGlyphPoint{static_cast<double>(point.x.value) + static_cast<double>(point.x.fract) / 65536.0,
                       static_cast<double>(point.y.value) + static_cast<double>(point.y.fract) / 65536.0};
}

FIXED DoubleToFixed(double d) {
    const double scaled = std::trunc(d * 65536.0);
    if (!std::isfinite(scaled)) return FIXED{};
    // Only the low 32 bits survive; fmod is exact and keeps the value in a
    // range where the integer conversion is defined for every finite input.
    const double low = std::fmod(scaled, 4294967296.0);
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(low));
    return FIXED{static_cast<std::uint16_t>(bits & 0xFFFFu), static_cast<std::int16_t>(bits >> 16)};
}

WalkResult WalkOutline(std::span<const std::uint8_t> buffer, int subdivisions, const ContourSink& sink) {
    OutlineWalkSpace space;
    return WalkOutline(buffer, subdivisions, sink, space);
}

namespace {

// The walk, with the spline flattening handed in: a fixed count of points
// per segment, or one chosen segment by segment.
template <typename Flatten>
WalkResult Walk(std::span<const std::uint8_t> buffer, const Flatten& flatten, const ContourSink& sink,
                OutlineWalkSpace& space) {
    WalkResult result;
    ContourPointIndex& index = space.index;
    ContourPoints& contour = space.contour;
    contour.index = &index;
    contour.count = 0;
    SplinePoints spline;
    const std::size_t size = buffer.size();
    std::size_t pos = 0;

    while (size - pos >= kPolygonHeaderSize) {
        const std::uint32_t cb = ReadU32(buffer, pos);
        if (ReadU32(buffer, pos + 4) != kTtPolygonType) return result;
        const TGlyphPoint start = PointFxToXY(ReadPointFx(buffer, pos + 8));
        pos += kPolygonHeaderSize;

        index.Reset();
        contour.count = 0;
        AppendContourPoint(contour, start);
        TGlyphPoint current = start;
        bool cutShort = false;

        // The records may take cb - 16 bytes, and never more than the buffer
        // holds. A cb below 16 leaves no record bytes: the contour is its
        // header alone and the next header follows it directly, so every
        // contour moves the walk on by at least 16 bytes.
        std::size_t left = std::min<std::size_t>(cb > kPolygonHeaderSize ? cb - kPolygonHeaderSize : 0, size - pos);
        while (left > 0 && !cutShort) {
            if (PastReadingLimit(contour) || left < kCurveHeaderSize) {
                cutShort = true;
                break;
            }
            const std::uint16_t type = ReadU16(buffer, pos);
            const std::size_t pointCount = ReadU16(buffer, pos + 2);
            const std::size_t recordSize = kCurveHeaderSize + kPointFxSize * pointCount;
            // Cubic (or unknown) records cannot be drawn by this reader, and a
            // record running past its contour or the buffer is not trusted.
            if ((type != kTtPrimLine && type != kTtPrimQSpline) || recordSize > left) {
                cutShort = true;
                break;
            }

            spline.points[0] = current;
            spline.count = 1;
            for (std::size_t k = 0; k < pointCount; ++k) {
                current = PointFxToXY(ReadPointFx(buffer, pos + kCurveHeaderSize + kPointFxSize * k));
                if (type == kTtPrimLine) {
                    if (AppendNewContourPoint(contour, current) != ContourPointIndex::Added::Present) {
                        if (PastReadingLimit(contour)) {
                            cutShort = true;
                            break;
                        }
                    }
                } else if (spline.count < kSplineCapacity) {
                    spline.points[static_cast<std::size_t>(spline.count++)] = current;
                }
            }
            if (cutShort) break;

            left -= recordSize;
            pos += recordSize;
            // A spline record that passes the reading limit still counts as
            // wholly read; the next record (if any) is then cut off above.
            if (type == kTtPrimQSpline) flatten(spline, contour);
        }

        // Past the limit something of the contour was left out: its later
        // records, or the rest of the samples of the spline that passed it.
        if (PastReadingLimit(contour)) result.cutAtReadingLimit = true;
        CloseContour(contour, start, current);
        sink(contour);
        if (cutShort) return result;
    }
    return result;
}

}  // namespace

WalkResult WalkOutline(std::span<const std::uint8_t> buffer, int subdivisions, const ContourSink& sink,
                       OutlineWalkSpace& space) {
    return Walk(
        buffer,
        [subdivisions](const SplinePoints& spline, ContourPoints& contour) {
            FlattenQSpline(spline, subdivisions, contour);
        },
        sink, space);
}

WalkResult WalkOutline(std::span<const std::uint8_t> buffer, const SegmentSubdivisions& rule, const ContourSink& sink,
                       OutlineWalkSpace& space) {
    return Walk(
        buffer, [&rule](const SplinePoints& spline, ContourPoints& contour) { FlattenQSpline(spline, rule, contour); },
        sink, space);
}

}  // namespace rimtext
