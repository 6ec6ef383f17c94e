#pragma once
// The glyph font on GDI: outlines from GetGlyphOutlineW in its native form,
// advances from GetCharWidth32W, in a memory device context whose font is a
// LOGFONT 200 high (the cell height), as the window's canvas holds it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fonts/GlyphFont.h"

namespace rimtext {

class GdiGlyphSource final : public GlyphFont {
public:
    // The face as GDI resolves the name (it may stand another face in for
    // one it lacks: ProvidesFace says whether it did). Throws UserError
    // when no font can be made.
    GdiGlyphSource(const std::string& face, bool bold, bool italic);
    ~GdiGlyphSource() override;
    GdiGlyphSource(const GdiGlyphSource&) = delete;
    GdiGlyphSource& operator=(const GdiGlyphSource&) = delete;

    // Hinted outline in the native layout, one curve per spline record
    // (GDI's records of several curves are split at their implied on-curve
    // points), each contour ending on its start. A character the font lacks
    // gives its missing-glyph box; a blank gives no contour. A glyph GDI
    // refuses throws UnloadableGlyph. A character beyond the 16-bit range,
    // which GDI takes only by glyph index, is looked up in the font's own
    // character map.
    std::vector<std::uint8_t> GetGlyphOutline(char32_t charCode) override;
    void ReadGlyphOutline(char32_t charCode, std::vector<std::uint8_t>& outline) override;
    int GetCharWidth(char32_t charCode) override;
    bool HasCharacter(char32_t charCode) const override;
    // The font's descender (hhea) in units of the 200-unit cell, rounded.
    int GetDescent() override;
    // The same by the font's glyph index, for shaped text.
    void ReadGlyphOutlineByIndex(std::uint32_t glyphIndex, std::vector<std::uint8_t>& outline) override;
    int GetGlyphWidth(std::uint32_t glyphIndex) override;

    // The realised font's family (its English name where it has one).
    std::string FamilyName() const override;
    bool MissingGlyphIsEmpty() override;
    // HarfBuzz on the font's bytes as GDI hands them over (GetFontData: the
    // whole file, or the whole collection with the face's index in it).
    std::unique_ptr<TextShaper> OpenShaper() const override;
    // The em in units of the 200-unit cell, as the outlines are scaled (to
    // 1/64 unit, as FreeType sets the size): a shaper scales the font's
    // metrics by it.
    double EmSize() const;

    // The bytes of the font's file as GetFontData hands them over: the
    // whole file, or for a face of a collection the whole collection and
    // the face's index in it. Throws UserError naming the face when GDI
    // gives no bytes or the face is not found in its collection.
    struct FontFileBytes {
        std::vector<std::uint8_t> bytes;
        int faceIndex = 0;
    };
    FontFileBytes FontFile() const;

    // The face name GDI realised.
    std::string ResolvedFace() const;
    // True when the realised font carries the name asked for (in any case,
    // or as its family's other name): GDI answers a face it lacks with
    // another face.
    bool ProvidesFace() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rimtext
