// An MTEXT's contents read into paragraphs and runs, and laid out line by
// line as a CAD lays them out.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "convert/MtextLayout.h"
#include "convert/MtextReading.h"

namespace rimtext {
namespace {

class Ascii final : public CodePage {
public:
    std::optional<std::string> Encode(std::u16string_view, char32_t*) const override { return std::nullopt; }
    std::optional<std::u16string> Decode(std::string_view bytes) const override {
        std::u16string text;
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
            text.push_back(static_cast<char16_t>(c));
        }
        return text;
    }
    std::string Name() const override { return "ASCII"; }
};

MtextFormat Base() {
    MtextFormat base;
    base.height = 10.0;
    return base;
}

MtextContentResult Read(std::u16string_view content) {
    const Ascii ascii;
    const std::optional<MtextContentResult> result = ReadMtextContent(content, Base(), ascii);
    EXPECT_TRUE(result);
    return result.value_or(MtextContentResult{});
}

// The paragraphs' texts joined by '|', runs by '/'.
std::u16string Shape(const MtextContentReading& reading) {
    std::u16string shape;
    for (std::size_t p = 0; p < reading.paragraphs.size(); ++p) {
        if (p > 0) shape += u'|';
        for (std::size_t r = 0; r < reading.paragraphs[p].runs.size(); ++r) {
            if (r > 0) shape += u'/';
            shape += reading.paragraphs[p].runs[r].text;
        }
    }
    return shape;
}

struct CodeCase {
    std::string name;
    std::u16string content;
    std::u16string shape;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class MtextCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(MtextCodes, ReadAsACadDrawsThem) {
    const MtextContentResult result = Read(GetParam().content);
    ASSERT_TRUE(result.reading) << static_cast<int>(result.kept.value_or(MtextKeptReason::OtherCode));
    EXPECT_EQ(Shape(*result.reading), GetParam().shape);
}

INSTANTIATE_TEST_SUITE_P(Contents, MtextCodes,
                         ::testing::Values(CodeCase{"Paragraphs", u"ab\\Pcd\\P\\Pe", u"ab|cd||e"},
                                           CodeCase{"Escapes", u"a\\\\b\\{c\\}", u"a\\b{c}"},
                                           CodeCase{"NoBreakSpace", u"a\\~b", u"a\u00A0b"},
                                           CodeCase{"BracesSplitRuns", u"a{\\H2x;b}c", u"a/b/c"},
                                           CodeCase{"NestedBraces", u"{a{b}c}", u"a/b/c"},
                                           CodeCase{"PercentCodes", u"%%c10 %%d %%p", u"\u230010 \u00B0 \u00B1"},
                                           CodeCase{"CaretSpaceIsACaret", u"x^ 2", u"x^2"}),
                         [](const auto& param) { return param.param.name; });

TEST(MtextFormats, HeightWidthObliqueTrackingAndFaceApplyInsideTheirBraces) {
    const MtextContentResult result = Read(u"a{\\H2x;\\W0.5;\\Q15;\\T1.5;\\fIPAMincho|b1|i0|c128|p17;b}\\H3;c");
    ASSERT_TRUE(result.reading);
    const std::vector<MtextRun>& runs = result.reading->paragraphs.at(0).runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_DOUBLE_EQ(runs[0].format.height, 10.0);
    EXPECT_DOUBLE_EQ(runs[1].format.height, 20.0);
    EXPECT_DOUBLE_EQ(runs[1].format.widthFactor, 0.5);
    EXPECT_DOUBLE_EQ(runs[1].format.obliqueDegrees, 15.0);
    EXPECT_DOUBLE_EQ(runs[1].format.tracking, 1.5);
    EXPECT_EQ(runs[1].format.family, u"IPAMincho");
    EXPECT_TRUE(runs[1].format.bold);
    EXPECT_FALSE(runs[1].format.italic);
    EXPECT_DOUBLE_EQ(runs[2].format.height, 3.0);  // absolute, after the braces
    EXPECT_TRUE(runs[2].format.family.empty());
    EXPECT_DOUBLE_EQ(runs[2].format.widthFactor, 1.0);
}

struct KeptCase {
    std::string name;
    std::u16string content;
    MtextKeptReason reason;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class MtextKept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(MtextKept, StayWithTheirReason) {
    const MtextContentResult result = Read(GetParam().content);
    EXPECT_FALSE(result.reading);
    EXPECT_EQ(result.kept, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Contents, MtextKept,
                         ::testing::Values(KeptCase{"Stacking", u"1\\S1/2;", MtextKeptReason::Stacking},
                                           KeptCase{"VerticalAlignment", u"\\A1;x", MtextKeptReason::VerticalAlignment},
                                           KeptCase{"Underline", u"\\Lx\\l", MtextKeptReason::LineCodes},
                                           KeptCase{"Paragraph", u"\\pxi2;x", MtextKeptReason::ParagraphFormat},
                                           KeptCase{"Colour", u"\\C1;x", MtextKeptReason::Colour},
                                           KeptCase{"FontFile", u"\\Ftxt.shx;x", MtextKeptReason::FontFile},
                                           KeptCase{"ColumnBreak", u"a\\Nb", MtextKeptReason::Columns},
                                           KeptCase{"Field", u"%<\\AcVar Date>%", MtextKeptReason::Field},
                                           KeptCase{"CaretCode", u"a^Ib", MtextKeptReason::OtherCode},
                                           KeptCase{"UnfinishedHeight", u"\\H2", MtextKeptReason::OtherCode},
                                           KeptCase{"ZeroHeight", u"\\H0;x", MtextKeptReason::OtherCode},
                                           KeptCase{"UnmatchedBrace", u"a}b", MtextKeptReason::OtherCode},
                                           KeptCase{"TrailingBackslash", u"a\\", MtextKeptReason::OtherCode}),
                         [](const auto& param) { return param.param.name; });

// Every character one unit wide, at any height.
std::vector<MtextGlyphPlace> Lay(std::u16string_view content, MtextBlockValues block) {
    const MtextContentResult result = Read(content);
    EXPECT_TRUE(result.reading);
    return LayOutMtext(*result.reading, block, [](char32_t, std::size_t, std::size_t) { return 1.0; });
}

TEST(MtextLayout, ParagraphsLieFiveThirdsOfTheHeightApartBelowTheTopAttachment) {
    MtextBlockValues block;
    block.baseHeight = 10.0;
    const std::vector<MtextGlyphPlace> places = Lay(u"ab\\Pc", block);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_DOUBLE_EQ(places[0].y, -10.0);
    EXPECT_DOUBLE_EQ(places[1].x, 1.0);
    EXPECT_DOUBLE_EQ(places[2].x, 0.0);
    EXPECT_NEAR(places[2].y, -10.0 - 50.0 / 3.0, 1e-9);
}

TEST(MtextLayout, AttachmentPlacesTheBlockAroundTheInsertionPoint) {
    MtextBlockValues block;
    block.baseHeight = 10.0;
    block.attachment = 5;  // middle centre
    block.lineFactor = 2.0;
    const std::vector<MtextGlyphPlace> places = Lay(u"abcd\\Pef", block);
    ASSERT_EQ(places.size(), 6u);
    const double height = 10.0 + 2.0 * 50.0 / 3.0;  // first cap line to the last baseline
    EXPECT_NEAR(places[0].y, -10.0 + height / 2.0, 1e-9);
    EXPECT_NEAR(places[4].y, -height / 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(places[0].x, -2.0);
    EXPECT_DOUBLE_EQ(places[4].x, -1.0);
    block.attachment = 9;  // bottom right: the last baseline on the point, the lines ending there
    const std::vector<MtextGlyphPlace> bottom = Lay(u"abcd\\Pef", block);
    EXPECT_NEAR(bottom[4].y, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(bottom[5].x, -1.0);
}

TEST(MtextLayout, WrapsLatinAtBlanksAndKeepsALongWordWhole) {
    MtextBlockValues block;
    block.width = 7.0;
    const std::vector<MtextGlyphPlace> places = Lay(u"ab cd ef longword g", block);
    std::vector<double> baselines;
    std::u32string firsts;
    for (const MtextGlyphPlace& place : places)
        if (baselines.empty() || place.y != baselines.back()) {
            baselines.push_back(place.y);
            firsts.push_back(place.code);
        }
    EXPECT_EQ(firsts, U"aelg");  // "ab cd", "ef", "longword", "g"
}

TEST(MtextLayout, WrapsJapaneseBetweenCharactersButNotBeforeClosingMarks) {
    MtextBlockValues block;
    block.width = 3.0;
    const std::vector<MtextGlyphPlace> places = Lay(u"\u3042\u3044\u3046\u3002\u3048\u304A", block);
    // あいう。えお: "。" may not start a line, so "う。" go down together:
    // "あい", "う。え", "お".
    std::u32string firsts;
    double y = 1.0;
    for (const MtextGlyphPlace& place : places)
        if (place.y != y) {
            y = place.y;
            firsts.push_back(place.code);
        }
    EXPECT_EQ(firsts, U"\u3042\u3046\u304A");
    EXPECT_FALSE(MtextBreaksBetween(U'\u300C', U'\u3042'));  // after 「
    EXPECT_TRUE(MtextBreaksBetween(U'\u3042', U'\u300C'));
}

TEST(MtextLayout, NoBreakSpaceJoinsWords) {
    MtextBlockValues block;
    block.width = 3.0;
    const std::vector<MtextGlyphPlace> places = Lay(u"ab\\~cd ef", block);
    ASSERT_EQ(places.size(), 6u);
    EXPECT_EQ(places[3].y, places[0].y);  // "ab cd" stays on one line
    EXPECT_LT(places[4].y, places[0].y);
}

}  // namespace
}  // namespace rimtext
