// Prints a face's glyphs as this system's glyph source hands them over:
// for each character its advance and each contour's records, points in
// glyph units ("M x y" the start, "L x y", "Q cx cy x y"), and the face's
// descent. The Linux build (FreeType) and the Windows build (GDI) print
// the same lines for a TrueType face, points aside, which
// compare_glyph_tables.py sets side by side within a tolerance.
//
//   glyph_table FACE [bold] [italic] < characters (UTF-8) > table
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "base/Utf.h"
#include "platform/fonts/GlyphFont.h"

namespace {

std::int32_t Read32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<std::int32_t>(v);
}

void PrintPoint(const std::uint8_t* p) { std::printf(" %.5f %.5f", Read32(p) / 65536.0, Read32(p + 4) / 65536.0); }

void PrintOutline(const std::vector<std::uint8_t>& outline) {
    const std::uint8_t* data = outline.data();
    std::size_t at = 0;
    while (at + 16 <= outline.size()) {
        const std::size_t bytes = static_cast<std::uint32_t>(Read32(data + at));
        std::printf("M");
        PrintPoint(data + at + 8);
        std::printf("\n");
        for (std::size_t record = at + 16; record + 4 <= at + bytes;) {
            const unsigned type = data[record] | data[record + 1] << 8;
            const unsigned count = data[record + 2] | data[record + 3] << 8;
            for (unsigned i = 0; i < count; ++i) {
                if (type == 1) std::printf("L");
                if (type == 2 && i % 2 == 0) std::printf("Q");
                PrintPoint(data + record + 4 + 8 * i);
                if (type == 1 || i % 2 == 1) std::printf("\n");
            }
            record += 4 + 8 * count;
        }
        at += bytes;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    bool bold = false, italic = false;
    for (int i = 2; i < argc; ++i) {
        bold = bold || std::strcmp(argv[i], "bold") == 0;
        italic = italic || std::strcmp(argv[i], "italic") == 0;
    }
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    try {
        const std::unique_ptr<rimtext::GlyphFont> font = rimtext::OpenGlyphFont({argv[1], bold, italic});
        rimtext::GlyphFont& glyphs = *font;
        std::printf("descent %d\n", glyphs.GetDescent());
        const std::u16string units = rimtext::Utf8ToUtf16(text);
        for (std::size_t at = 0; at < units.size();) {
            const rimtext::Utf16Character character = rimtext::DecodeUtf16(units, at);
            at += character.units;
            if (character.code == U'\n' || character.code == U'\r') continue;
            std::printf("C U+%04X width %d%s\n", static_cast<unsigned>(character.code),
                        glyphs.GetCharWidth(character.code), glyphs.HasCharacter(character.code) ? "" : " missing");
            PrintOutline(glyphs.GetGlyphOutline(character.code));
        }
    } catch (const rimtext::UserError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
