#pragma once
// Where each character of an MTEXT goes, as a CAD lays it out: paragraphs
// line under line, wrapped at the reference width (at blanks for Latin,
// between characters for Japanese, with kinsoku), and the block of lines
// placed by its attachment point. Coordinates are in the MTEXT's own
// frame: the insertion point at the origin, x along its direction.

#include <cstdint>
#include <functional>
#include <vector>

#include "convert/MtextReading.h"

namespace rimtext {

struct MtextBlockValues {
    double width = 0.0;         // 41: the reference width; 0 or less: no wrapping
    int attachment = 1;         // 71: 1 top left ... 9 bottom right
    double lineFactor = 1.0;    // 44
    bool exactSpacing = false;  // 73 = 2: every line at the base height's spacing
    double baseHeight = 1.0;    // 40
};

// One character's place: its baseline origin, and the format it is
// lettered in (an index into the reading's runs, paragraph by paragraph).
struct MtextGlyphPlace {
    char32_t code = 0;
    std::size_t paragraph = 0;
    std::size_t run = 0;
    double x = 0.0;
    double y = 0.0;
};

// A character's advance in drawing units in the format of its run (of the
// paragraph), tracking included.
using MtextAdvance = std::function<double(char32_t code, std::size_t paragraph, std::size_t run)>;

// The places of the characters that draw (blanks move the pen only).
std::vector<MtextGlyphPlace> LayOutMtext(const MtextContentReading& reading, const MtextBlockValues& block,
                                         const MtextAdvance& advance);

// Whether a line may break between `before` and `after` (neither a blank):
// between two characters one of which is Japanese or Chinese, unless
// `after` may not start a line or `before` may not end one.
bool MtextBreaksBetween(char32_t before, char32_t after);

}  // namespace rimtext
