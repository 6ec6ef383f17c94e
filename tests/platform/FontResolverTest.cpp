// Face names to fonts: the program's alias file for the Windows Japanese
// faces, the nearest face for unknown names, faces inside a collection, and
// which styles have to be synthesised.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <tuple>

#include "base/UserError.h"
#include "platform/fonts/ShapeFontFaces.h"
#include "platform/linux/fonts/FontResolver.h"
#include "tests/platform/FixtureFonts.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

TEST(FontAliases, LoadsTheFileBesideTheExecutable) {
    const std::filesystem::path loaded = LoadRimtextFontAliases();
    EXPECT_EQ(loaded, test::BinaryDir() / "bin" / "rimtext-fonts.conf");
    EXPECT_EQ(LoadRimtextFontAliases(), loaded);  // once per process
}

// Every shape font of the table has its rule in the alias file: the Latin
// ones DejaVu Sans (oblique for the slanted ones), the big fonts IPAGothic.
TEST(ShapeFontAliases, EveryShapeFontOfTheTableResolvesToItsStandIn) {
    for (const ShapeFontFace& entry : kShapeFontFaces) {
        const std::string name(entry.name);
        const ResolvedFont font = ResolveFont(name, false, false);
        EXPECT_EQ(font.family, entry.kind == ShapeFontKind::JapaneseGothic ? "IPAGothic" : "DejaVu Sans") << name;
        const bool oblique = font.file.filename().string().find("Oblique") != std::string::npos || font.slant;
        EXPECT_EQ(oblique, entry.kind == ShapeFontKind::SansItalic) << name << ": " << font.file;
    }
}

TEST(ShapeFontAliases, AShapeFontWithoutARuleIsNoFace) {
    EXPECT_THROW(ResolveFont("custom.shx", false, false), UserError);
    EXPECT_THROW(ResolveFont("symath.shx", false, false), UserError);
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

INSTANTIATE_TEST_SUITE_P(Faces, WindowsFaceAlias,
                         ::testing::Values(AliasCase{"ＭＳ Ｐ明朝", "IPAPMincho", "ipamp.ttf"},
                                           AliasCase{"ＭＳ 明朝", "IPAMincho", "ipam.ttf"},
                                           AliasCase{"ＭＳ Ｐゴシック", "IPAPGothic", "ipagp.ttf"},
                                           AliasCase{"ＭＳ ゴシック", "IPAGothic", "ipag.ttf"},
                                           AliasCase{"MS PMincho", "IPAPMincho", "ipamp.ttf"},
                                           AliasCase{"MS Mincho", "IPAMincho", "ipam.ttf"},
                                           AliasCase{"MS PGothic", "IPAPGothic", "ipagp.ttf"},
                                           AliasCase{"MS Gothic", "IPAGothic", "ipag.ttf"}),
                         [](const auto& row) {
                             // Each family has a Japanese and an English Windows face name.
                             const std::string_view face = row.param.face;
                             const bool english =
                                 std::all_of(face.begin(), face.end(), [](char c) { return (c & 0x80) == 0; });
                             return (english ? "English" : "Japanese") + std::string(row.param.family);
                         });

// fontconfig answers every name with its nearest face; a face that is not
// installed must not quietly turn into other lettering.
struct UnknownCase {
    const char* name;
    const char* face;
};
void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.face; }

