#pragma once
// The glyph font on GDI: outlines from GetGlyphOutlineW in its native form,
// advances from GetCharWidth32W, in a memory device context whose font is a
// LOGFONT 200 high (the cell height), as the window's canvas holds it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "glyph/GlyphSource.h"

namespace rimtext {

class GdiGlyphSource final : public GlyphSource {
public:
    // The face as GDI resolves the name (it may stand another face in for
    // one it lacks: ResolvedFace says which). Throws UserError when no
    // font can be made.
    GdiGlyphSource(const std::string& face, bool bold, bool italic);
    ~GdiGlyphSource() override;
    GdiGlyphSource(const GdiGlyphSource&) = delete;
    GdiGlyphSource& operator=(const GdiGlyphSource&) = delete;

    // Hinted outline in the native layout, one curve per spline record
    // (GDI's records of several curves are split at their implied on-curve
    // points), each contour ending on its start. A character the font lacks
    // gives its missing-glyph box; a blank gives no contour. A glyph GDI
    // refuses throws UnloadableGlyph.
    std::vector<std::uint8_t> GetGlyphOutline(char32_t charCode) override;
    void ReadGlyphOutline(char32_t charCode, std::vector<std::uint8_t>& outline) override;
    int GetCharWidth(char32_t charCode) override;
    bool HasCharacter(char32_t charCode) const override;
    // The font's descender (hhea) in units of the 200-unit cell, rounded.
    int GetDescent() override;

    // The face name GDI realised.
    std::string ResolvedFace() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rimtext
