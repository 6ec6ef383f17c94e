#pragma once
// Glyph outlines and advance widths from FreeType, for a face chosen by name
// and style through fontconfig, realised as a 200-unit cell height.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/GlyphFont.h"
#include "platform/linux/fonts/FontResolver.h"

namespace rimtext {

class FreeTypeGlyphSource final : public GlyphFont {
public:
    // Resolves the face through fontconfig (see ResolveFont). Throws
    // UserError naming the face when no usable font can be opened.
    explicit FreeTypeGlyphSource(const GlyphFontChoice& choice);
    // Realises a font file directly (a face already resolved).
    explicit FreeTypeGlyphSource(const ResolvedFont& font);
    ~FreeTypeGlyphSource() override;
    FreeTypeGlyphSource(const FreeTypeGlyphSource&) = delete;
    FreeTypeGlyphSource& operator=(const FreeTypeGlyphSource&) = delete;

    // Hinted outline in the native layout. A character the font lacks
    // gives the outline of its .notdef glyph, as GDI gives its default
    // character; a blank (U+0020, U+3000) gives no contour. Cubic outlines
    // come as quadratic pieces within 1/64 unit of the curve. A glyph
    // FreeType refuses to load throws UnloadableGlyph, as do the widths.
    std::vector<std::uint8_t> GetGlyphOutline(char32_t charCode) override;
    void ReadGlyphOutline(char32_t charCode, std::vector<std::uint8_t>& outline) override;
    // Hinted advance, rounded to whole units; .notdef's for a missing
    // character.
    int GetCharWidth(char32_t charCode) override;
    // The font's descender in units of the 200-unit cell, rounded.
    int GetDescent() override;
    // Within `units` of a cubic curve, as asked; the pieces' points are
    // kept on 16.16, so about 1/4096 unit is the finest there is.
    double SetCubicTolerance(double units) override;
    // The same by the font's glyph index, for shaped text (no .notdef
    // substitution: the index is the glyph).
    void ReadGlyphOutlineByIndex(std::uint32_t glyphIndex, std::vector<std::uint8_t>& outline) override;
    int GetGlyphWidth(std::uint32_t glyphIndex) override;
    // The em in units of the 200-unit cell, as the outlines are scaled: a
    // shaper scales the font's metrics by it.
    double EmSize() const;

    // True when the face has a glyph of its own for the character (a
    // missing one is drawn as the face's missing-glyph box).
    bool HasCharacter(char32_t charCode) const override;

    bool MissingGlyphIsEmpty() override;
    // HarfBuzz on the font file.
    std::unique_ptr<TextShaper> OpenShaper() const override;

    // Loads the glyph's hinted outline into FreeType and nothing more: the
    // bare cost that the benchmarks set the whole road against.
    bool LoadGlyphOnly(char32_t charCode);

    // The font file and face index that the face name resolved to.
    const std::filesystem::path& FontFile() const;
    int FaceIndex() const;
    std::string FamilyName() const override;

private:
    // By index, naming `character` (0: none known) when the glyph cannot
    // be loaded.
    void ReadOutline(std::uint32_t glyph, char32_t character, std::vector<std::uint8_t>& outline);
    int Width(std::uint32_t glyph, char32_t character);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rimtext
