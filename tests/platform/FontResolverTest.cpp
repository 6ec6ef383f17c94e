// Face names to fonts: the program's alias file for the Windows Japanese
// faces, the nearest face for unknown names, faces inside a collection, and
// which styles have to be synthesised.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <tuple>

#include "platform/FontResolver.h"
#include "tests/platform/FixtureFonts.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

TEST(FontAliases, LoadsTheFileBesideTheExecutable) {
    const std::filesystem::path loaded = LoadRimtextFontAliases();
    EXPECT_EQ(loaded, test::BinaryDir() / "bin" / "rimtext-fonts.conf");
    EXPECT_EQ(LoadRimtextFontAliases(), loaded);  // once per process
}

struct AliasCase {
    const char* face;
    const char* family;
    const char* fileName;
};
void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.face; }

class WindowsFaceAlias : public ::testing::TestWithParam<AliasCase> {};

TEST_P(WindowsFaceAlias, ResolvesToTheMetricCompatibleIpaFace) {
    const ResolvedFont font = ResolveFont(GetParam().face, false, false);
    EXPECT_EQ(font.family, GetParam().family);
    // Debian also links the IPA fonts as fonts-japanese-*.ttf: either file
    // is the same face.
    const std::string file = font.file.filename().string();
    EXPECT_TRUE(file == GetParam().fileName || file.rfind("fonts-japanese-", 0) == 0) << font.file;
    EXPECT_FALSE(font.embolden);
    EXPECT_FALSE(font.slant);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, WindowsFaceAlias,
    ::testing::Values(AliasCase{"ＭＳ Ｐ明朝", "IPAPMincho", "ipamp.ttf"}, AliasCase{"ＭＳ 明朝", "IPAMincho", "ipam.ttf"},
                      AliasCase{"ＭＳ Ｐゴシック", "IPAPGothic", "ipagp.ttf"},
                      AliasCase{"ＭＳ ゴシック", "IPAGothic", "ipag.ttf"},
                      AliasCase{"MS PMincho", "IPAPMincho", "ipamp.ttf"}, AliasCase{"MS Mincho", "IPAMincho", "ipam.ttf"},
                      AliasCase{"MS PGothic", "IPAPGothic", "ipagp.ttf"}, AliasCase{"MS Gothic", "IPAGothic", "ipag.ttf"}),
    [](const auto& info) { return std::to_string(info.index) + "_" + info.param.family; });

TEST(ResolveFont, UnknownFaceStillGivesAnOutlineFont) {
    const ResolvedFont font = ResolveFont("No Such Face 4711", false, false);
    EXPECT_FALSE(font.family.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(font.file)) << font.file;
}

struct StyleCase {
    const char* face;
    bool bold;
    bool italic;
    bool embolden;
    bool slant;
};
void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.face << (c.bold ? " bold" : "") << (c.italic ? " italic" : "");
}

class StyleSynthesis : public ::testing::TestWithParam<StyleCase> {};

// The IPA faces come in one weight and upright only: bold and italic are
// drawn by the program. The fixture family has real bold and italic faces
// but no bold italic: there fontconfig takes the italic face and the bold
// is drawn.
TEST_P(StyleSynthesis, OnlyWhatTheFamilyLacks) {
    const StyleCase& c = GetParam();
    const ResolvedFont font = ResolveFont(c.face, c.bold, c.italic);
    EXPECT_EQ(font.embolden, c.embolden) << font.file;
    EXPECT_EQ(font.slant, c.slant) << font.file;
}

INSTANTIATE_TEST_SUITE_P(Faces, StyleSynthesis,
                         ::testing::Values(StyleCase{"ＭＳ Ｐ明朝", true, false, true, false},
                                           StyleCase{"ＭＳ Ｐ明朝", false, true, false, true},
                                           StyleCase{"ＭＳ Ｐ明朝", true, true, true, true},
                                           StyleCase{"RimtextStyled", true, false, false, false},
                                           StyleCase{"RimtextStyled", false, true, false, false},
                                           StyleCase{"RimtextStyled", true, true, true, false}),
                         [](const auto& info) {
                             return std::string(info.param.face[0] == 'R' ? "RimtextStyled" : "MsPMincho") +
                                    (info.param.bold ? "_Bold" : "") + (info.param.italic ? "_Italic" : "");
                         });

TEST(ResolveFont, RealStyleFacesAreChosenOverSynthesis) {
    EXPECT_EQ(ResolveFont("RimtextStyled", false, false).file.filename(), "RimtextStyled-Regular.ttf");
    EXPECT_EQ(ResolveFont("RimtextStyled", true, false).file.filename(), "RimtextStyled-Bold.ttf");
    EXPECT_EQ(ResolveFont("RimtextStyled", false, true).file.filename(), "RimtextStyled-Italic.ttf");
}

TEST(ResolveFont, FaceInsideACollectionIsTheNamedOne) {
    const ResolvedFont second = ResolveFont("RimtextPairTwo", false, false);
    EXPECT_EQ(second.file, test::FixtureFontDir() / "RimtextPair.ttc");
    EXPECT_EQ(second.faceIndex, 1);
    EXPECT_EQ(second.family, "RimtextPairTwo");
    EXPECT_EQ(ResolveFont("RimtextPairOne", false, false).faceIndex, 0);
}

TEST(ListFontFaces, SortedOutlineFacesWithCollectionIndex) {
    const std::vector<FontFaceEntry> faces = ListFontFaces();
    ASSERT_FALSE(faces.empty());
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end(), [](const FontFaceEntry& a, const FontFaceEntry& b) {
        return std::tie(a.family, a.style, a.file, a.faceIndex) < std::tie(b.family, b.style, b.file, b.faceIndex);
    }));
    auto find = [&](const std::string& family) {
        return std::find_if(faces.begin(), faces.end(), [&](const FontFaceEntry& f) { return f.family == family; });
    };
    const auto mincho = find("IPAPMincho");
    ASSERT_NE(mincho, faces.end());
    EXPECT_EQ(mincho->style, "Regular");
    const auto pair = find("RimtextPairTwo");
    ASSERT_NE(pair, faces.end());
    EXPECT_EQ(pair->file.filename(), "RimtextPair.ttc");
    EXPECT_EQ(pair->faceIndex, 1);
    // Bitmap fonts (xfonts-base) cannot give outlines and are not offered.
    for (const FontFaceEntry& face : faces) EXPECT_EQ(face.file.string().find(".pcf"), std::string::npos) << face.file;
}

}  // namespace
}  // namespace rimtext
