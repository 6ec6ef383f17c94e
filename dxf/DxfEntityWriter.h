#pragma once
// The lettering as new entities of an existing drawing, written the way
// the drawing writes its own pairs (its line end, its group code columns):
// POLYLINE/VERTEX/SEQEND and LINE in an R12 drawing, LWPOLYLINE and LINE
// with subclass markers from R2000 on. Each entity carries pairs taken
// byte for byte from the entity it replaces (owner, reactors, layer,
// colour, ...), and a new handle where the drawing has handles.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/LetteringSink.h"

namespace rimtext {

struct DxfPairStyle {
    std::string_view lineEnd = "\r\n";
    bool paddedCodes = true;  // group codes right-aligned in three columns
};

// Pairs of the replaced entity that every new entity repeats, as bytes of
// whole pairs (code line and value line, line ends included).
struct DxfCarriedPairs {
    std::string reactors;  // 102 {ACAD_REACTORS ... 102 }
    std::string owner;     // 330
    std::string common;    // 67, 410, 8, 6, 347, 62, 370, 48, 60, 420, 430, 440, 390, 284 as the entity has them
    // For the first new entity only: the extension dictionary it takes over
    // (102 {ACAD_XDICTIONARY ... 102 }).
    std::string firstOnly;
    // The replaced entity's extended data (1001 and the groups after it, a
    // hyperlink among them), which the first new entity takes over too.
    std::string xdata;
    // Where the replaced entity lies in world z, and how thick it is drawn
    // along z: every new entity repeats them.
    double elevation = 0.0;
    std::optional<double> thickness;
};

// How the coordinates are written: with six decimals, as the program's own
// files have them (a micrometre in a drawing of millimetres), or exactly,
// for lettering so small that six decimals would coarsen it.
enum class DxfCoordinates { SixDecimals, Exact };

class DxfEntityWriter final : public LetteringSink {
public:
    // Appends to `out`. `nextHandle` is the handle the next record gets
    // (advanced as they are taken); none for a drawing without handles.
    DxfEntityWriter(std::string& out, DxfPairStyle style, bool r2000, const DxfCarriedPairs& carried,
                    std::uint64_t* nextHandle, DxfCoordinates coordinates = DxfCoordinates::SixDecimals);

    void Polyline(std::span<const Point> vertices) override;
    void Line(double x1, double y1, double x2, double y2) override;

    // Entities written (a POLYLINE with its VERTEX and SEQEND counts once),
    // and the handle of the first: from R2000 on each entity takes one
    // handle, so the entities hold first .. first + count - 1.
    std::size_t Entities() const { return entities_; }
    std::optional<std::uint64_t> FirstHandle() const { return firstHandle_; }

private:
    void Pair(int code, std::string_view value);
    void Real(int code, double value);
    void Handle();
    void EntityStart(std::string_view type, bool wholeEntity);
    void Elevation(int code);
    void Thickness();
    void Xdata();

    std::string& out_;
    DxfPairStyle style_;
    bool r2000_;
    const DxfCarriedPairs& carried_;
    std::uint64_t* nextHandle_;
    DxfCoordinates coordinates_;
    std::size_t entities_ = 0;
    std::optional<std::uint64_t> firstHandle_;
    bool xdataWritten_ = false;
};

// A real as a DXF value that reads back as the same double: the shortest
// such fixed-point text, with a decimal point and never an exponent or
// "-0". Throws CoordinateOutOfRange for values that are not finite.
std::string FormatDxfExactReal(double value);

}  // namespace rimtext
