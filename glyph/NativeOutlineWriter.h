#pragma once
// Writing the native outline layout (TTPOLYGONHEADER / TTPOLYCURVE records,
// FIXED 16.16, little-endian) that the outline reader walks: what every
// glyph source hands over, whichever engine read the font.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace rimtext {

// Record and header codes of the native outline layout.
constexpr std::uint32_t kPolygonType = 24;  // TT_POLYGON_TYPE
constexpr std::uint16_t kPrimLine = 1;      // TT_PRIM_LINE
constexpr std::uint16_t kPrimQSpline = 2;   // TT_PRIM_QSPLINE
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kRecordHeadBytes = 4;
constexpr std::size_t kPointBytes = 8;
constexpr std::size_t kSplineRecordBytes = kRecordHeadBytes + 2 * kPointBytes;

struct Fixed16Point {
    std::int32_t x;
    std::int32_t y;
    bool operator==(const Fixed16Point&) const = default;
};

// Writes the native layout into a byte buffer: little-endian, one header
// per contour, runs of line points merged into one record, one record for
// each quadratic segment. The buffer is sized ahead (Reserve) and written
// through a cursor; Finish trims it to what was written.
class NativeOutlineWriter {
public:
    explicit NativeOutlineWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Room for `bytes` more bytes; grows only when the first guess fell
    // short (cubic outlines).
    void Reserve(std::size_t bytes) {
        if (out_.size() - used_ >= bytes) return;
        out_.resize(std::max(used_ + bytes, out_.size() * 2));
    }

    void BeginContour(const Fixed16Point& start) {
        Reserve(kHeaderBytes);
        header_ = used_;
        lineRecord_ = kNone;
        Put32(header_ + 4, kPolygonType);
        PutPoint(header_ + 8, start);
        used_ += kHeaderBytes;
        current_ = start;
    }

    void LineTo(const Fixed16Point& p) {
        Reserve(kRecordHeadBytes + kPointBytes);
        if (lineRecord_ == kNone) {
            lineRecord_ = used_;
            lineCount_ = 0;
            Put16(used_, kPrimLine);
            used_ += kRecordHeadBytes;
        }
        PutPoint(used_, p);
        used_ += kPointBytes;
        Put16(lineRecord_ + 2, ++lineCount_);
        current_ = p;
    }

    void QuadTo(const Fixed16Point& control, const Fixed16Point& end) {
        Reserve(kSplineRecordBytes);
        lineRecord_ = kNone;
        Put16(used_, kPrimQSpline);
        Put16(used_ + 2, 2);
        PutPoint(used_ + 4, control);
        PutPoint(used_ + 4 + kPointBytes, end);
        used_ += kSplineRecordBytes;
        current_ = end;
    }

    void EndContour() { Put32(header_, static_cast<std::uint32_t>(used_ - header_)); }

    void Finish() { out_.resize(used_); }

    const Fixed16Point& Current() const { return current_; }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    void Put16(std::size_t at, std::uint16_t v) {
        out_[at] = static_cast<std::uint8_t>(v);
        out_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void Put32(std::size_t at, std::uint32_t v) {
        Put16(at, static_cast<std::uint16_t>(v));
        Put16(at + 2, static_cast<std::uint16_t>(v >> 16));
    }
    // A FIXED is the fraction (low half) then the integer part: the 16.16
    // value as one little-endian 32-bit word.
    void PutPoint(std::size_t at, const Fixed16Point& p) {
        Put32(at, static_cast<std::uint32_t>(p.x));
        Put32(at + 4, static_cast<std::uint32_t>(p.y));
    }

    std::vector<std::uint8_t>& out_;
    std::size_t used_ = 0;
    std::size_t header_ = 0;
    std::size_t lineRecord_ = kNone;
    std::uint16_t lineCount_ = 0;
    Fixed16Point current_{0, 0};
};

}  // namespace rimtext
