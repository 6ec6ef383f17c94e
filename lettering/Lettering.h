#pragma once
// One line of lettering in numbers, laid out glyph by glyph into a
// LetteringSink: what the Create command does once its boxes are read, and
// what a TEXT of a drawing or a CAD's plugin gets from exact values. The
// file around the records (DXF, SVG, a drawing's entities) is the caller's.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/LetteringSink.h"
#include "glyph/GlyphSource.h"
#include "glyph/TextShaper.h"
#include "hatch/Hatch.h"
#include "lettering/LetteringOptions.h"

namespace rimtext {

// The lettering's values, exactly as the user or the TEXT gives them.
struct LetteringValues {
    double height = 200.0;     // H: the top of "A" above the baseline; negative turns it upside down
    double widthFactor = 1.0;  // negative mirrors left to right
    double obliqueDegrees = 0.0;
    int subdivisions = 5;  // points per curve segment
    bool hatch = false;
    double pitch = 2.0;          // with hatch
    bool noOutline = false;      // hatch lines only
    bool keepOverlaps = false;   // overlapping contours one by one, not their union
    LetteringOptions options{};  // the sign maker's; the defaults change nothing
};

// The window's text box takes no more than this many UTF-16 code units, so
// that nothing typed or pasted is dropped unseen; the lay-out letters every
// unit it is given (the command line's text and a drawing's have no box).
inline constexpr std::size_t kTextBoxCodeUnits = 255;
inline constexpr std::size_t kNoCodeUnitLimit = std::numeric_limits<std::size_t>::max();

// How the glyphs are scaled and placed, before the height reference.
struct LetteringRun {
    double scale = 1.0;        // drawing units per glyph unit (H / 200)
    double widthFactor = 1.0;  // negated for a negative scale, so that upside down is not also mirrored
    double oblique = 0.0;      // tangent of the oblique angle
    int subdivisions = 5;
    // The standard run scales by the top of "A" (it lies H above the
    // baseline); the hidden variant keeps the scale as given.
    bool scaleByCapitalA = true;
    std::size_t maxCodeUnits = kNoCodeUnitLimit;  // the whole text unless a caller says otherwise
};

// The standard run of a height, width factor and oblique angle.
LetteringRun StandardLetteringRun(double height, double widthFactor, double obliqueDegrees, int subdivisions);

// tan of the angle in degrees, in extended precision like the rest of the
// geometry.
double ObliqueFactor(double degrees);

// What the lay-out needs besides the run: the glyphs, the records' way out
// and the switches of the boxes.
struct LetteringTarget {
    GlyphSource& glyphs;
    LetteringSink& sink;
    bool hatch = false;
    bool noOutline = false;
    HatchGrid hatchGrid{};  // valid when hatch is on
    bool keepOverlaps = false;
    // The face as the user named it, for messages.
    std::string faceName;
    // The progress bar, 0 to 100, if anyone shows it.
    std::function<void(int)> progress;
    // CAD mode's IntelliCAD probe, asked before each glyph; none elsewhere.
    IcadProbe* icadProbe = nullptr;
    // Columns, kerning, offsets and the rest; the defaults change nothing.
    LetteringOptions options{};
    // The font's shaping, which columns, kerning and proportional metrics
    // need (std::logic_error without it).
    TextShaper* shaper = nullptr;
};

// Lays out `text` into the target's sink, glyph by glyph: the pen moves by
// each advance; blanks and lone surrogates draw nothing. A line break (LF,
// CR or CR LF) starts a new line (a new column when vertical). Throws UserError
// when a contour passes the reading limit (naming the character and the
// subdivision count) or the face's "A" gives no height reference. The
// sink's own errors (an unwritable coordinate) pass through.
void LayOutLettering(LetteringTarget& target, const std::u16string& text, const LetteringRun& run);

// The same from exact values: the subdivisions and the hatch grid are
// checked as their boxes are (UserError naming them), and there is no limit
// on the text's length.
// Options that shape the text need `shaper`.
void LayOutLettering(GlyphSource& glyphs, LetteringSink& sink, const std::u16string& text,
                     const LetteringValues& values, const std::string& faceName, TextShaper* shaper = nullptr);

// More hatch lines than this for one text is refused: the file would pass
// any sane size and the run would hold the window for minutes.
inline constexpr std::int64_t kMaxHatchLinesPerText = 10'000'000;

// UserError naming the pitch box when `grid` gives the characters of
// `text` (its first `maxCodeUnits`) more hatch lines than that.
void CheckHatchLineCount(const HatchGrid& grid, const std::u16string& text, std::size_t maxCodeUnits);

// The UserError of CheckHatchLineCount for `total` lines.
[[noreturn]] void ThrowTooManyHatchLines(std::int64_t total);

// UserError naming the subdivisions box, which shows `shown`, when
// `subdivisions` is below 1 (a curve would be drawn as its end points).
void CheckSubdivisions(int subdivisions, const std::string& shown);

// The top of "A" in glyph units: the height reference, which H is. Throws
// UserError as LayOutLettering does when it cannot be one.
double CapitalATop(GlyphSource& glyphs, int subdivisions, const std::string& faceName);

// The box around the lettering's outlines in its own coordinates (the
// first glyph's origin at 0,0).
struct LetteringExtents {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    bool Empty() const { return !(minX <= maxX); }
    void Add(double x, double y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
};

// A sink that keeps nothing but the extents of what it is given.
class ExtentsSink final : public LetteringSink {
public:
    void Polyline(std::span<const Point> vertices) override {
        for (const Point& p : vertices) extents_.Add(p.x, p.y);
    }
    void Line(double x1, double y1, double x2, double y2) override {
        extents_.Add(x1, y1);
        extents_.Add(x2, y2);
    }
    const LetteringExtents& Extents() const { return extents_; }

private:
    LetteringExtents extents_;
};

// The extents of the lettering's outlines for the values (hatching aside).
LetteringExtents MeasureLettering(GlyphSource& glyphs, const std::u16string& text, const LetteringValues& values,
                                  const std::string& faceName);

// The characters that the lettering outlines for `text`, in order: the
// first `maxCodeUnits` code units, a surrogate pair as its code point,
// without blanks (U+0020 only moves the pen), line breaks and lone
// surrogates.
std::vector<char32_t> OutlinedCharacters(const std::u16string& text, std::size_t maxCodeUnits = kNoCodeUnitLimit);

}  // namespace rimtext
