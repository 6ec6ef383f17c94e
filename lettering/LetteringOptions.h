#pragma once
// What a sign maker asks of the lettering beyond the window's boxes:
// vertical writing, kerning and proportional metrics, letter and line
// spacing, offset outlines, the hatch angle, one contour direction and
// flattening by tolerance. Every default is the lettering as it always was.

#include <cstddef>
#include <string>

#include "glyph/OffsetOutline.h"

namespace rimtext {

// Latin letters and digits in a column: upright one under another, or the
// run turned a quarter clockwise so that it reads down the column.
enum class VerticalLatin { Upright, Turned };

enum class ContourDirection { AsRead, OuterCounterClockwise, OuterClockwise };

struct LetteringOptions {
    bool vertical = false;
    VerticalLatin verticalLatin = VerticalLatin::Upright;
    bool kerning = false;
    bool proportional = false;
    double letterSpacing = 0.0;  // drawing units added between letters
    double lineSpacing = 1.5;    // baseline to baseline (axis to axis in columns), in text heights
    double offset = 0.0;         // drawing units, outward when positive; 0: none
    OffsetJoin offsetJoin = OffsetJoin::Round;
    bool offsetMerge = false;  // one outline round the neighbouring glyphs' offsets
    bool offsetOnly = false;   // the offset outline without the glyph's own
    double hatchAngle = 0.0;   // degrees, counter-clockwise; 0: the horizontal lines as always
    ContourDirection direction = ContourDirection::AsRead;
    double tolerance = 0.0;  // drawing units; 0: a fixed number of points per curve segment

    bool NeedsShaping() const { return vertical || kerning || proportional; }
    // Any option that the glyph-by-glyph lay-out of the window lacks.
    bool AnyGiven() const {
        return NeedsShaping() || letterSpacing != 0.0 || offset != 0.0 || hatchAngle != 0.0 ||
               direction != ContourDirection::AsRead || tolerance != 0.0;
    }
};

inline constexpr char kLetterSpacingLabel[] = "文字間隔";
inline constexpr char kLineSpacingLabel[] = "行間";
inline constexpr char kOffsetLabel[] = "縁取り幅";
inline constexpr char kHatchAngleLabel[] = "ハッチング角度";
inline constexpr char kToleranceLabel[] = "許容誤差";

// Offsets merged into one board take at most this many characters: the
// board holds every glyph's outline until the last (some 15 KB a
// character), and a sign has far fewer.
inline constexpr std::size_t kMaxMergedOffsetCharacters = 4000;

// Throws UserError naming the option for values the lay-out cannot use: a
// number that is not finite, a tolerance that is not above 0.
void CheckLetteringOptions(const LetteringOptions& options);

// Whether the text's first `maxCodeUnits` code units hold a line break
// (LF, CR or CR LF), which sets it as several lines.
bool HasLineBreak(const std::u16string& text, std::size_t maxCodeUnits);

}  // namespace rimtext
