/*
 * Turns drawing calls into DXF group-code text, gathered in a single string with a parallel list
 * of item ends. The caller appends the start frame, then lets DxfRecordWriter add its records, and
 * appends the end frame last, because the start leaves the ENTITIES section open and only the end
 * closes it.
 */
#include "output/DxfLines.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace rimtext {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}

void DxfLines::Add(std::string_view text) {
    text_.append(text);
    // The end is taken before the CR LF goes in, so Item can return the text without its
    // terminator.
    ends_.push_back(text_.size());
    text_.append(kCrLf);
}

void DxfLines::Add(std::string_view fixed, std::string_view tail) {
    text_.append(fixed);
    text_.append(tail);
    ends_.push_back(text_.size());
    text_.append(kCrLf);
}

std::string_view DxfLines::Item(std::size_t index) const {
    // Skips the previous item's CR LF: after "AB" and "C" the ends are 2 and 5, so item 1 begins
    // at 4 and has length 1.
    const std::size_t begin = index == 0 ? 0 : ends_.at(index - 1) + kCrLf.size();
    return std::string_view(text_).substr(begin, ends_.at(index) - begin);
}

std::size_t FormatDxfReal(double value, char* out) {
    constexpr std::size_t kCapacity = kDxfRealCapacity;
    if (!std::isfinite(value)) throw std::domain_error("DXF real is not finite");
    // to_chars ignores the locale and writes no terminating null, so callers must use the returned
    // length.
    const auto result = std::to_chars(out, out + kCapacity, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc{}) throw std::range_error("DXF real too large to write");
    return static_cast<std::size_t>(result.ptr - out);
}

std::string FormatDxfReal(double value) {
    char buffer[kDxfRealCapacity];
    return std::string(buffer, FormatDxfReal(value, buffer));
}

void AppendDxfStart(DxfLines& dxf, DxfVersionVariable variable) {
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

void AppendDxfEnd(DxfLines& dxf) { dxf.Add("  0\r\nENDSEC\r\n  0\r\nEOF"); }

DxfRecordWriter::DxfRecordWriter(DxfLines& dxf, std::string layer)
    : dxf_(dxf),
      layer_(std::move(layer)),
      polylineHead_("  0\r\nPOLYLINE\r\n  8\r\n"),
      vertexHead_("  0\r\nVERTEX\r\n  8\r\n"),
      lineHead_("  0\r\nLINE\r\n  8\r\n") {}

// `code` must end with its own CR LF, which puts the number on the line below it.
void DxfRecordWriter::AddReal(std::string_view code, double value) {
    char buffer[kDxfRealCapacity];
    const std::size_t length = FormatDxfReal(value, buffer);
    dxf_.Add(code, std::string_view(buffer, length));
}

// Group 66 announces the vertices that follow and 70 = 1 closes the outline, so the first point
// needs no repeating; EndPolyline must follow the last Vertex.
void DxfRecordWriter::BeginPolyline() {
    dxf_.Add(polylineHead_, layer_);
    dxf_.Add(" 66\r\n     1\r\n 10\r\n0.0");
    dxf_.Add(" 20\r\n0.0\r\n 30\r\n0.0");
    dxf_.Add(" 70\r\n     1");
}

void DxfRecordWriter::Vertex(double x, double y) {
    dxf_.Add(vertexHead_, layer_);
    AddReal(" 10\r\n", x);
    AddReal(" 20\r\n", y);
    dxf_.Add(" 30\r\n0.0");
}

void DxfRecordWriter::EndPolyline() { dxf_.Add("  0\r\nSEQEND"); }

void DxfRecordWriter::Line(double x1, double y1, double x2, double y2) {
    dxf_.Add(lineHead_, layer_);
    AddReal(" 10\r\n", x1);
    AddReal(" 20\r\n", y1);
    AddReal(" 11\r\n", x2);
    AddReal(" 21\r\n", y2);
}

}  // namespace rimtext
