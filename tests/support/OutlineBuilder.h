#pragma once
// Builds outline buffers in the native layout by hand: contour headers with
// their start point, line and spline records, FIXED 16.16 little-endian.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace rimtext::test {

class OutlineBuilder {
public:
    using Point = std::pair<double, double>;

    OutlineBuilder& Contour(Point start) {
        contourStart_ = bytes_.size();
        Put32(0);  // cb, patched when the contour ends
        Put32(24);
        PutPoint(start);
        Patch();
        return *this;
    }
    OutlineBuilder& Line(const std::vector<Point>& points) { return Record(1, points); }
    OutlineBuilder& Spline(const std::vector<Point>& points) { return Record(2, points); }
    OutlineBuilder& Record(std::uint16_t type, const std::vector<Point>& points) {
        Put16(type);
        Put16(static_cast<std::uint16_t>(points.size()));
        for (const Point& p : points) PutPoint(p);
        Patch();
        return *this;
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void Put16(std::uint16_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Put32(std::uint32_t v) {
        Put16(static_cast<std::uint16_t>(v & 0xFFFF));
        Put16(static_cast<std::uint16_t>(v >> 16));
    }
    void PutFixed(double d) {
        const auto raw = static_cast<std::int32_t>(std::floor(d * 65536.0));
        Put32(static_cast<std::uint32_t>(raw));
    }
    void PutPoint(Point p) {
        PutFixed(p.first);
        PutFixed(p.second);
    }
    void Patch() {
        const auto cb = static_cast<std::uint32_t>(bytes_.size() - contourStart_);
        for (int i = 0; i < 4; ++i)
            bytes_[contourStart_ + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>((cb >> (8 * i)) & 0xFF);
    }

    std::vector<std::uint8_t> bytes_;
    std::size_t contourStart_ = 0;
};

}  // namespace rimtext::test
