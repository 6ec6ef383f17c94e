#pragma once
// One reading of an MTEXT entity's contents: its paragraphs (\P) as runs
// of characters that share one format (\f face, \H height, \W width
// factor, \Q oblique angle, \T tracking, scoped by braces), with the %%
// codes a CAD draws read as for TEXT. Contents that use what the lay-out
// cannot yet draw as a CAD does (stacking, underlines, colours, paragraph
// indents, fields...) are not read: the MTEXT stays, and the reason is
// named.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CodePage.h"

namespace rimtext {

// What of an MTEXT keeps it as it is.
enum class MtextKeptReason {
    Stacking,           // \S fractions
    VerticalAlignment,  // \A
    LineCodes,          // \L \O \K (and their ends)
    ParagraphFormat,    // \p indents, tabs and alignment
    Colour,             // \C, \c
    FontFile,           // \F: a shape or font file
    Columns,            // 75/76, an embedded column object, \N
    Field,              // %<\...>%
    Vertical,           // 72 = 3: top to bottom
    Background,         // 90: a background fill or the window colour
    OtherCode,          // any other code (\X, ^ codes, an unfinished one)
    // What keeps an MTEXT as it keeps a TEXT.
    Blank,
    NotInXyPlane,
    BadValues,
    Unreadable,
    Referenced,
    ShapeFont,    // the shape-font question answered No
    MissingFace,  // a \f face no installed font provides
};
inline constexpr int kMtextKeptReasons = 18;

// The format of a run. A family that is empty means the style's face.
struct MtextFormat {
    std::u16string family;
    bool bold = false;
    bool italic = false;
    double height = 0.0;  // drawing units: the top of "A" above the baseline
    double widthFactor = 1.0;
    double obliqueDegrees = 0.0;
    double tracking = 1.0;  // each advance times this
};

// Characters that share one format; \~ stands as U+00A0 (a blank at which
// no line breaks).
struct MtextRun {
    std::u16string text;
    MtextFormat format;
};

struct MtextParagraph {
    std::vector<MtextRun> runs;
};

struct MtextContentReading {
    std::vector<MtextParagraph> paragraphs;
    int underlineOverlineCodes = 0;  // %%u, %%o: left out, as for TEXT
};

inline constexpr char16_t kMtextNoBreakSpace = u'\u00A0';

// Reads `content` (the 3 and 1 groups joined and decoded) whose text
// starts as `base` (the entity's height, the style's face). Either the
// reading or why the MTEXT stays; nullopt for a %%nnn byte `codePage`
// cannot read (as for TEXT).
struct MtextContentResult {
    std::optional<MtextContentReading> reading;
    std::optional<MtextKeptReason> kept;
};
std::optional<MtextContentResult> ReadMtextContent(std::u16string_view content, const MtextFormat& base,
                                                   const CodePage& codePage);

}  // namespace rimtext
