// What the glyph font on GDI does that FreeType's has no need of: telling a
// face GDI stands in for one it lacks, finding a face in its collection by
// the bytes GDI hands over, the em and descender from the font's own
// tables, and the faces GDI lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/UserError.h"
#include "platform/fonts/GlyphFont.h"
#include "platform/windows/fonts/GdiGlyphSource.h"

namespace rimtext {
namespace {

TEST(GdiGlyphSource, AFaceItLacksIsAnsweredByAnotherFace) {
    const GdiGlyphSource stand_in("NoSuchFace 4711", false, false);
    EXPECT_FALSE(stand_in.ProvidesFace());
    EXPECT_NE(stand_in.ResolvedFace(), "NoSuchFace 4711");
    const GdiGlyphSource japanese("IPAゴシック", false, false);
    EXPECT_TRUE(japanese.ProvidesFace());
    EXPECT_EQ(japanese.FamilyName(), "IPAGothic");
}

// A shape font's name is the face the table binds it to: the big fonts
// MS Gothic, the Latin fonts Arial; one without an entry is no face.
TEST(ShapeFontFaces, AreTheFacesTheTableBindsThemTo) {
    EXPECT_EQ(OpenGlyphFont(GlyphFontChoice{"EXTFONT2.SHX"})->FamilyName(),
              OpenGlyphFont(GlyphFontChoice{"ＭＳ ゴシック"})->FamilyName());
    EXPECT_THROW(OpenGlyphFont(GlyphFontChoice{"custom.shx"}), UserError);
    // Arial is not in every Wine prefix: where it is, txt.shx is Arial.
    std::string arial;
    try {
        arial = OpenGlyphFont(GlyphFontChoice{"Arial"})->FamilyName();
    } catch (const UserError&) {
        EXPECT_THROW(OpenGlyphFont(GlyphFontChoice{"txt.shx"}), UserError);
        return;
    }
    EXPECT_EQ(OpenGlyphFont(GlyphFontChoice{"C:\\Fonts\\txt.shx"})->FamilyName(), arial);
}

struct CollectionCase {
    const char* face;
    int faceIndex;
};
void PrintTo(const CollectionCase& c, std::ostream* os) { *os << c.face; }

class FontFileOfAFace : public ::testing::TestWithParam<CollectionCase> {};

// A face of a collection is the collection's bytes and its index there,
// found by the face's table directory; a face of its own file is that file.
TEST_P(FontFileOfAFace, IsTheWholeFileAndTheFacesIndexInIt) {
    const GdiGlyphSource font(GetParam().face, false, false);
    ASSERT_TRUE(font.ProvidesFace());
    const GdiGlyphSource::FontFileBytes file = font.FontFile();
    ASSERT_GE(file.bytes.size(), 12u);
    EXPECT_EQ(file.faceIndex, GetParam().faceIndex);
    const bool collection = std::equal(file.bytes.begin(), file.bytes.begin() + 4, "ttcf");
    EXPECT_EQ(collection, std::string(GetParam().face).find("CJK") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faces, FontFileOfAFace,
                         ::testing::Values(CollectionCase{"IPAGothic", 0}, CollectionCase{"Noto Sans CJK JP", 0},
                                           CollectionCase{"Noto Sans CJK KR", 1}, CollectionCase{"Noto Sans CJK SC", 2},
                                           CollectionCase{"Noto Sans Mono CJK HK", 9}),
                         [](const auto& row) {
                             std::string name = row.param.face;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

// The cell is the Windows ascent and descent; the em and the descender
// are FreeType's for the same tables (IPAGothic: 2048 units to the em, a
// cell of 1802 + 401, hhea's descender -246; DejaVu Sans: 1901 + 483, -483).
TEST(GdiGlyphSource, EmAndDescenderComeFromTheFontsTables) {
    GdiGlyphSource ipa("IPAGothic", false, false);
    EXPECT_DOUBLE_EQ(ipa.EmSize(), 185.921875);
    EXPECT_EQ(ipa.GetDescent(), 22);
    GdiGlyphSource dejavu("DejaVu Sans", false, false);
    EXPECT_DOUBLE_EQ(dejavu.EmSize(), 171.8125);
    EXPECT_EQ(dejavu.GetDescent(), 41);
}

// GDI lists each face once more, turned for vertical writing ('@'): the
// faces --font takes are the upright ones. GDI names no files, and Windows
// has the Windows faces themselves: no aliases.
TEST(ListFontFaces, UprightFacesWithoutFiles) {
    const std::vector<FontFaceEntry> faces = ListFontFaces();
    ASSERT_FALSE(faces.empty());
    for (const FontFaceEntry& face : faces) {
        EXPECT_NE(face.family.front(), '@') << face.family;
        EXPECT_TRUE(face.file.empty()) << face.family;
    }
    EXPECT_TRUE(ListFontAliases().empty());
}

}  // namespace
}  // namespace rimtext
