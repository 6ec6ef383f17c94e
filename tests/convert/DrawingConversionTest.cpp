// A whole drawing converted in its own file: every byte but the converted
// TEXT entities stays, the lettering takes the TEXT's place everywhere the
// drawing held it, and a run that cannot finish writes nothing.

#include "convert/DrawingConversion.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "dxf/DxfTags.h"
#include "fixtures/BoxGlyphs.h"
#include "fixtures/MemoryScratch.h"
#include "hatch/Hatch.h"
#include "lettering/FieldParsing.h"
#include "lettering/Lettering.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

class BoxFaces final : public DrawingFaces {
public:
    GlyphSource* Glyphs(const std::string& face, bool, bool) override {
        asked.push_back(face);
        if (standIns.contains(face)) return &standIn;
        return face == "Box" || face == "box.ttf" ? &glyphs : nullptr;
    }
    std::string FamilyOf(GlyphSource& source, const std::string& face) override {
        return &source == &standIn ? "Stand-in" : face;
    }
    GlyphSource& RequiredGlyphs(const std::string& face, bool bold, bool italic) override {
        if (GlyphSource* found = Glyphs(face, bold, italic)) return *found;
        throw UserError("no face " + face);
    }
    void Lettered(GlyphSource& source, const std::u16string& text) override {
        lettered.push_back(text);
        letteredIn.push_back(&source);
    }
    test::BoxGlyphs glyphs;
    // The faces that stand in for shape fonts, by the names asked.
    std::set<std::string> standIns;
    test::BoxGlyphs standIn;
    std::vector<GlyphSource*> letteredIn;
    std::vector<std::string> asked;
    std::vector<std::u16string> lettered;
};

