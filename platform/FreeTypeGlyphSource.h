#pragma once
// Glyph outlines and advance widths from FreeType, for a face chosen by name
// and style through fontconfig, realised as a 200-unit cell height.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "glyph/GlyphSource.h"

namespace rimtext {

struct GlyphFontSpec {
    std::string face;  // UTF-8 face name as the user chose it
    bool bold = false;
    bool italic = false;
};

class FreeTypeGlyphSource final : public GlyphSource {
public:
    explicit FreeTypeGlyphSource(const GlyphFontSpec& spec);
    ~FreeTypeGlyphSource() override;
    FreeTypeGlyphSource(const FreeTypeGlyphSource&) = delete;
    FreeTypeGlyphSource& operator=(const FreeTypeGlyphSource&) = delete;

    std::vector<std::uint8_t> GetGlyphOutline(char32_t charCode) override;
    int GetCharWidth(char32_t charCode) override;

    // The font file and face index that the face name resolved to.
    const std::filesystem::path& FontFile() const;
    int FaceIndex() const;
    std::string FamilyName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace rimtext