class UnknownFace : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownFace, IsRefusedNamingTheFaceAndTheList) {
    try {
        const ResolvedFont font = ResolveFont(GetParam().face, false, false);
        FAIL() << "resolved to " << font.family;
    } catch (const UserError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(std::string("'") + GetParam().face + "'"), std::string::npos) << message;
        EXPECT_NE(message.find("--list-fonts"), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, UnknownFace,
    ::testing::Values(UnknownCase{"Family", "No Such Face 4711"}, UnknownCase{"FamilyAndStyle", "NoSuchFace Bold"},
                      UnknownCase{"GenericFamily", "sans-serif"}, UnknownCase{"FileName", "nosuch.ttf"},
                      UnknownCase{"WindowsPathOfAFileWithoutAlias", "C:\\Windows\\Fonts\\wingding.ttf"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ResolveFont, EmptyFaceIsRefused) { EXPECT_THROW(ResolveFont("", false, false), UserError); }

struct NameCase {
    const char* name;
    const char* face;
    const char* family;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.face; }

class FaceNameForms : public ::testing::TestWithParam<NameCase> {};

// The forms a face name arrives in: as fontconfig compares names (case and
// blanks aside), a localised name, and the file name that a drawing's text
// style holds instead of a face.
TEST_P(FaceNameForms, ResolveToTheInstalledFamily) {
    EXPECT_EQ(ResolveFont(GetParam().face, false, false).family, GetParam().family);
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceNameForms,
                         ::testing::Values(NameCase{"Capitals", "IPAPMINCHO", "IPAPMincho"},
                                           NameCase{"LowerCaseWithoutBlank", "dejavusans", "DejaVu Sans"},
                                           NameCase{"LocalisedName", "IPA P明朝", "IPAPMincho"},
                                           NameCase{"FileName", "ipamp.ttf", "IPAPMincho"},
                                           NameCase{"FileNameInCapitals", "IPAG.TTF", "IPAGothic"},
                                           NameCase{"WindowsPath", "C:\\Windows\\Fonts\\ipam.ttf", "IPAMincho"},
                                           NameCase{"CollectionFileName", "RimtextPair.ttc", "RimtextPairOne"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct FontFileCase {
    const char* name;
    const char* face;  // as a drawing's text style names it
    bool bold;
    bool italic;
    const char* family;
    const char* fileName;  // of the font resolved to
    bool embolden;
};
void PrintTo(const FontFileCase& c, std::ostream* os) {
    *os << c.face << (c.bold ? " bold" : "") << (c.italic ? " italic" : "");
}

class WindowsFontFile : public ::testing::TestWithParam<FontFileCase> {};

// Drawings name Windows font files that are not installed here: the alias
// file gives the face standing in for each, in the file's own weight and
// slant; an installed file of the name still comes first.
TEST_P(WindowsFontFile, ResolvesToTheFaceStandingInForIt) {
    const FontFileCase& c = GetParam();
    const ResolvedFont font = ResolveFont(c.face, c.bold, c.italic);
    EXPECT_EQ(font.family, c.family);
    const std::string file = font.file.filename().string();
    EXPECT_TRUE(file == c.fileName || (file.rfind("fonts-japanese-", 0) == 0 && c.family[0] == 'I')) << font.file;
    EXPECT_EQ(font.embolden, c.embolden);
    EXPECT_FALSE(font.slant);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WindowsFontFile,
    ::testing::Values(
        FontFileCase{"Arial", "arial.ttf", false, false, "Liberation Sans", "LiberationSans-Regular.ttf", false},
        FontFileCase{"WindowsPathInCapitals", "C:\\WINDOWS\\Fonts\\ARIAL.TTF", false, false, "Liberation Sans",
                     "LiberationSans-Regular.ttf", false},
        FontFileCase{"ArialAskedBold", "arial.ttf", true, false, "Liberation Sans", "LiberationSans-Bold.ttf", false},
        FontFileCase{"BoldFileAskedRegular", "arialbd.ttf", false, false, "Liberation Sans", "LiberationSans-Bold.ttf",
                     false},
        FontFileCase{"BoldItalicFile", "ArialBI.ttf", false, false, "Liberation Sans", "LiberationSans-BoldItalic.ttf",
                     false},
        FontFileCase{"ItalicFileAskedBold", "timesi.ttf", true, false, "Liberation Serif",
                     "LiberationSerif-BoldItalic.ttf", false},
        FontFileCase{"Times", "times.ttf", false, false, "Liberation Serif", "LiberationSerif-Regular.ttf", false},
        FontFileCase{"CourierBold", "D:/fonts/courbd.ttf", false, false, "Liberation Mono", "LiberationMono-Bold.ttf",
                     false},
        FontFileCase{"Verdana", "verdana.ttf", false, false, "DejaVu Sans", "DejaVuSans.ttf", false},
        FontFileCase{"TahomaBold", "tahomabd.ttf", false, false, "DejaVu Sans", "DejaVuSans-Bold.ttf", false},
        FontFileCase{"MsGothic", "msgothic.ttc", false, false, "IPAGothic", "ipag.ttf", false},
        FontFileCase{"MsMinchoWindowsPath", "C:\\Windows\\Fonts\\MSMINCHO.TTC", false, false, "IPAMincho", "ipam.ttf",
                     false},
        FontFileCase{"MsPGothic", "mspgothic.ttc", false, false, "IPAPGothic", "ipagp.ttf", false},
        FontFileCase{"Meiryo", "meiryo.ttc", false, false, "IPAPGothic", "ipagp.ttf", false},
        // The IPA faces have no bold: a bold file's is drawn.
        FontFileCase{"MeiryoBold", "meiryob.ttc", false, false, "IPAPGothic", "ipagp.ttf", true},
        FontFileCase{"InstalledBoldFile", "RimtextStyled-Bold.ttf", false, false, "RimtextStyled",
                     "RimtextStyled-Bold.ttf", false}),
    [](const ::testing::TestParamInfo<FontFileCase>& row) { return std::string(row.param.name); });

TEST(ListFontAliases, EveryWindowsFaceWithTheFaceItStandsFor) {
    const std::vector<FontAlias> aliases = ListFontAliases();
    ASSERT_EQ(aliases.size(), 8u);
    EXPECT_EQ(aliases[1].face, "ＭＳ Ｐ明朝");
    EXPECT_EQ(aliases[1].family, "IPAPMincho");
    for (const FontAlias& alias : aliases) EXPECT_FALSE(alias.family.empty()) << alias.face;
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
                         [](const auto& row) {
                             return std::string(row.param.face[0] == 'R' ? "RimtextStyled" : "MsPMincho") +
                                    (row.param.bold ? "_Bold" : "") + (row.param.italic ? "_Italic" : "");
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

// One face and style in two files (fonts-liberation beside
// fonts-liberation2): the entry marked used is the file the lookup of that
// face takes, though another sorts first; every other face has its one
// entry marked.
TEST(ListFontFaces, MarksTheFileTheLookupTakes) {
    const std::vector<FontFaceEntry> faces = ListFontFaces();
    std::vector<FontFaceEntry> twice;
    for (const FontFaceEntry& face : faces)
        if (face.family == "RimtextTwice") twice.push_back(face);
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].file.parent_path().filename(), "twice-a-old");
    EXPECT_FALSE(twice[0].used);
    EXPECT_TRUE(twice[1].used);
    EXPECT_EQ(twice[1].file, ResolveFont("RimtextTwice", false, false).file);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const bool alone =
            (i == 0 || faces[i - 1].family != faces[i].family || faces[i - 1].style != faces[i].style) &&
            (i + 1 == faces.size() || faces[i + 1].family != faces[i].family || faces[i + 1].style != faces[i].style);
        if (alone) {
            EXPECT_TRUE(faces[i].used) << faces[i].file;
        }
    }
}

}  // namespace
}  // namespace rimtext
