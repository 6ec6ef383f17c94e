#include "dxf/DxfDocument.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace rimtext {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}

DxfDocument::DxfDocument(DocumentOutput& output, std::size_t bufferBytes)
    : output_(output), capacity_(bufferBytes) {
    buffer_.reserve(capacity_);
}

void DxfDocument::Add(std::string_view text) {
    MakeRoom(text.size() + kCrLf.size());
    buffer_.append(text);
    buffer_.append(kCrLf);
}

void DxfDocument::Add(std::string_view fixed, std::string_view tail) {
    MakeRoom(fixed.size() + tail.size() + kCrLf.size());
    buffer_.append(fixed);
    buffer_.append(tail);
    buffer_.append(kCrLf);
}

void DxfDocument::AddItems(std::string_view block) {
    MakeRoom(block.size());
    buffer_.append(block);
}

void DxfDocument::Flush() {
    if (buffer_.empty()) return;
    output_.Write(buffer_);
    flushed_ += buffer_.size();
    buffer_.clear();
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

std::size_t FormatFastDxfReal(double value, char* out) {
    std::uint64_t units = 0;
    if (!MicroUnits(value, units)) return 0;
    char* p = out;
    *p = '-';
    p += std::signbit(value) ? 1 : 0;
    p = std::to_chars(p, p + 24, units / 1000000u).ptr;
    *p++ = '.';
    const auto micro = static_cast<std::uint32_t>(units % 1000000u);
    p = PutDigitPair(p, micro / 10000u);
    p = PutDigitPair(p, micro / 100u % 100u);
    p = PutDigitPair(p, micro % 100u);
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

void AppendDxfStart(DxfDocument& dxf, DxfVersionVariable variable) {
    std::string header =
        "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n";
    header += variable == DxfVersionVariable::AcadVer ? "$ACADVER" : "$IJcadVER";
    header +=
        "\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n"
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
      layer_(std::move(layer)),
      polylineHead_("  0\r\nPOLYLINE\r\n  8\r\n"),
      vertexHead_("  0\r\nVERTEX\r\n  8\r\n"),
      lineHead_("  0\r\nLINE\r\n  8\r\n") {}

void DxfRecordWriter::BeginPolyline() {
    dxf_.Add(polylineHead_, layer_);
    dxf_.Add(" 66\r\n     1\r\n 10\r\n0.0");
    dxf_.Add(" 20\r\n0.0\r\n 30\r\n0.0");
    dxf_.Add(" 70\r\n     1");
}

namespace {

// Builds consecutive "code, number" items into one block for AddItems.
class NumberItems {
public:
    void Add(std::string_view code, double value) {
        std::memcpy(p_, code.data(), code.size());
        p_ += code.size();
        const std::size_t digits = FormatDxfReal(value, p_);
        p_ += digits;
        std::memcpy(p_, "\r\n", 2);
        p_ += 2;
    }
    void AddFixed(std::string_view item) {
        std::memcpy(p_, item.data(), item.size());
        p_ += item.size();
        std::memcpy(p_, "\r\n", 2);
        p_ += 2;
    }
    void AppendTo(DxfDocument& dxf) const {
        dxf.AddItems(std::string_view(block_, static_cast<std::size_t>(p_ - block_)));
    }

private:
    static constexpr std::size_t kMaxItems = 4;
    char block_[kMaxItems * (kDxfRealCapacity + 16)];
    char* p_ = block_;
};

}  // namespace

void DxfRecordWriter::Vertex(double x, double y) {
    dxf_.Add(vertexHead_, layer_);
    NumberItems items;
    items.Add(" 10\r\n", x);
    items.Add(" 20\r\n", y);
    items.AddFixed(" 30\r\n0.0");
    items.AppendTo(dxf_);
}

void DxfRecordWriter::EndPolyline() { dxf_.Add("  0\r\nSEQEND"); }

void DxfRecordWriter::Line(double x1, double y1, double x2, double y2) {
    dxf_.Add(lineHead_, layer_);
    NumberItems items;
    items.Add(" 10\r\n", x1);
    items.Add(" 20\r\n", y1);
    items.Add(" 11\r\n", x2);
    items.Add(" 21\r\n", y2);
    items.AppendTo(dxf_);
}

}  // namespace rimtext
