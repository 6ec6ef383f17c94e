#pragma once
// Text shaped by the font's own rules: which glyph each character becomes
// (the vertical forms of 「」、。ー) and where it goes (kerning, the
// proportional metrics of Japanese faces, vertical advances). Coordinates
// are units of the 200-unit cell, y up, like the glyph outlines.

#include <cstdint>
#include <string_view>
#include <vector>

namespace rimtext {

enum class ShapingDirection { Horizontal, Vertical };

struct ShapingFeatures {
    bool kerning = false;        // pair kerning (kern, or vkrn in a column)
    bool proportional = false;   // palt, or vpal in a column
    bool verticalForms = false;  // vert and vrt2 in a column
};

struct ShapedGlyph {
    std::uint32_t glyphIndex = 0;
    std::uint32_t cluster = 0;  // index in the shaped text of its first character
    // The glyph's own origin from the pen, and the pen's move after it. In
    // a column the pen runs down the column's axis and the offset puts the
    // glyph's baseline origin left of it and below its top.
    double xOffset = 0.0;
    double yOffset = 0.0;
    double xAdvance = 0.0;
    double yAdvance = 0.0;
    // The advance along the run before any positioning feature (kerning,
    // proportional metrics): the shaped advance less this is what the font
    // adds or takes away.
    double nominalAdvance = 0.0;
};

// The font's horizontal ascender and descender (negative below), in cell
// units: a turned line of Latin is centred on a column's axis with them.
struct FontLineExtents {
    double ascender = 0.0;
    double descender = 0.0;
};

class TextShaper {
public:
    virtual ~TextShaper() = default;
    // One run of characters in one direction, glyphs in visual order.
    // Ligatures and contextual alternates stay off: each character keeps
    // its glyph, as the unshaped lettering draws it.
    virtual std::vector<ShapedGlyph> Shape(std::u32string_view text, ShapingDirection direction,
                                           const ShapingFeatures& features) = 0;
    virtual FontLineExtents LineExtents() = 0;
};

}  // namespace rimtext
