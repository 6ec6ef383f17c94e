#include "dxf/DxfEntityWriter.h"

#include <charconv>
#include <cmath>

#include "dxf/DxfDocument.h"
#include "dxf/DxfTags.h"

namespace rimtext {

std::string FormatDxfExactReal(double value) {
    if (!std::isfinite(value)) throw CoordinateOutOfRange("a coordinate is not finite");
    if (value == 0.0) return "0.0";
    // Fixed notation of a magnitude up to 1e308 takes 309 digits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

DxfEntityWriter::DxfEntityWriter(std::string& out, DxfPairStyle style, bool r2000, const DxfCarriedPairs& carried,
                                 std::uint64_t* nextHandle, DxfCoordinates coordinates)
    : out_(out), style_(style), r2000_(r2000), carried_(carried), nextHandle_(nextHandle), coordinates_(coordinates) {}

void DxfEntityWriter::Pair(int code, std::string_view value) {
    char line[32];
    char* p = line;
    if (style_.paddedCodes && code < 100) *p++ = ' ';
    if (style_.paddedCodes && code < 10) *p++ = ' ';
    p = std::to_chars(p, line + 16, code).ptr;
    for (char c : style_.lineEnd) *p++ = c;
    out_.append(line, static_cast<std::size_t>(p - line));
    out_.append(value);
    out_.append(style_.lineEnd);
}

void DxfEntityWriter::Real(int code, double value) {
    if (coordinates_ == DxfCoordinates::Exact) {
        Pair(code, FormatDxfExactReal(value));
        return;
    }
    char number[kSixDecimalsCapacity];
    Pair(code, std::string_view(number, FormatSixDecimals(value, number)));
}

void DxfEntityWriter::Handle() {
    if (nextHandle_ == nullptr) return;
    Pair(5, DxfHandleText((*nextHandle_)++));
}

// The entity's type, handle and the replaced entity's pairs. Only whole
// entities (not a polyline's vertices) carry the reactors and the owner;
// vertices of an R12 polyline carry its layer alone.
void DxfEntityWriter::EntityStart(std::string_view type, bool wholeEntity) {
    Pair(0, type);
    if (wholeEntity && nextHandle_ != nullptr && !firstHandle_) firstHandle_ = *nextHandle_;
    Handle();
    if (!wholeEntity) return;
    if (r2000_) {
        if (entities_ == 0) out_.append(carried_.firstOnly);
        out_.append(carried_.reactors);
        out_.append(carried_.owner);
        Pair(100, "AcDbEntity");
    }
    out_.append(carried_.common);
    ++entities_;
}

// A z of 0 stays the literal the program has always written.
void DxfEntityWriter::Elevation(int code) {
    if (carried_.elevation == 0.0) {
        Pair(code, "0.0");
        return;
    }
    Pair(code, FormatDxfExactReal(carried_.elevation));
}

void DxfEntityWriter::Thickness() {
    if (carried_.thickness) Pair(39, FormatDxfExactReal(*carried_.thickness));
}

// Extended data ends an entity's own pairs (before a polyline's vertices).
void DxfEntityWriter::Xdata() {
    if (xdataWritten_) return;
    xdataWritten_ = true;
    out_.append(carried_.xdata);
}

void DxfEntityWriter::Polyline(std::span<const Point> vertices) {
    if (r2000_) {
        EntityStart("LWPOLYLINE", true);
        Pair(100, "AcDbPolyline");
        Pair(90, std::to_string(vertices.size()));
        Pair(70, "1");
        if (carried_.elevation != 0.0) Elevation(38);
        Thickness();
        for (const Point& p : vertices) {
            Real(10, p.x);
            Real(20, p.y);
        }
        Xdata();
        return;
    }
    EntityStart("POLYLINE", true);
    Pair(66, "1");
    Pair(10, "0.0");
    Pair(20, "0.0");
    Elevation(30);
    Thickness();
    Pair(70, "1");
    Xdata();
    for (const Point& p : vertices) {
        EntityStart("VERTEX", false);
        out_.append(carried_.common);
        Real(10, p.x);
        Real(20, p.y);
        Elevation(30);
    }
    EntityStart("SEQEND", false);
    out_.append(carried_.common);
}

void DxfEntityWriter::Line(double x1, double y1, double x2, double y2) {
    EntityStart("LINE", true);
    if (r2000_) Pair(100, "AcDbLine");
    Thickness();
    Real(10, x1);
    Real(20, y1);
    Elevation(30);
    Real(11, x2);
    Real(21, y2);
    Elevation(31);
    Xdata();
}

}  // namespace rimtext
