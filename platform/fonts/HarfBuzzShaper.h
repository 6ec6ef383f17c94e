#pragma once
// TextShaper through HarfBuzz, on the bytes of the font file that a glyph
// font reads: the glyph indices it gives are that font's, and its metrics
// are scaled to the same 200-unit cell. Alike on every system (each twin's
// library compiles it as its own); only where the bytes come from differs
// (the file mapped on Linux, GetFontData on Windows).

#include <memory>

#include "glyph/TextShaper.h"

struct hb_blob_t;

namespace rimtext {

class HarfBuzzShaper final : public TextShaper {
public:
    // The face `faceIndex` of the font file whose bytes `blob` holds (the
    // shaper takes it over), at an em of `emSize` cell units.
    HarfBuzzShaper(hb_blob_t* blob, int faceIndex, double emSize);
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
