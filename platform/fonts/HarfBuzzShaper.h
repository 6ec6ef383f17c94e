#pragma once
// TextShaper through HarfBuzz, on the font file that a FreeTypeGlyphSource
// reads: the glyph indices it gives are that source's, and its metrics are
// scaled to the same 200-unit cell.

#include <filesystem>
#include <memory>

#include "glyph/TextShaper.h"

namespace rimtext {

class FreeTypeGlyphSource;

class HarfBuzzShaper final : public TextShaper {
public:
    // Throws UserError naming the file when HarfBuzz cannot read it.
    explicit HarfBuzzShaper(const FreeTypeGlyphSource& glyphs);
    HarfBuzzShaper(const std::filesystem::path& fontFile, int faceIndex, double emSize);
    ~HarfBuzzShaper() override;
    HarfBuzzShaper(const HarfBuzzShaper&) = delete;
    HarfBuzzShaper& operator=(const HarfBuzzShaper&) = delete;

    std::vector<ShapedGlyph> Shape(std::u32string_view text, ShapingDirection direction,
                                   const ShapingFeatures& features) override;
    FontLineExtents LineExtents() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rimtext
