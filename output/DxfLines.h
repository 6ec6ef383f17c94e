#pragma once
// The DXF document of one Create run, built in memory as an ordered list of
// items. Each item holds one or more DXF lines joined by CR LF; the file is
// every item followed by CR LF. Items live in one buffer so that appending
// a vertex costs no allocation of its own.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rimtext {

class DxfLines {
public:
    // Appends one item; `text` must not end with CR LF.
    void Add(std::string_view text);
    // Appends one item made of a fixed text and its variable tail.
    void Add(std::string_view fixed, std::string_view tail);

    // Appends several items at once: `block` holds each of them followed by
    // CR LF, and `lengths` gives each item's length without its CR LF.
    void AddItems(std::string_view block, std::span<const std::size_t> lengths);

    std::size_t Count() const { return ends_.size(); }
    std::string_view Item(std::size_t index) const;

    // The file's bytes: every item followed by CR LF.
    const std::string& Text() const { return text_; }

    void Reserve(std::size_t bytes, std::size_t items) {
        text_.reserve(bytes);
        ends_.reserve(items);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;  // end of each item (before its CR LF)
};

// A coordinate that cannot be written: not finite, or so large that "%.6f"
// would need an exponent or a string of meaningless digits. The caller
// knows which of the user's values made it so.
class DxfRealOutOfRange : public std::range_error {
public:
    using std::range_error::range_error;
};

// Reals are written for magnitudes below this only.
inline constexpr double kDxfRealLimit = 1e18;

// Throws DxfRealOutOfRange unless |value| < kDxfRealLimit.
void CheckDxfReal(double value);

// "%.6f" with a full stop whatever the locale; returns the number of chars
// written into `out`, which holds kDxfRealCapacity bytes. Throws
// DxfRealOutOfRange as CheckDxfReal does.
inline constexpr std::size_t kDxfRealCapacity = 32;
std::size_t FormatDxfReal(double value, char* out);
std::string FormatDxfReal(double value);

enum class DxfVersionVariable { AcadVer, IJcadVer };

// The frame: header item, ENTITIES opening item, end item.
void AppendDxfStart(DxfLines& dxf, DxfVersionVariable variable = DxfVersionVariable::AcadVer);
void AppendDxfEnd(DxfLines& dxf);

// `layer` is the layer name already in the file's code page (Shift_JIS).
class DxfRecordWriter {
public:
    DxfRecordWriter(DxfLines& dxf, std::string layer);

    void BeginPolyline();
    void Vertex(double x, double y);
    void EndPolyline();
    void Line(double x1, double y1, double x2, double y2);

    DxfLines& Lines() { return dxf_; }

private:
    DxfLines& dxf_;
    std::string layer_;
    std::string polylineHead_;
    std::string vertexHead_;
    std::string lineHead_;
};

}  // namespace rimtext
