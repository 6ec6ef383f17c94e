// The glyph font as the programs see it (platform/fonts/GlyphFont.h), the
// same test body on both systems: a face by name or refused with the
// program's hint, its family, its shaper reading the very face the glyphs
// come from (a face of a collection too), characters beyond the 16-bit
// range, and the faces listed.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/UserError.h"
#include "platform/fonts/GlyphFont.h"

namespace rimtext {
namespace {

std::string MessageOf(const GlyphFontChoice& choice) {
    try {
        const std::unique_ptr<GlyphFont> font = OpenGlyphFont(choice);
        return "opened as " + font->FamilyName();
    } catch (const UserError& error) {
        return error.what();
    }
}

// A face that no installed font provides would be drawn in another: the
// system's nearest face (fontconfig's, or the one GDI stands in for it).
TEST(OpenGlyphFont, AFaceNotInstalledIsRefusedWithTheProgramsHint) {
    SetFaceChoiceHint("--font で選べます");
    EXPECT_EQ(MessageOf({"NoSuchFace 4711", false, false}),
              "フォント 'NoSuchFace 4711' はこのコンピュータにありません (--font で選べます)");
    EXPECT_EQ(MessageOf({"", false, false}), "フォント名が空です (--font で選べます)");
    SetFaceChoiceHint(kWindowFaceChoiceHint);
    EXPECT_EQ(MessageOf({"NoSuchFace 4711", true, true}),
              std::string("フォント 'NoSuchFace 4711' はこのコンピュータにありません (") + kWindowFaceChoiceHint + ")");
}

struct NameCase {
    const char* name;
    const char* face;
    const char* family;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FaceName : public ::testing::TestWithParam<NameCase> {};

// A face answers to its names in any case, its Japanese name too; the
// family names the face in messages.
TEST_P(FaceName, OpensTheFaceOfThatName) {
    const std::unique_ptr<GlyphFont> font = OpenGlyphFont({GetParam().face, false, false});
    EXPECT_EQ(font->FamilyName(), GetParam().family);
    EXPECT_TRUE(font->HasCharacter(U'A'));
}

INSTANTIATE_TEST_SUITE_P(Names, FaceName,
                         ::testing::Values(NameCase{"English", "IPAGothic", "IPAGothic"},
                                           NameCase{"Japanese", "IPAゴシック", "IPAGothic"},
                                           NameCase{"LowerCase", "ipagothic", "IPAGothic"},
                                           NameCase{"Latin", "DejaVu Sans", "DejaVu Sans"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A text style often names its font by file: the face of that installed
// file, in the file's own weight, whatever folder the name carries.
TEST(OpenGlyphFont, AFontFilesNameIsTheFaceOfThatInstalledFile) {
    EXPECT_EQ(OpenGlyphFont({"ipag.ttf", false, false})->FamilyName(), "IPAGothic");
    EXPECT_EQ(OpenGlyphFont({"C:\\Windows\\Fonts\\IPAG.TTF", false, false})->FamilyName(), "IPAGothic");
    const std::unique_ptr<GlyphFont> file = OpenGlyphFont({"DejaVuSans-Bold.ttf", false, false});
    EXPECT_EQ(file->FamilyName(), "DejaVu Sans");
    EXPECT_EQ(file->GetGlyphOutline(U'A'), OpenGlyphFont({"DejaVu Sans", true, false})->GetGlyphOutline(U'A'));
    EXPECT_NE(file->GetGlyphOutline(U'A'), OpenGlyphFont({"DejaVu Sans", false, false})->GetGlyphOutline(U'A'));
    SetFaceChoiceHint("--font で選べます");
    EXPECT_EQ(MessageOf({"nosuchfile.ttf", false, false}),
              "フォント 'nosuchfile.ttf' はこのコンピュータにありません (--font で選べます)");
    SetFaceChoiceHint(kWindowFaceChoiceHint);
}

// The glyph a shaper names is the glyph font's own: its outline and advance
// by index are those of the character. In a collection the shaper must read
// the chosen face, whose map differs from its neighbours' (骨 is another
// glyph in the Chinese face than in the Japanese one).
struct ShapedCase {
    const char* name;
    const char* face;
    char32_t character;
};
void PrintTo(const ShapedCase& c, std::ostream* os) { *os << c.name; }

class ShapedGlyph : public ::testing::TestWithParam<ShapedCase> {};

TEST_P(ShapedGlyph, IsTheGlyphFontsGlyphOfTheCharacter) {
    const std::unique_ptr<GlyphFont> font = OpenGlyphFont({GetParam().face, false, false});
    const std::unique_ptr<TextShaper> shaper = font->OpenShaper();
    const std::u32string text(1, GetParam().character);
    const std::vector<rimtext::ShapedGlyph> shaped = shaper->Shape(text, ShapingDirection::Horizontal, {});
    ASSERT_EQ(shaped.size(), 1u);
    ASSERT_NE(shaped[0].glyphIndex, 0u);
    std::vector<std::uint8_t> byIndex;
    font->ReadGlyphOutlineByIndex(shaped[0].glyphIndex, byIndex);
    EXPECT_FALSE(byIndex.empty());
    EXPECT_EQ(byIndex, font->GetGlyphOutline(GetParam().character));
    EXPECT_EQ(font->GetGlyphWidth(shaped[0].glyphIndex), font->GetCharWidth(GetParam().character));
}

INSTANTIATE_TEST_SUITE_P(Faces, ShapedGlyph,
                         ::testing::Values(ShapedCase{"Latin", "DejaVu Sans", U'A'},
                                           ShapedCase{"Kanji", "IPAGothic", U'袋'},
                                           ShapedCase{"BeyondSixteenBits", "IPAGothic", U'\U0002000B'},
                                           ShapedCase{"SecondFaceOfACollection", "Noto Sans CJK SC", U'骨'},
                                           ShapedCase{"FirstFaceOfACollection", "Noto Sans CJK JP", U'骨'}),
                         [](const auto& row) { return std::string(row.param.name); });

// A character beyond the 16-bit range is the font's own where it has one,
// else its missing-glyph box.
TEST(GlyphFont, CharactersBeyondSixteenBitsAreLookedUpInTheFontsMap) {
    const std::unique_ptr<GlyphFont> font = OpenGlyphFont({"IPAGothic", false, false});
    EXPECT_TRUE(font->HasCharacter(U'\U0002000B'));
    EXPECT_FALSE(font->HasCharacter(U'\U00020BB7'));  // 𠮷: not in IPAGothic
    std::vector<std::uint8_t> missing;
    font->ReadGlyphOutlineByIndex(0, missing);
    EXPECT_EQ(font->GetGlyphOutline(U'\U00020BB7'), missing);
    EXPECT_NE(font->GetGlyphOutline(U'\U0002000B'), missing);
}

// Pair kerning comes from the font's own tables through the shaper.
TEST(GlyphFont, TheShaperKernsAsTheFontSays) {
    const std::unique_ptr<GlyphFont> font = OpenGlyphFont({"DejaVu Sans", false, false});
    const std::unique_ptr<TextShaper> shaper = font->OpenShaper();
    ShapingFeatures kerning;
    kerning.kerning = true;
    const std::vector<rimtext::ShapedGlyph> kerned = shaper->Shape(U"AV", ShapingDirection::Horizontal, kerning);
    const std::vector<rimtext::ShapedGlyph> plain = shaper->Shape(U"AV", ShapingDirection::Horizontal, {});
    ASSERT_EQ(kerned.size(), 2u);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_LT(kerned[0].xAdvance, kerned[0].nominalAdvance);
    EXPECT_DOUBLE_EQ(plain[0].xAdvance, plain[0].nominalAdvance);
    const FontLineExtents extents = shaper->LineExtents();
    EXPECT_GT(extents.ascender, 0.0);
    EXPECT_LT(extents.descender, 0.0);
}

TEST(GlyphFont, AnEmptyMissingGlyphBoxIsToldApart) {
    EXPECT_FALSE(OpenGlyphFont({"IPAGothic", false, false})->MissingGlyphIsEmpty());
    EXPECT_TRUE(OpenGlyphFont({"Liberation Serif", false, false})->MissingGlyphIsEmpty());
}

TEST(ListFontFaces, EveryFaceAndStyleSortedOnce) {
    const std::vector<FontFaceEntry> faces = ListFontFaces();
    auto has = [&](const char* family, const char* style) {
        return std::any_of(faces.begin(), faces.end(), [&](const FontFaceEntry& face) {
            return face.family == family && face.style == style && face.used;
        });
    };
    EXPECT_TRUE(has("IPAGothic", "Regular"));
    EXPECT_TRUE(has("DejaVu Sans", "Bold"));
    EXPECT_TRUE(has("Noto Sans CJK SC", "Regular"));
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end(), [](const FontFaceEntry& a, const FontFaceEntry& b) {
        return std::tie(a.family, a.style, a.file, a.faceIndex) < std::tie(b.family, b.style, b.file, b.faceIndex);
    }));
}

}  // namespace
}  // namespace rimtext
