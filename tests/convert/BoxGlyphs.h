#pragma once
// A face for placement tests: every character a square 100 units wide and
// high on the baseline, advanced by 120; the descender lies 20 below. It
// lacks the diameter sign.

#include "glyph/GlyphSource.h"
#include "fixtures/OutlineBuilder.h"

namespace rimtext::test {

class BoxGlyphs final : public GlyphSource {
public:
    std::vector<std::uint8_t> GetGlyphOutline(char32_t c) override {
        if (c == U' ' || c == U'\u3000') return {};
        return OutlineBuilder().Contour({0.0, 0.0}).Line({{100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}}).Bytes();
    }
    int GetCharWidth(char32_t) override { return 120; }
    int GetDescent() override { return 20; }
    bool HasCharacter(char32_t c) const override { return c != U'\u2300'; }
};

}  // namespace rimtext::test
