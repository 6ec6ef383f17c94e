#include "dxf/DxfDocument.h"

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

// Writes |value| rounded to micro-units exactly as "%.6f" does, without
// the general (and slow) decimal conversion: the product with 10^6 is held
// exactly as r + e (fma gives the rounding error e), so the rounding
// direction follows from the sign of (r - floor(r) - 1/2) + e, which a
// rounded sum keeps. Exact ties go the general way (round half to even),
// as do values whose micro-units do not fit a double's integer range.
std::size_t FormatFastDxfReal(double value, char* out) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e9)) return 0;
    const double scaled = magnitude * 1e6;
    const double error = std::fma(magnitude, 1e6, -scaled);
    const double whole = std::floor(scaled);
    const double side = ((scaled - whole) - 0.5) + error;
    if (side == 0.0) return 0;
    const auto units = static_cast<std::uint64_t>(whole) + (side > 0.0 ? 1u : 0u);

    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    p = std::to_chars(p, p + 24, units / 1000000u).ptr;
    *p++ = '.';
    auto micro = static_cast<std::uint32_t>(units % 1000000u);
    for (int digit = 5; digit >= 0; --digit) {
        p[digit] = static_cast<char>('0' + micro % 10u);
        micro /= 10u;
    }
    return static_cast<std::size_t>(p + 6 - out);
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
