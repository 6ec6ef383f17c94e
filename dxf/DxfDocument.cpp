#include "dxf/DxfDocument.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace rimtext {

namespace {
constexpr std::string_view kCrLf = "\r\n";

char* Put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}
}  // namespace

DxfDocument::DxfDocument(DocumentOutput& output, std::size_t bufferBytes)
    : output_(output), capacity_(bufferBytes), buffer_(std::make_unique_for_overwrite<char[]>(bufferBytes)) {}

char* DxfDocument::Claim(std::size_t bytes) {
    if (used_ + bytes > capacity_) {
        Flush();
        // An item larger than the whole buffer is held alone.
        if (bytes > capacity_) {
            buffer_ = std::make_unique_for_overwrite<char[]>(bytes);
            capacity_ = bytes;
        }
    }
    return buffer_.get() + used_;
}

void DxfDocument::Add(std::string_view text) {
    char* p = Claim(text.size() + kCrLf.size());
    Advance(Put(Put(p, text), kCrLf));
}

void DxfDocument::Add(std::string_view fixed, std::string_view tail) {
    char* p = Claim(fixed.size() + tail.size() + kCrLf.size());
    Advance(Put(Put(Put(p, fixed), tail), kCrLf));
}

void DxfDocument::AddItems(std::string_view block) { Advance(Put(Claim(block.size()), block)); }

void DxfDocument::Flush() {
    if (used_ == 0) return;
    output_.Write(std::string_view(buffer_.get(), used_));
    flushed_ += used_;
    used_ = 0;
}

