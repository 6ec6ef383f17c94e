#pragma once
// Builds native outline buffers by hand (TTPOLYGONHEADER / TTPOLYCURVE,
// FIXED 16.16, little-endian) so the reader can be tested without a font.

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "glyph/OutlineReader.h"

namespace rimtext {

// Readable failures for point lists.
inline void PrintTo(const TGlyphPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

}  // namespace rimtext

namespace rimtext::test {

using Points = std::vector<TGlyphPoint>;

class OutlineBuilder {
public:
    // Starts a contour. Its cb is the contour's real size unless given.
    OutlineBuilder& Contour(TGlyphPoint start, std::optional<std::uint32_t> cb = std::nullopt,
                            std::uint32_t type = kTtPolygonType) {
        contours_.push_back({bytes_.size(), cb});
        PutU32(0);  // cb, filled in by Bytes()
        PutU32(type);
        PutPoint(start);
        return *this;
    }

    OutlineBuilder& Line(const Points& points) { return Record(kTtPrimLine, points); }
    OutlineBuilder& QSpline(const Points& points) { return Record(kTtPrimQSpline, points); }

    OutlineBuilder& Record(std::uint16_t type, const Points& points) {
        return RecordHeader(type, static_cast<std::uint16_t>(points.size())).PointsOnly(points);
    }

    // A record header whose point count need not match what follows.
    OutlineBuilder& RecordHeader(std::uint16_t type, std::uint16_t cpfx) {
        PutU16(type);
        PutU16(cpfx);
        return *this;
    }

    OutlineBuilder& PointsOnly(const Points& points) {
        for (const TGlyphPoint& p : points) PutPoint(p);
        return *this;
    }

    OutlineBuilder& Raw(const std::vector<std::uint8_t>& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out = bytes_;
        for (std::size_t c = 0; c < contours_.size(); ++c) {
            const std::size_t begin = contours_[c].offset;
            const std::size_t end = c + 1 < contours_.size() ? contours_[c + 1].offset : out.size();
            const std::uint32_t cb = contours_[c].cb.value_or(static_cast<std::uint32_t>(end - begin));
            for (int k = 0; k < 4; ++k) out[begin + k] = static_cast<std::uint8_t>(cb >> (8 * k));
        }
        return out;
    }

    // The 32-bit FIXED pattern of a coordinate; it must be a multiple of
    // 1/65536 within the FIXED range.
    static std::uint32_t FixedBits(double d) {
        const double scaled = d * 65536.0;
        if (scaled != std::floor(scaled) || scaled < -2147483648.0 || scaled > 2147483647.0)
            throw std::invalid_argument("coordinate is not a FIXED value");
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled));
    }

private:
    struct ContourMark {
        std::size_t offset;
        std::optional<std::uint32_t> cb;
    };

    void PutU16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void PutU32(std::uint32_t v) {
        PutU16(static_cast<std::uint16_t>(v));
        PutU16(static_cast<std::uint16_t>(v >> 16));
    }
    // FIXED: fract (low half) first, then value.
    void PutPoint(TGlyphPoint p) {
        PutU32(FixedBits(p.x));
        PutU32(FixedBits(p.y));
    }

    std::vector<std::uint8_t> bytes_;
    std::vector<ContourMark> contours_;
};

// Every contour the walk hands on, as plain point lists.
inline std::vector<Points> WalkAll(const std::vector<std::uint8_t>& buffer, int subdivisions) {
    std::vector<Points> contours;
    WalkOutline(buffer, subdivisions, [&](const ContourPoints& contour) {
        contours.emplace_back(contour.points.begin(), contour.points.begin() + contour.count);
    });
    return contours;
}

}  // namespace rimtext::test
