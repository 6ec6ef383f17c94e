#pragma once
// The glyph font as the outline engine sees it: native outline bytes and
// advance widths of one realised font, 200 units cell height.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "base/Utf.h"

namespace rimtext {

// A glyph the font has but its engine refuses to load (a broken or hostile
// outline). Drawn as nothing it would be lost without a word, so the run
// stops and names the face, the character (the glyph's index where only
// that is known) and the engine's own reason.
class UnloadableGlyph : public UserError {
public:
    UnloadableGlyph(std::string face, char32_t character, std::uint32_t glyphIndex, std::string reason)
        : UserError(Message(face, character, glyphIndex, reason)),
          face_(std::move(face)),
          character_(character),
          glyphIndex_(glyphIndex),
          reason_(std::move(reason)) {}

    // The same glyph named by the character it was to draw.
    UnloadableGlyph ForCharacter(char32_t character) const { return {face_, character, glyphIndex_, reason_}; }

    const std::string& Face() const { return face_; }
    char32_t Character() const { return character_; }  // 0 where unknown
    const std::string& Reason() const { return reason_; }

private:
    static std::string Message(const std::string& face, char32_t character, std::uint32_t glyphIndex,
                               const std::string& reason) {
        std::string glyph;
        if (character != 0) {
            glyph = "文字 '";
            AppendUtf8(glyph, character);
            glyph += "' (" + CodePointName(character) + ")";
        } else {
            glyph = "字形 " + std::to_string(glyphIndex) + " 番";
        }
        return "フォント '" + face + "' の" + glyph + " を読み込めません (" + reason +
               "). この文字は描けないので, 何も書いていません";
    }

    std::string face_;
    char32_t character_ = 0;
    std::uint32_t glyphIndex_ = 0;
    std::string reason_;
};

// What every glyph source measures alike, whichever engine reads the font.
// The glyph font's cell height in logical units (a LOGFONT height of +200):
// the Windows ascent plus descent of the font.
inline constexpr long kGlyphCellHeight = 200;

// A blank has no contour, even where the font lacks it (which would draw
// the missing-glyph box).
inline bool IsBlankCharacter(char32_t c) { return c == U' ' || c == U'\u3000'; }

// The font's descender line, `descender` font units from the baseline
// (negative below it), in units of a cell `cell` font units high, rounded:
// a CAD aligns a TEXT's bottom there.
inline int DescentInCell(long descender, long cell) {
    if (cell <= 0) return 0;
    const long below = std::clamp<long>(-descender, 0, cell);
    return static_cast<int>(
        std::lround(static_cast<double>(kGlyphCellHeight) * static_cast<double>(below) / static_cast<double>(cell)));
}

class GlyphSource {
public:
    virtual ~GlyphSource() = default;

    // The glyph's outline in the native quadratic layout (TTPOLYGONHEADER /
    // TTPOLYCURVE records, FIXED 16.16, little-endian), identity transform.
    // An empty buffer means the glyph has no outline; a glyph the font
    // cannot give throws UnloadableGlyph.
    virtual std::vector<std::uint8_t> GetGlyphOutline(char32_t charCode) = 0;

    // The same into `outline`, whose storage a caller that reads glyph
    // after glyph keeps.
    virtual void ReadGlyphOutline(char32_t charCode, std::vector<std::uint8_t>& outline) {
        outline = GetGlyphOutline(charCode);
    }

    // Cubic curves (PostScript outlines) come as quadratic pieces, by
    // default within 1/64 unit of the font's curve. A caller that judges
    // chords against the font's curve asks for `units` instead (0: the
    // default again) and hears how far the pieces may then stray from it:
    // 0 for a face whose curves are quadratic.
    virtual double SetCubicTolerance(double /*units*/) { return 0.0; }

    // Integer advance width in the font's logical units.
    virtual int GetCharWidth(char32_t charCode) = 0;

    // True when the font has a glyph of its own for the character (one it
    // lacks is drawn as its missing-glyph box).
    virtual bool HasCharacter(char32_t /*charCode*/) const { return true; }

    // How far the font's descender line lies below the baseline, in the
    // same units: a CAD aligns a TEXT's bottom there. None by default.
    virtual int GetDescent() { return 0; }

    // Shaped text names glyphs by the font's own index (a vertical form
    // has no character of its own). Sources that know only characters
    // cannot serve shaped text.
    virtual void ReadGlyphOutlineByIndex(std::uint32_t /*glyphIndex*/, std::vector<std::uint8_t>& /*outline*/) {
        throw std::logic_error("this glyph source has no glyph indices");
    }
    // The advance width as GetCharWidth gives it, by glyph index.
    virtual int GetGlyphWidth(std::uint32_t /*glyphIndex*/) {
        throw std::logic_error("this glyph source has no glyph indices");
    }
};

// The IntelliCAD probe of the glyph routine. Only a desktop that hosts
// IntelliCAD can answer "found"; every other platform answers "not found".
class IcadProbe {
public:
    virtual ~IcadProbe() = default;
    // True when IntelliCAD's main window with its MDI client exists; it is
    // then brought to the foreground and its automation object attached
    // for the duration of one glyph (a failure to attach throws).
    virtual bool ProbeIntelliCad() = 0;
    // Lets go of what a probe that found IntelliCAD attached, when the
    // glyph is done, also when an error ends it.
    virtual void ReleaseIntelliCad() {}
};

}  // namespace rimtext