namespace {

__extension__ using Uint128 = unsigned __int128;

// |value| in micro-units, rounded as "%.6f" rounds (to nearest, ties to
// even), without the general (and slow) decimal conversion. The value is
// m / 2^s for whole numbers m and s, so |value| 10^6 = m 10^6 / 2^s exactly:
// quotient and remainder of that division settle the rounding, ties
// included. False for magnitudes of 2^33 and more (and for infinity and
// NaN): they go the general way.
bool MicroUnits(double value, std::uint64_t& units) {
    // Most coordinates take a shorter way. Below 2^20 the product with 10^6
    // stays under 2^40, where every k + 1/2 is a double; rounding the product
    // to a double keeps its order to them, so it lies on the same side of
    // the half as the exact product, or on the half itself, which is left
    // to the exact way.
    const double magnitude = std::fabs(value);
    if (magnitude < 0x1p20) {
        const double scaled = magnitude * 1e6;
        const auto whole = static_cast<std::uint64_t>(scaled);
        const double fraction = scaled - static_cast<double>(whole);
        if (fraction != 0.5) {
            units = whole + (fraction > 0.5 ? 1u : 0u);
            return true;
        }
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // subnormal: |value| = mantissa / 2^1074
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biased;
    }
    if (shift < 20) return false;
    // m 10^6 < 2^73: from a shift of 74 on it is below half a micro-unit.
    if (shift > 73) {
        units = 0;
        return true;
    }
    // Adding half the divisor less one, and one more when the quotient is
    // odd, carries into the quotient exactly when it is to be rounded up.
    const Uint128 product = static_cast<Uint128>(mantissa) * 1000000u;
    const Uint128 odd = (product >> shift) & 1u;
    const Uint128 halfLessOne = (static_cast<Uint128>(1) << (shift - 1)) - 1u;
    units = static_cast<std::uint64_t>((product + halfLessOne + odd) >> shift);
    return true;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* PutDigitPair(char* p, std::uint32_t pair) {
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
    return p + 2;
}

// One or two digits.
char* PutShort(char* p, std::uint32_t value) {
    if (value >= 10u) return PutDigitPair(p, value);
    *p = static_cast<char>('0' + value);
    return p + 1;
}

// The digit pairs come from the top of a fixed-point fraction, each next
// one after multiplying what is left by 100: value / 10^4 (or / 10^2) as a
// 32.32 fraction, rounded up. Exact for every value in range (they have
// been checked one by one).
constexpr std::uint64_t kOver10000 = (std::uint64_t{1} << 32) / 10000 + 1;  // value < 10^6
constexpr std::uint64_t kOver100 = (std::uint64_t{1} << 32) / 100 + 1;      // value < 10^4

char* PutNextPair(char* p, std::uint64_t& fraction) {
    fraction = static_cast<std::uint32_t>(fraction) * std::uint64_t{100};
    return PutDigitPair(p, static_cast<std::uint32_t>(fraction >> 32));
}

// The whole part: coordinates mostly have five digits or fewer.
char* PutWhole(char* p, std::uint64_t whole) {
    if (whole >= 100000u) return std::to_chars(p, p + 24, whole).ptr;
    const auto value = static_cast<std::uint32_t>(whole);
    if (value < 100u) return PutShort(p, value);
    if (value < 10000u) {
        std::uint64_t fraction = value * kOver100;
        return PutNextPair(PutShort(p, static_cast<std::uint32_t>(fraction >> 32)), fraction);
    }
    std::uint64_t fraction = value * kOver10000;
    *p++ = static_cast<char>('0' + (fraction >> 32));
    return PutNextPair(PutNextPair(p, fraction), fraction);
}

// Always six digits.
char* PutMicro(char* p, std::uint32_t micro) {
    std::uint64_t fraction = micro * kOver10000;
    p = PutDigitPair(p, static_cast<std::uint32_t>(fraction >> 32));
    return PutNextPair(PutNextPair(p, fraction), fraction);
}

std::size_t FormatFastDxfReal(double value, char* out) {
    std::uint64_t units = 0;
    if (!MicroUnits(value, units)) return 0;
    char* p = out;
    *p = '-';
    p += std::signbit(value) ? 1 : 0;
    const std::uint64_t whole = units / 1000000u;
    p = PutWhole(p, whole);
    *p++ = '.';
    p = PutMicro(p, static_cast<std::uint32_t>(units - whole * 1000000u));
    return static_cast<std::size_t>(p - out);
}

}  // namespace

void CheckDxfReal(double value) {
    if (!(std::fabs(value) < kDxfRealLimit)) throw DxfRealOutOfRange("DXF real out of range");
}

std::size_t FormatDxfReal(double value, char* out) {
    if (const std::size_t length = FormatFastDxfReal(value, out)) return length;
    CheckDxfReal(value);
    const auto result = std::to_chars(out, out + kDxfRealCapacity, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc{}) throw DxfRealOutOfRange("DXF real out of range");
    return static_cast<std::size_t>(result.ptr - out);
}

std::string FormatDxfReal(double value) {
    char buffer[kDxfRealCapacity];
    return std::string(buffer, FormatDxfReal(value, buffer));
}

void AppendDxfStart(DxfDocument& dxf, DxfVersionVariable variable, std::string_view codePage) {
    std::string header =
        "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n";
    header += variable == DxfVersionVariable::AcadVer ? "$ACADVER" : "$IJcadVER";
    header += "\r\n  1\r\nAC1009";
    if (!codePage.empty()) {
        header += "\r\n  9\r\n$DWGCODEPAGE\r\n  3\r\n";
        header += codePage;
    }
    header +=
        "\r\n  0\r\nENDSEC\r\n"
        "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nENDSEC\r\n"
        "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nENDSEC";
    dxf.Add(header);
    dxf.Add("  0\r\nSECTION\r\n  2\r\nENTITIES");
}

void AppendDxfEnd(DxfDocument& dxf) {
    dxf.Add("  0\r\nENDSEC\r\n  0\r\nEOF");
    dxf.Flush();
}

DxfRecordWriter::DxfRecordWriter(DxfDocument& dxf, std::string layer)
    : dxf_(dxf),
      polyline_("  0\r\nPOLYLINE\r\n  8\r\n" + layer +
                "\r\n 66\r\n     1\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n 70\r\n     1\r\n"),
      vertexHead_("  0\r\nVERTEX\r\n  8\r\n" + layer + "\r\n 10\r\n"),
      lineHead_("  0\r\nLINE\r\n  8\r\n" + layer + "\r\n 10\r\n") {}

void DxfRecordWriter::BeginPolyline() { dxf_.AddItems(polyline_); }

namespace {

// A number item's value and the code line of the next item.
char* PutReal(char* p, double value, std::string_view next) {
    p += FormatDxfReal(value, p);
    return Put(p, next);
}

constexpr std::string_view kVertexY = "\r\n 20\r\n";
constexpr std::string_view kVertexEnd = "\r\n 30\r\n0.0\r\n";
constexpr std::string_view kLineY1 = "\r\n 20\r\n";
constexpr std::string_view kLineX2 = "\r\n 11\r\n";
constexpr std::string_view kLineY2 = "\r\n 21\r\n";

}  // namespace

// The record is written straight into the document's buffer; a number that
// cannot be written throws before the record is taken in.
void DxfRecordWriter::Vertex(double x, double y) {
    char* p = dxf_.Claim(vertexHead_.size() + 2 * kDxfRealCapacity + kVertexY.size() + kVertexEnd.size());
    p = Put(p, vertexHead_);
    p = PutReal(p, x, kVertexY);
    p = PutReal(p, y, kVertexEnd);
    dxf_.Advance(p);
}

void DxfRecordWriter::EndPolyline() { dxf_.Add("  0\r\nSEQEND"); }

void DxfRecordWriter::Polyline(std::span<const Point> vertices) {
    BeginPolyline();
    for (const Point& vertex : vertices) Vertex(vertex.x, vertex.y);
    EndPolyline();
}

void DxfRecordWriter::Line(double x1, double y1, double x2, double y2) {
    char* p = dxf_.Claim(lineHead_.size() + 4 * kDxfRealCapacity + kLineY1.size() + kLineX2.size() +
                         kLineY2.size() + kCrLf.size());
    p = Put(p, lineHead_);
    p = PutReal(p, x1, kLineY1);
    p = PutReal(p, y1, kLineX2);
    p = PutReal(p, x2, kLineY2);
    p = PutReal(p, y2, kCrLf);
    dxf_.Advance(p);
}

}  // namespace rimtext
