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

void AppendDxfStart(DxfDocument& dxf, DxfVersionVariable variable, std::string_view codePage) {
    std::string header = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n";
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
    p += FormatSixDecimals(value, p);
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
    char* p = dxf_.Claim(vertexHead_.size() + 2 * kSixDecimalsCapacity + kVertexY.size() + kVertexEnd.size());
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
    char* p = dxf_.Claim(lineHead_.size() + 4 * kSixDecimalsCapacity + kLineY1.size() + kLineX2.size() +
                         kLineY2.size() + kCrLf.size());
    p = Put(p, lineHead_);
    p = PutReal(p, x1, kLineY1);
    p = PutReal(p, y1, kLineX2);
    p = PutReal(p, x2, kLineY2);
    p = PutReal(p, y2, kCrLf);
    dxf_.Advance(p);
}

}  // namespace rimtext
