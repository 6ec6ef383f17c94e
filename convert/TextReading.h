#pragma once
// One reading of a TEXT entity, whether it was picked in the host CAD or
// found in a drawing's file: its string with the control codes a CAD
// draws, its exact values, and where its lettering goes so that it sits
// where a CAD draws the TEXT (its alignment, its extrusion).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/CodePage.h"
#include "host/HostCad.h"
#include "lettering/Lettering.h"

namespace rimtext {

// Horizontal alignment (DXF group 72) and vertical alignment (73).
enum TextHorizontal : std::int32_t {
    kTextLeft = 0,
    kTextCenter = 1,
    kTextRight = 2,
    kTextAligned = 3,
    kTextMiddle = 4,
    kTextFit = 5
};
enum TextVertical : std::int32_t { kTextBaseline = 0, kTextBottom = 1, kTextVerticalMiddle = 2, kTextTop = 3 };

// Text generation flags (group 71): kTextBackwards, kTextUpsideDown (host/HostCad.h).

// A TEXT's values as the CAD keeps them. Points are in the TEXT's object
// coordinate system (OCS), angles in degrees.
struct TextEntityValues {
    std::u16string string;  // with its control codes (%%c, ...)
    std::array<double, 3> insertion{0.0, 0.0, 0.0};
    std::optional<std::array<double, 3>> alignmentPoint;
    double height = 0.0;
    double rotationDegrees = 0.0;
    double widthFactor = 1.0;
    double obliqueDegrees = 0.0;
    std::int32_t generationFlags = 0;
    std::int32_t horizontal = kTextLeft;
    std::int32_t vertical = kTextBaseline;
    std::array<double, 3> normal{0.0, 0.0, 1.0};  // the extrusion
};

// The string as a CAD draws it: %%c ⌀, %%d °, %%p ±, %%% %, %%nnn the
// character of byte nnn in the code page; %%u and %%o (underline and
// overline, which lettering cannot draw) are left out and counted. Any
// other %% stays as it stands. Control characters, which draw nothing,
// are left out.
struct TextStringReading {
    std::u16string text;
    int underlineOverlineCodes = 0;
};
// `codePage` reads %%nnn; nullopt when a %%nnn names a byte it has no
// character for.
std::optional<TextStringReading> ReadTextString(std::u16string_view string, const CodePage& codePage);

// Why a TEXT cannot become lettering where it stands.
enum class TextValueProblem {
    None,
    NotFinite,     // a NaN or infinite value
    OutOfRange,    // a height or width factor of 0 or less, or values no drawing holds
    NotInXyPlane,  // an extrusion that is not (0,0,1) or (0,0,-1)
};
TextValueProblem CheckTextValues(const TextEntityValues& values);

// The lettering values of the TEXT for the lettering options the user
// chose (subdivisions, hatching): its exact height and width factor, with
// the mirror flags as negative values, as the conversion's boxes take them.
LetteringValues TextLetteringValues(const TextEntityValues& text, const LetteringValues& options);

// True when the placement needs the lettering's extents (centred, right,
// middle, aligned and fit TEXT).
bool NeedsLetteringExtents(const TextEntityValues& text);

// Where the lettering goes: its glyph origin, turned by the rotation about
// it, in world coordinates. An extrusion of (0,0,-1) mirrors the TEXT in
// the world's x: the lettering is then made mirrored left to right.
// Aligned and fit TEXT make the lettering larger rather than scaling it on
// insertion, so that the hatch pitch stays the user's.
struct TextPlacement {
    long double originX = 0.0L;
    long double originY = 0.0L;
    double rotationDegrees = 0.0;
    bool mirrored = false;
    double elevation = 0.0;    // the TEXT's plane, in world z
    double heightScale = 1.0;  // aligned: the height with the width
    double widthScale = 1.0;   // of the whole lettering's width
};

// The placement of a TEXT whose lettering, made of TextLetteringValues,
// has `extents` (needed only where NeedsLetteringExtents says so), in a
// face whose "A" rises `capitalTop` and whose cell reaches `descent` below
// the baseline (both in glyph units).
//
// As a CAD aligns a TEXT: left, centre and right by the lettering's own
// extents in the writing direction (a backwards TEXT's right is its
// lettering's left edge); top at H above the baseline (the top of "A"),
// vertical middle at H/2, bottom at the font's descent; middle (72=4) at
// the middle of the extents across and halfway between the descent and H
// up; aligned and fit from the insertion point to the alignment point,
// the extents' middle on that line's middle, the width scaled to its
// length (aligned: the height with it; fit: exact without an oblique
// angle). Two equal points leave the size as it is.
TextPlacement PlaceText(const TextEntityValues& text, const LetteringExtents& extents, double capitalTop, int descent);

// The lettering values as the placement says: scaled (aligned, fit) and
// mirrored (an extrusion of (0,0,-1)).
LetteringValues PlacedLetteringValues(const LetteringValues& values, const TextPlacement& placement);

// A TEXT's lettering in a face, placed as a CAD draws the TEXT.
struct PlacedTextLettering {
    std::u16string text;  // the drawn string, with the face's diameter sign
    TextPlacement placement;
    LetteringValues values;  // the lettering's values there (scaled, mirrored)
};

// The TEXT `text`, whose string reads `drawn` (its %% codes read), lettered
// with `options` (subdivisions, hatching) in `glyphs`, whose "A" rises
// `capitalTop` (CapitalATop): measured where its alignment needs it, then
// placed. Its values must pass CheckTextValues.
PlacedTextLettering PlaceTextLettering(const TextEntityValues& text, const std::u16string& drawn,
                                       const LetteringValues& options, GlyphSource& glyphs, const std::string& faceName,
                                       double capitalTop);

// A CAD draws %%c as the diameter sign; a face without one (the IPA faces)
// gets the letter Ø that stands for it in such faces.
inline constexpr char16_t kDiameterSign = u'\u2300';
inline constexpr char16_t kDiameterLetter = u'\u00D8';
std::u16string WithDiameterSignOfFace(std::u16string text, bool faceHasDiameterSign);

}  // namespace rimtext
