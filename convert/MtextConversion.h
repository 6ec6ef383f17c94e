#pragma once
// An MTEXT entity of a drawing's file: its pairs read, and its contents
// lettered where a CAD draws them, into a sink in world coordinates.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "convert/MtextLayout.h"
#include "convert/MtextReading.h"
#include "dxf/DxfDrawing.h"
#include "dxf/DxfEntityWriter.h"
#include "glyph/GlyphSource.h"
#include "lettering/Lettering.h"

namespace rimtext {

struct MtextEntity {
    std::string content;  // the 3 groups, then the 1 group: the file's bytes
    std::string_view style = "STANDARD";
    std::array<double, 3> insertion{0.0, 0.0, 0.0};  // world coordinates
    double height = 1.0;                             // 40
    double width = 0.0;                              // 41
    int attachment = 1;                              // 71
    int drawingDirection = 1;                        // 72
    std::optional<std::array<double, 3>> direction;  // 11, 21, 31 (world)
    double rotationDegrees = 0.0;                    // 50
    std::array<double, 3> normal{0.0, 0.0, 1.0};     // 210, 220, 230
    double lineFactor = 1.0;                         // 44
    int lineStyle = 1;                               // 73: 2 exactly, else at least
    int background = 0;                              // 90
    bool columns = false;                            // 75, 76 or an embedded object (101)
    DxfCarriedPairs carried;
};

// Reads the entity's pairs; values that are not numbers are NaN.
MtextEntity ParseMtextEntity(std::string_view drawing, const DxfEntitySpan& span);

// Why the entity stays whatever its contents: columns, vertical writing,
// a background fill.
std::optional<MtextKeptReason> MtextEntityKept(const MtextEntity& mtext);

enum class MtextValueProblem { None, NotInXyPlane, BadValues };
MtextValueProblem CheckMtextValues(const MtextEntity& mtext);

// A run's glyphs: the face of its format (\f, or the style's).
struct MtextFace {
    GlyphSource* glyphs = nullptr;
    std::string name;
    double capitalTop = 1.0;  // the top of "A" in glyph units
};
using MtextFaceOf = std::function<MtextFace(const MtextFormat& format)>;

// Letters the reading of `mtext` into `sink` (world x and y; the elevation
// is the caller's, CheckMtextValues must have passed). `options` gives the
// subdivisions and hatching. Returns how many characters it lettered.
std::size_t LetterMtext(const MtextEntity& mtext, const MtextContentReading& reading, const MtextFaceOf& faceOf,
                        const LetteringValues& options, LetteringSink& sink);

}  // namespace rimtext