// A small R2000 drawing: header (release, code page, handle seed), one
// style "BOX" naming box.ttf and one "SHX" with a shape font, the given
// entities and objects.
std::string Drawing(const std::string& entities, const std::string& objects = "", const std::string& release = "AC1015",
                    const std::string& codePage = "ANSI_1252") {
    return "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\n" + release +
           "\r\n  9\r\n$DWGCODEPAGE\r\n  3\r\n" + codePage +
           "\r\n  9\r\n$HANDSEED\r\n  5\r\n40\r\n  0\r\nENDSEC\r\n"
           "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nSTYLE\r\n"
           "  0\r\nSTYLE\r\n  5\r\n11\r\n  2\r\nBOX\r\n  3\r\nbox.ttf\r\n"
           "  0\r\nSTYLE\r\n  5\r\n12\r\n  2\r\nSHX\r\n  3\r\ntxt.shx\r\n"
           "  0\r\nSTYLE\r\n  5\r\n13\r\n  2\r\nGONE\r\n  3\r\ngone.ttf\r\n"
           "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n"
           "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" +
           entities +
           "  0\r\nENDSEC\r\n"
           "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n" +
           objects + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

// A TEXT 10 high at (100, 50) in style BOX on layer L, colour 1.
std::string Text(const std::string& handle, const std::string& string, const std::string& more = "",
                 const std::string& style = "BOX") {
    return "  0\r\nTEXT\r\n  5\r\n" + handle + "\r\n" + more +
           "330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\nL\r\n 62\r\n1\r\n100\r\nAcDbText\r\n"
           " 10\r\n100.0\r\n 20\r\n50.0\r\n 30\r\n0.0\r\n 40\r\n10.0\r\n  1\r\n" +
           string + "\r\n  7\r\n" + style + "\r\n100\r\nAcDbText\r\n";
}

class DrawingConversionTest : public ::testing::Test {
protected:
    DrawingConversionCounts Convert(const std::string& drawing) {
        output_ = test::StringOutput{};
        return ConvertDrawing(drawing, "test.dxf", output_, options_, environment_);
    }
    // The output's pairs of one entity type, as (code, value).
    std::vector<std::vector<std::pair<int, std::string>>> Entities(const std::string& type) const {
        std::vector<std::vector<std::pair<int, std::string>>> found;
        DxfTagReader reader(output_.text);
        DxfTag tag;
        bool in = false;
        while (reader.Next(tag)) {
            if (tag.code == 0) {
                in = tag.value == type;
                if (in) found.emplace_back();
                continue;
            }
            if (in) found.back().emplace_back(tag.code, std::string(tag.value));
        }
        return found;
    }

    BoxFaces faces_;
    int scratchOpened_ = 0;
    DrawingConversionOptions options_;
    DrawingConversionEnvironment environment_{.faces = faces_,
                                              .codePageByName = [this](std::string_view name) -> const CodePage* {
                                                  return name == "ANSI_1252" ? &AsciiCodePage() : nullptr;
                                              },
                                              .systemCodePage = AsciiCodePage(),
                                              .openScratch =
                                                  [this] {
                                                      ++scratchOpened_;
                                                      return std::make_unique<test::MemoryScratch>();
                                                  },
                                              .progress = {}};
    test::StringOutput output_;
};

std::string Value(const std::vector<std::pair<int, std::string>>& pairs, int code) {
    for (const auto& [c, value] : pairs)
        if (c == code) return value;
    return "(none)";
}

TEST_F(DrawingConversionTest, EveryByteButTheTextStaysAndTheHandleSeedRises) {
    const std::string before = Text("20", "AB");
    const std::string drawing = Drawing("  0\r\nLINE\r\n  5\r\n1A\r\n" + before);
    const DrawingConversionCounts counts = Convert(drawing);
    EXPECT_EQ(counts.converted, 1);
    const std::size_t at = drawing.find(before);
    const std::string& out = output_.text;
    // Two squares: two polylines with handles 40 and 41; the seed is 42.
    const auto polylines = Entities("LWPOLYLINE");
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(Value(polylines[0], 5), "40");
    EXPECT_EQ(Value(polylines[1], 5), "41");
    EXPECT_EQ(Value(polylines[0], 330), "1F");
    EXPECT_EQ(Value(polylines[0], 8), "L");
    EXPECT_EQ(Value(polylines[0], 62), "1");
    const std::string seeded =
        drawing.substr(0, drawing.find("$HANDSEED\r\n  5\r\n") + 16) + "42" +
        drawing.substr(drawing.find("$HANDSEED\r\n  5\r\n") + 18, at - drawing.find("$HANDSEED\r\n  5\r\n") - 18);
    EXPECT_EQ(out.substr(0, seeded.size()), seeded);
    const std::string after = drawing.substr(at + before.size());
    EXPECT_EQ(out.substr(out.size() - after.size()), after);
    EXPECT_EQ(out.find("TEXT\r\n"), std::string::npos);
}

TEST_F(DrawingConversionTest, TheLetteringLiesWhereTheTextWasAtItsExactSize) {
    Convert(Drawing(Text("20", "A", " 72\r\n1\r\n 11\r\n200.0\r\n 21\r\n80.0\r\n 31\r\n0.0\r\n")));
    // "A" 10 high (the square's top is the height reference), centred on
    // (200, 80): x from 195 to 205.
    const auto polylines = Entities("LWPOLYLINE");
    ASSERT_EQ(polylines.size(), 1u);
    std::vector<double> xs, ys;
    for (const auto& [code, value] : polylines[0]) {
        if (code == 10) xs.push_back(*DxfRealValue(value));
        if (code == 20) ys.push_back(*DxfRealValue(value));
    }
    EXPECT_DOUBLE_EQ(*std::min_element(xs.begin(), xs.end()), 195.0);
    EXPECT_DOUBLE_EQ(*std::max_element(xs.begin(), xs.end()), 205.0);
    EXPECT_DOUBLE_EQ(*std::min_element(ys.begin(), ys.end()), 80.0);
    EXPECT_DOUBLE_EQ(*std::max_element(ys.begin(), ys.end()), 90.0);
}

TEST_F(DrawingConversionTest, GroupAndExtensionDictionaryHoldTheLettering) {
    const std::string text = Text("20", "AB",
                                  "102\r\n{ACAD_XDICTIONARY\r\n360\r\n25\r\n102\r\n}\r\n"
                                  "102\r\n{ACAD_REACTORS\r\n330\r\n26\r\n102\r\n}\r\n");
    const std::string objects =
        "  0\r\nDICTIONARY\r\n  5\r\n25\r\n330\r\n20\r\n100\r\nAcDbDictionary\r\n"
        "  0\r\nGROUP\r\n  5\r\n26\r\n330\r\nC\r\n100\r\nAcDbGroup\r\n 70\r\n1\r\n340\r\n20\r\n340\r\n1A\r\n";
    Convert(Drawing("  0\r\nLINE\r\n  5\r\n1A\r\n" + text, objects));
    const auto polylines = Entities("LWPOLYLINE");
    ASSERT_EQ(polylines.size(), 2u);
    // Only the first takes over the dictionary; both are the group's.
    EXPECT_NE(std::find(polylines[0].begin(), polylines[0].end(), std::make_pair(360, std::string("25"))),
              polylines[0].end());
    EXPECT_EQ(std::find(polylines[1].begin(), polylines[1].end(), std::make_pair(360, std::string("25"))),
              polylines[1].end());
    for (const auto& polyline : polylines)
        EXPECT_NE(std::find(polyline.begin(), polyline.end(), std::make_pair(330, std::string("26"))), polyline.end());
    EXPECT_EQ(Value(Entities("DICTIONARY")[0], 330), "40");
    const auto group = Entities("GROUP")[0];
    std::vector<std::string> members;
    for (const auto& [code, value] : group)
        if (code == 340) members.push_back(value);
    EXPECT_EQ(members, (std::vector<std::string>{"40", "41", "1A"}));
}

TEST_F(DrawingConversionTest, ATextOtherObjectsPointAtStays) {
    const std::string objects =
        "  0\r\nSORTENTSTABLE\r\n  5\r\n27\r\n100\r\nAcDbSortentsTable\r\n331\r\n21\r\n  5\r\n2A\r\n";
    const std::string kept = Text("21", "B");
    const std::string drawing = Drawing(Text("20", "A") + kept, objects);
    const DrawingConversionCounts counts = Convert(drawing);
    EXPECT_EQ(counts.converted, 1);
    EXPECT_EQ(counts.referenced, 1);
    EXPECT_NE(output_.text.find(kept), std::string::npos);
}

// A pointer inside one converted TEXT to another goes with the TEXT that
// holds it; the drawing around both stays as it was.
TEST_F(DrawingConversionTest, PointersBetweenConvertedTextsGoWithThem) {
    for (const std::string& pointer :
         {std::string("102\r\n{ACAD_REACTORS\r\n330\r\n21\r\n102\r\n}\r\n"), std::string("330\r\n21\r\n")}) {
        SCOPED_TRACE(pointer);
        const std::string before = Drawing("");
        const std::string drawing = Drawing(Text("21", "B") + Text("20", "A", pointer));
        const DrawingConversionCounts counts = Convert(drawing);
        EXPECT_EQ(counts.converted, 2);
        EXPECT_TRUE(Entities("TEXT").empty());
        EXPECT_EQ(Entities("LWPOLYLINE").size(), 2u);
        // What follows the entities is the drawing's own, once.
        const std::string tail = "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n";
        EXPECT_EQ(output_.text.find(tail), output_.text.rfind(tail));
        EXPECT_TRUE(output_.text.ends_with(before.substr(before.find(tail))));
    }
}

struct FateCase {
    std::string name;
    std::string text;  // a whole TEXT entity
    int DrawingConversionCounts::*count;
};

void PrintTo(const FateCase& c, std::ostream* out) { *out << c.name; }

class TextsThatStay : public DrawingConversionTest, public ::testing::WithParamInterface<FateCase> {};

// The run goes on past them, and counts each.
TEST_P(TextsThatStay, AreCountedAndKeptByteForByte) {
    const FateCase& c = GetParam();
    const DrawingConversionCounts counts = Convert(Drawing(c.text + Text("30", "OK")));
    EXPECT_EQ(counts.converted, 1);
    EXPECT_EQ(counts.*c.count, 1);
    EXPECT_NE(output_.text.find(c.text), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Fates, TextsThatStay,
    ::testing::Values(
        FateCase{"NaNHeight", "  0\r\nTEXT\r\n  5\r\n20\r\n 40\r\nnan\r\n  1\r\nA\r\n  7\r\nBOX\r\n",
                 &DrawingConversionCounts::badValues},
        FateCase{"HeightNotANumber", "  0\r\nTEXT\r\n  5\r\n20\r\n 40\r\n1,5\r\n  1\r\nA\r\n  7\r\nBOX\r\n",
                 &DrawingConversionCounts::badValues},
        FateCase{"UnknownAlignment", Text("20", "A", " 72\r\n9\r\n"), &DrawingConversionCounts::badValues},
        FateCase{"Tilted", Text("20", "A", "210\r\n1.0\r\n220\r\n0.0\r\n230\r\n0.0\r\n"),
                 &DrawingConversionCounts::notInXyPlane},
        FateCase{"UnreadableBytes", Text("20", "A\xE9"), &DrawingConversionCounts::unreadable},
        FateCase{"Blanks", Text("20", "   "), &DrawingConversionCounts::blank}),
    [](const ::testing::TestParamInfo<FateCase>& row) { return row.param.name; });

TEST_F(DrawingConversionTest, ControlCodesAreDrawnAndUnderlinesCounted) {
    const DrawingConversionCounts counts = Convert(Drawing(Text("20", "%%uX%%c%%d")));
    ASSERT_EQ(faces_.lettered.size(), 1u);
    // The box face lacks the diameter sign: the letter stands for it.
    EXPECT_EQ(faces_.lettered[0], u"XØ°");
    EXPECT_EQ(counts.underlineOverline, 1);
}

TEST_F(DrawingConversionTest, StylesWhoseFacesAreMissingEndTheRunBeforeAnyByte) {
    const std::string drawing = Drawing(Text("20", "A", "", "GONE") + Text("21", "B", "", "GONE") + Text("22", "C"));
    try {
        Convert(drawing);
        FAIL() << "no error";
    } catch (const MissingStyleFonts& missing) {
        ASSERT_EQ(missing.Styles().size(), 1u);
        EXPECT_EQ(missing.Styles()[0].style, "GONE");
        EXPECT_EQ(missing.Styles()[0].font, "gone.ttf");
        EXPECT_EQ(missing.Styles()[0].texts, 2);
    }
    EXPECT_TRUE(output_.text.empty());
    // A face named for them letters them.
    options_.missingFontFace = "Box";
    EXPECT_EQ(Convert(drawing).converted, 3);
}

// Settings the boxes would refuse end the run before any byte: no points
// between a curve's ends, or more hatch lines than any file should hold.
TEST_F(DrawingConversionTest, SettingsThatGiveNoLetteringEndTheRunBeforeAnyByte) {
    struct Case {
        int subdivisions;
        bool hatch;
        double pitch;
        const char* named;
    };
    for (const Case& c : {Case{0, false, 2.0, "曲線分割数: '0'"}, Case{-3, false, 2.0, "曲線分割数: '-3'"},
                          Case{5, true, 1e-7, "ﾋﾟｯﾁ: ハッチング線が"}}) {
        SCOPED_TRACE(c.named);
        options_.lettering.subdivisions = c.subdivisions;
        options_.lettering.hatch = c.hatch;
        options_.lettering.pitch = c.pitch;
        try {
            Convert(Drawing(Text("20", "AB")));
            ADD_FAILURE() << "no error";
        } catch (const UserError& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        EXPECT_TRUE(output_.text.empty());
    }
}

// An MTEXT 10 high at (100, 50) in style BOX on layer L.
std::string Mtext(const std::string& handle, const std::string& contents) {
    return "  0\r\nMTEXT\r\n  5\r\n" + handle +
           "\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\nL\r\n100\r\nAcDbMText\r\n"
           " 10\r\n100.0\r\n 20\r\n50.0\r\n 30\r\n0.0\r\n 40\r\n10.0\r\n 71\r\n1\r\n  1\r\n" +
           contents + "\r\n  7\r\nBOX\r\n";
}

// Line spacing 73 = 0, as LibreCAD writes it, is "at least" (1); values
// no CAD defines keep the MTEXT.
TEST_F(DrawingConversionTest, AnMtextsLineSpacingStyleZeroIsAtLeast) {
    const auto withStyle = [](const std::string& style) {
        std::string mtext = Mtext("20", "A\\PB");
        return mtext.insert(mtext.find(" 71\r\n"), " 73\r\n" + style + "\r\n");
    };
    const DrawingConversionCounts atLeast = Convert(Drawing(withStyle("1")));
    EXPECT_EQ(atLeast.convertedMtexts, 1);
    const std::string lettering = output_.text;
    EXPECT_EQ(Convert(Drawing(withStyle("0"))).convertedMtexts, 1);
    EXPECT_EQ(output_.text, lettering);
    const DrawingConversionCounts unknown = Convert(Drawing(withStyle("3")));
    EXPECT_EQ(unknown.convertedMtexts, 0);
    EXPECT_EQ(unknown.mtextKept[static_cast<std::size_t>(MtextKeptReason::BadValues)], 1);
}

// A \\f face no installed font provides keeps its MTEXT, counted, and
// asks nothing; --font's face (missingFontFace) letters it.
TEST_F(DrawingConversionTest, AnMtextWhoseFaceIsMissingStaysUnlessAFaceIsGiven) {
    const std::string drawing = Drawing(Mtext("20", "{\\fNoSuchFace|b0;A}B"));
    const DrawingConversionCounts kept = Convert(drawing);
    EXPECT_EQ(kept.convertedMtexts, 0);
    EXPECT_EQ(kept.mtextKept[static_cast<std::size_t>(MtextKeptReason::MissingFace)], 1);
    EXPECT_NE(output_.text.find("{\\fNoSuchFace|b0;A}B"), std::string::npos);
    options_.missingFontFace = "Box";
    const DrawingConversionCounts lettered = Convert(drawing);
    EXPECT_EQ(lettered.convertedMtexts, 1);
    EXPECT_EQ(Entities("LWPOLYLINE").size(), 2u);
    EXPECT_EQ(output_.text.find("NoSuchFace"), std::string::npos);
}

// The hatch lines of one MTEXT count together against the limit of one
// text, as a TEXT's do: two characters of more than half the limit each
// are refused before any byte, where each alone passed.
TEST_F(DrawingConversionTest, AnMtextsHatchLinesCountTogether) {
    options_.lettering.hatch = true;
    options_.lettering.pitch = 10.0 / 4e6;
    const std::int64_t perCharacter = HatchLineCount(CheckedHatchGrid(10.0, options_.lettering.pitch));
    ASSERT_LE(perCharacter, kMaxHatchLinesPerText);
    ASSERT_GT(2 * perCharacter, kMaxHatchLinesPerText);
    for (const std::string& entity : {Text("20", "AB"), Mtext("20", "A\\PB")}) {
        SCOPED_TRACE(entity.substr(0, 12));
        try {
            Convert(Drawing(entity));
            ADD_FAILURE() << "no error";
        } catch (const UserError& error) {
            EXPECT_NE(std::string(error.what()).find("ﾋﾟｯﾁ: ハッチング線が"), std::string::npos) << error.what();
        }
        EXPECT_TRUE(output_.text.empty());
    }
}

TEST_F(DrawingConversionTest, TheShapeFontQuestionIsAskedOnceBeforeAnyByte) {
    const std::string drawing = Drawing(Text("20", "A", "", "SHX") + Text("21", "B", "", "SHX") + Text("22", "C"));
    int asked = 0;
    bool answer = false;
    options_.shapeFontFace = "Box";
    options_.convertShapeFontText = [&] {
        ++asked;
        EXPECT_TRUE(output_.text.empty());
        return answer;
    };
    DrawingConversionCounts counts = Convert(drawing);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(counts.converted, 1);
    EXPECT_EQ(counts.shapeFontKept, 2);
    answer = true;
    counts = Convert(drawing);
    EXPECT_EQ(counts.converted, 3);
}

TEST_F(DrawingConversionTest, DrawingsItCannotEditAreRefusedBeforeAnyByte) {
    for (const std::string& drawing : {Drawing(Text("20", "A"), "", "AC1014"), Drawing(Text("20", "A"), "", "AC1040"),
                                       Drawing(Text("20", "A"), "", "AC1015", "ANSI_9999"),
                                       std::string("AC1032\0\0", 8), std::string("  0\r\nSECTION\r\nbroken\r\n")}) {
        EXPECT_THROW(Convert(drawing), UserError) << drawing.substr(0, 40);
        EXPECT_TRUE(output_.text.empty());
    }
}

TEST_F(DrawingConversionTest, LetteringBeyondTheHeldBytesGoesThroughScratchSpace) {
    environment_.heldLettering = 1000;
    const std::string drawing = Drawing(Text("20", std::string(300, 'A')) + Text("21", "BB"));
    Convert(drawing);
    EXPECT_EQ(scratchOpened_, 1);
    EXPECT_EQ(Entities("LWPOLYLINE").size(), 302u);
    // The same file as when all is held.
    const std::string spilled = output_.text;
    environment_.heldLettering = std::size_t{16} << 20;
    Convert(drawing);
    EXPECT_EQ(output_.text, spilled);
}

// A long TEXT's lettering goes into the store while it is made; a TEXT
// that runs past the writable coordinates part way (a million times wide,
// at its 83rd letter, after megabytes of hatch lines) keeps its TEXT, and
// none of its lettering reaches the file, held in memory or passed over in
// the scratch space.
TEST_F(DrawingConversionTest, ATextThatFailsPartWayLeavesNoneOfItsLettering) {
    options_.lettering.hatch = true;
    options_.lettering.pitch = 5e7;
    const auto huge = [](const std::string& handle, const std::string& string, const std::string& width) {
        return "  0\r\nTEXT\r\n  5\r\n" + handle +
               "\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\nL\r\n100\r\nAcDbText\r\n"
               " 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n 40\r\n10000000000.0\r\n 41\r\n" +
               width + "\r\n  1\r\n" + string + "\r\n  7\r\nBOX\r\n100\r\nAcDbText\r\n";
    };
    const std::string far = huge("20", std::string(200, 'A'), "1000000.0");
    Convert(Drawing(huge("21", "BB", "1.0")));
    const std::size_t linesOfB = Entities("LINE").size();
    ASSERT_GT(linesOfB, 0u);
    for (const std::size_t held : {std::size_t{16} << 20, std::size_t{1000}}) {
        SCOPED_TRACE(held);
        environment_.heldLettering = held;
        const DrawingConversionCounts counts = Convert(Drawing(far + huge("21", "BB", "1.0")));
        EXPECT_EQ(counts.badValues, 1);
        EXPECT_EQ(counts.converted, 1);
        EXPECT_NE(output_.text.find(far), std::string::npos);
        EXPECT_EQ(Entities("LINE").size(), linesOfB);
    }
}

TEST_F(DrawingConversionTest, R12PolylinesGetHandlesOnlyWhereTheDrawingHasThem) {
    const std::string r12 =
        "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n%s  0\r\nENDSEC\r\n"
        "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nSTYLE\r\n"
        "  0\r\nSTYLE\r\n  2\r\nBOX\r\n  3\r\nbox.ttf\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n"
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nTEXT\r\n  8\r\nL\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 40\r\n1.0\r\n"
        "  1\r\nA\r\n  7\r\nBOX\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    for (const bool handles : {false, true}) {
        std::string drawing = r12;
        drawing.replace(drawing.find("%s"), 2,
                        handles ? "  9\r\n$HANDLING\r\n 70\r\n1\r\n  9\r\n$HANDSEED\r\n  5\r\nA0\r\n" : "");
        Convert(drawing);
        const auto polylines = Entities("POLYLINE");
        ASSERT_EQ(polylines.size(), 1u);
        EXPECT_EQ(Value(polylines[0], 5), handles ? "A0" : "(none)");
        EXPECT_EQ(Value(Entities("SEQEND")[0], 5), handles ? "A5" : "(none)");
        EXPECT_EQ(Entities("VERTEX").size(), 4u);
        EXPECT_EQ(output_.text.find("$HANDSEED\r\n  5\r\nA6\r\n") != std::string::npos, handles);
    }
}

// A block reference with attributes follow (66 1) owned by 1F, an ATTRIB
// of it in style BOX at (100, 50), 10 high, on layer AL; its SEQEND.
std::string Insert(const std::string& handle) {
    return "  0\r\nINSERT\r\n  5\r\n" + handle +
           "\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n100\r\nAcDbBlockReference\r\n 66\r\n1\r\n"
           "  2\r\nTAG\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n";
}
std::string Attrib(const std::string& handle, const std::string& insert, const std::string& value, int flags = 0,
                   const std::string& more = "") {
    return "  0\r\nATTRIB\r\n  5\r\n" + handle + "\r\n330\r\n" + insert +
           "\r\n100\r\nAcDbEntity\r\n  8\r\nAL\r\n100\r\nAcDbText\r\n 10\r\n100.0\r\n 20\r\n50.0\r\n 30\r\n0.0\r\n"
           " 40\r\n10.0\r\n  1\r\n" +
           value + "\r\n  7\r\nBOX\r\n100\r\nAcDbAttribute\r\n  2\r\nT\r\n 70\r\n" + std::to_string(flags) +
           "\r\n 73\r\n0\r\n" + more;
}
std::string Seqend(const std::string& handle, const std::string& insert) {
    return "  0\r\nSEQEND\r\n  5\r\n" + handle + "\r\n330\r\n" + insert + "\r\n100\r\nAcDbEntity\r\n  8\r\n0\r\n";
}

// The records of the output's ENTITIES section: type and handle.
std::vector<std::string> EntityRecords(const std::string& text) {
    std::vector<std::string> records;
    DxfTagReader reader(text);
    DxfTag tag;
    bool inEntities = false;
    std::string previous;
    while (reader.Next(tag)) {
        if (tag.code == 2 && previous == "SECTION") inEntities = tag.value == "ENTITIES";
        if (tag.code == 0) {
            previous = std::string(tag.value);
            if (tag.value == "ENDSEC") inEntities = false;
            if (inEntities) records.push_back(previous);
        } else if (tag.code == 5 && inEntities && !records.empty() && records.back().find(' ') == std::string::npos) {
            records.back() += " " + std::string(tag.value);
        } else if (tag.code == 330 && inEntities && !records.empty() && records.back().find('@') == std::string::npos) {
            records.back() += "@" + std::string(tag.value);
        }
    }
    return records;
}

// An ATTRIB leaves its chain; its lettering follows the SEQEND, owned as
// the INSERT is; a chain left without attributes loses its 66 and SEQEND.
TEST_F(DrawingConversionTest, AttributesLeaveTheirChainForLetteringAfterIt) {
    const std::string drawing = Drawing(Insert("30") + Attrib("31", "30", "A") + Seqend("32", "30") + Text("20", "B"));
    const DrawingConversionCounts counts = Convert(drawing);
    EXPECT_EQ(counts.converted, 1);
    EXPECT_EQ(counts.convertedAttributes, 1);
    EXPECT_EQ(counts.attributes, 0);
    EXPECT_EQ(EntityRecords(output_.text),
              (std::vector<std::string>{"INSERT 30@1F", "LWPOLYLINE 40@1F", "LWPOLYLINE 41@1F"}));
    EXPECT_EQ(output_.text.find(" 66\r\n"), std::string::npos);
    ASSERT_EQ(Entities("LWPOLYLINE").size(), 2u);
    EXPECT_EQ(Value(Entities("LWPOLYLINE")[0], 8), "AL");
    EXPECT_NE(DrawingConversionSummary(counts).find("ATTRIB 1 件を変換"), std::string::npos);
}

// What stays in the chain keeps it: an invisible attribute (counted), an
// attribute holding an MTEXT of its own, a chain without its SEQEND.
TEST_F(DrawingConversionTest, AttributesThatStayKeepTheirChain) {
    const std::string embedded = "101\r\nEmbedded Object\r\n 10\r\n100.0\r\n  1\r\nm\r\n";
    const std::string drawing = Drawing(Insert("30") + Attrib("31", "30", "A") + Attrib("32", "30", "H", 1) +
                                        Attrib("33", "30", "M", 0, embedded) + Seqend("34", "30") + Insert("35") +
                                        Attrib("36", "35", "C") + Text("20", "B"));
    const DrawingConversionCounts counts = Convert(drawing);
    EXPECT_EQ(counts.convertedAttributes, 1);
    EXPECT_EQ(counts.invisibleAttributes, 1);
    EXPECT_EQ(counts.attributes, 2);  // the MTEXT one, the one of a chain cut short
    EXPECT_EQ(EntityRecords(output_.text),
              (std::vector<std::string>{"INSERT 30@1F", "ATTRIB 32@30", "ATTRIB 33@30", "SEQEND 34@30",
                                        "LWPOLYLINE 40@1F", "INSERT 35@1F", "ATTRIB 36@35", "LWPOLYLINE 41@1F"}));
    EXPECT_NE(DrawingConversionSummary(counts).find("ATTRIB 2 件はそのまま, 非表示の ATTRIB 1 件はそのまま"),
              std::string::npos)
        << DrawingConversionSummary(counts);
}

// Where a face stands in for a style's shape font, the TEXT is lettered in
// it without the question: the style's big font decides where it names
// one; the file name counts in any case and without its extension.
struct ShapeFontCase {
    std::string name;
    std::string font;     // the style's 3
    std::string bigFont;  // its 4
    std::string standIn;  // the name the faces know
    bool fontChosen;      // --font given
    bool asked;
    std::string summary;  // part of the closing line
};

void PrintTo(const ShapeFontCase& c, std::ostream* out) { *out << c.name; }

class ShapeFontStyles : public DrawingConversionTest, public ::testing::WithParamInterface<ShapeFontCase> {};

TEST_P(ShapeFontStyles, AreLetteredInTheirStandInWithoutTheQuestion) {
    const ShapeFontCase& c = GetParam();
    std::string drawing = Drawing(Text("20", "A", "", "MAPPED"));
    const std::string style = "  0\r\nSTYLE\r\n  5\r\n14\r\n  2\r\nMAPPED\r\n  3\r\n" + c.font + "\r\n" +
                              (c.bigFont.empty() ? "" : "  4\r\n" + c.bigFont + "\r\n");
    drawing.insert(drawing.find("  0\r\nENDTAB"), style);
    faces_.standIns = {"txt.shx", "extfont2.shx"};
    int asked = 0;
    options_.shapeFontFace = "Box";
    options_.shapeFontFaceChosen = c.fontChosen;
    options_.convertShapeFontText = [&] {
        ++asked;
        return true;
    };
    const DrawingConversionCounts counts = Convert(drawing);
    EXPECT_EQ(asked, c.asked ? 1 : 0);
    EXPECT_EQ(counts.converted, 1);
    EXPECT_EQ(std::count(faces_.asked.begin(), faces_.asked.end(), c.standIn), 1) << c.standIn;
    ASSERT_EQ(faces_.letteredIn.size(), 1u);
    EXPECT_EQ(faces_.letteredIn[0], c.fontChosen || c.asked ? &faces_.glyphs : &faces_.standIn);
    EXPECT_NE(DrawingConversionSummary(counts).find(c.summary), std::string::npos) << DrawingConversionSummary(counts);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, ShapeFontStyles,
    ::testing::Values(
        ShapeFontCase{"Mapped", "txt.shx", "", "txt.shx", false, false, "SHX フォントは txt.shx → Stand-in で変換"},
        ShapeFontCase{"WithoutExtensionInCapitals", "TXT", "", "txt.shx", false, false, "txt.shx → Stand-in"},
        ShapeFontCase{"InAFolder", "C:\\CAD\\Fonts\\txt.shx", "", "txt.shx", false, false, "txt.shx → Stand-in"},
        ShapeFontCase{"BigFontDecides", "romans.shx", "EXTFONT2.SHX", "extfont2.shx", false, false,
                      "extfont2.shx → Stand-in"},
        ShapeFontCase{"UnmappedIsAsked", "custom.shx", "", "custom.shx", false, true, "custom.shx → Box"},
        ShapeFontCase{"UnmappedBigFontIsAsked", "txt.shx", "custom.shx", "custom.shx", false, true, "custom.shx → Box"},
        ShapeFontCase{"ChosenFaceWins", "txt.shx", "", "txt.shx", true, false, "txt.shx → Box"}),
    [](const ::testing::TestParamInfo<ShapeFontCase>& row) { return row.param.name; });

}  // namespace
}  // namespace rimtext
