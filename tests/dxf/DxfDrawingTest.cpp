// Reading a drawing's pairs with their bytes, and its structure: what the
// lossless editor relies on.

#include "dxf/DxfDrawing.h"

#include <gtest/gtest.h>

#include <limits>

#include <ostream>
#include <string>
#include <vector>

#include "dxf/DxfDocument.h"
#include "dxf/DxfEntityWriter.h"
#include "dxf/DxfStrings.h"
#include "dxf/DxfTags.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

std::vector<DxfTag> AllTags(std::string_view text) {
    DxfTagReader reader(text);
    std::vector<DxfTag> tags;
    DxfTag tag;
    while (reader.Next(tag)) tags.push_back(tag);
    return tags;
}

struct TagCase {
    std::string name;
    std::string text;
    std::vector<std::pair<int, std::string>> pairs;
};

void PrintTo(const TagCase& c, std::ostream* out) { *out << c.name; }

class DxfTags : public ::testing::TestWithParam<TagCase> {};

// Every writer's way of putting its pairs: the pairs come out the same and
// cover the text without a gap.
TEST_P(DxfTags, PairsCoverTheTextWithoutAGap) {
    const TagCase& c = GetParam();
    const std::vector<DxfTag> tags = AllTags(c.text);
    ASSERT_EQ(tags.size(), c.pairs.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].code, c.pairs[i].first) << i;
        EXPECT_EQ(tags[i].value, c.pairs[i].second) << i;
        if (i > 0) {
            EXPECT_EQ(tags[i].begin, tags[i - 1].end) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, DxfTags,
                         ::testing::Values(TagCase{"AutoCadCrLf",
                                                   "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nEOF\r\n",
                                                   {{0, "SECTION"}, {2, "HEADER"}, {0, "EOF"}}},
                                           TagCase{"LibreCadLf",
                                                   "999\ndxfrw 0.5.11\n0\nSECTION\n2\nENTITIES\n",
                                                   {{999, "dxfrw 0.5.11"}, {0, "SECTION"}, {2, "ENTITIES"}}},
                                           TagCase{"EmptyValueKept", "  8\r\n\r\n  0\r\nEOF", {{8, ""}, {0, "EOF"}}},
                                           TagCase{"BlanksAfterEof", "  0\nEOF\n\n  \n", {{0, "EOF"}}},
                                           TagCase{"ByteOrderMark", "\xEF\xBB\xBF  0\nEOF\n", {{0, "EOF"}}},
                                           TagCase{"ValueBlanksKept", " 1\n  two words \n", {{1, "  two words "}}}),
                         [](const ::testing::TestParamInfo<TagCase>& row) { return row.param.name; });

TEST(DxfTagReader, BrokenPairsNameTheirLine) {
    for (const std::string text : {"  0\nSECTION\nnot a code\nx\n", "  0\nSECTION\n  2"}) {
        DxfTagReader reader(text);
        DxfTag tag;
        try {
            while (reader.Next(tag)) {
            }
            ADD_FAILURE() << "no error for " << text;
        } catch (const DxfFormatError& error) {
            EXPECT_NE(std::string(error.what()).find("3 行目"), std::string::npos) << error.what();
        }
    }
}

TEST(DxfTagReader, BinaryDxfAndDwgAreRefused) {
    EXPECT_THROW(CheckAsciiDxf(std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), "a.dxf"), DxfFormatError);
    EXPECT_THROW(CheckAsciiDxf("AC1032\0\0\0\0\0", "a.dwg"), DxfFormatError);
    EXPECT_NO_THROW(CheckAsciiDxf("  0\nSECTION\n", "a.dxf"));
}

TEST(DxfHandles, ReadAndWrittenInCapitals) {
    EXPECT_EQ(DxfHandleValue("1a2F"), 0x1A2Fu);
    EXPECT_EQ(DxfHandleValue(" 20000 "), 0x20000u);
    EXPECT_FALSE(DxfHandleValue("G1"));
    EXPECT_FALSE(DxfHandleValue("12345678901234567"));
    EXPECT_EQ(DxfHandleText(0x1a2f), "1A2F");
}

// An R2000 drawing with what the editor must find: the header's release,
// code page and handle seed, a style with its family in XDATA, two TEXT (one
// in a group, with an extension dictionary), an MTEXT, a TEXT and an MTEXT
// in a block.
const std::string kDrawing =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n"
    "  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n"
    "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_932\r\n"
    "  9\r\n$HANDSEED\r\n  5\r\n30\r\n"
    "  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nTABLES\r\n"
    "  0\r\nTABLE\r\n  2\r\nSTYLE\r\n  5\r\n3\r\n"
    "  0\r\nSTYLE\r\n  5\r\n11\r\n100\r\nAcDbSymbolTableRecord\r\n100\r\nAcDbTextStyleTableRecord\r\n"
    "  2\r\nGothic\r\n 70\r\n0\r\n  3\r\nmsgothic.ttc\r\n  4\r\n\r\n"
    "1001\r\nACAD\r\n1000\r\nMS Gothic\r\n1071\r\n50331648\r\n"
    "  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n"
    "  0\r\nBLOCK\r\n  2\r\nB\r\n  0\r\nTEXT\r\n  5\r\n12\r\n  1\r\nin\r\n"
    "  0\r\nMTEXT\r\n  5\r\n13\r\n  1\r\nm\r\n  0\r\nENDBLK\r\n"
    "  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
    "  0\r\nTEXT\r\n  5\r\n20\r\n102\r\n{ACAD_XDICTIONARY\r\n360\r\n25\r\n102\r\n}\r\n"
    "102\r\n{ACAD_REACTORS\r\n330\r\n26\r\n102\r\n}\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\nA\r\n"
    "100\r\nAcDbText\r\n  1\r\none\r\n"
    "  0\r\nMTEXT\r\n  5\r\n21\r\n  1\r\nm\r\n"
    "  0\r\nTEXT\r\n  5\r\n22\r\n330\r\n1F\r\n  1\r\ntwo\r\n"
    "  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n"
    "  0\r\nDICTIONARY\r\n  5\r\n25\r\n330\r\n20\r\n100\r\nAcDbDictionary\r\n"
    "  0\r\nGROUP\r\n  5\r\n26\r\n330\r\nC\r\n100\r\nAcDbGroup\r\n340\r\n20\r\n"
    "  0\r\nSORTENTSTABLE\r\n  5\r\n27\r\n100\r\nAcDbSortentsTable\r\n331\r\n22\r\n  5\r\n2A\r\n"
    "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

TEST(ReadDxfDrawing, FindsWhatTheEditorNeeds) {
    const DxfDrawing drawing = ReadDxfDrawing(kDrawing);
    EXPECT_EQ(drawing.acadVersion, "AC1015");
    EXPECT_EQ(drawing.codePage, "ANSI_932");
    ASSERT_TRUE(drawing.handSeed);
    EXPECT_EQ(drawing.handSeed->value, "30");
    EXPECT_TRUE(drawing.handling);
    EXPECT_EQ(drawing.largestHandle, 0x2Au);
    EXPECT_EQ(drawing.lineEnd, "\r\n");
    EXPECT_TRUE(drawing.paddedCodes);

    ASSERT_EQ(drawing.styles.size(), 1u);
    EXPECT_EQ(drawing.styles[0].name, "Gothic");
    EXPECT_EQ(drawing.styles[0].fontFile, "msgothic.ttc");
    EXPECT_EQ(drawing.styles[0].family, "MS Gothic");
    EXPECT_EQ(drawing.styles[0].familyFlags, kDxfStyleBold | kDxfStyleItalic);

    // The block's TEXT first, as the file has it.
    ASSERT_EQ(drawing.texts.size(), 3u);
    EXPECT_EQ(drawing.texts[0].handle, 0x12u);
    EXPECT_TRUE(drawing.texts[0].inBlock);
    EXPECT_EQ(std::string_view(kDrawing).substr(drawing.texts[0].end, 12), "  0\r\nMTEXT\r\n");
    EXPECT_EQ(drawing.texts[1].handle, 0x20u);
    EXPECT_FALSE(drawing.texts[1].inBlock);
    EXPECT_EQ(std::string_view(kDrawing).substr(drawing.texts[1].begin, 11), "  0\r\nTEXT\r\n");
    EXPECT_EQ(std::string_view(kDrawing).substr(drawing.texts[1].end, 12), "  0\r\nMTEXT\r\n");
    EXPECT_EQ(drawing.mtexts, 1);
    EXPECT_EQ(drawing.textsInBlocks, 1);  // the block's MTEXT

    ASSERT_EQ(drawing.references.size(), 3u);
    EXPECT_EQ(drawing.references[0].kind, DxfReferenceKind::Owner);  // the dictionary's owner
    EXPECT_EQ(drawing.references[0].text, 1u);
    EXPECT_EQ(drawing.references[1].kind, DxfReferenceKind::GroupMember);
    EXPECT_EQ(drawing.references[2].kind, DxfReferenceKind::Other);  // draw order
    EXPECT_EQ(drawing.references[2].text, 2u);
    EXPECT_EQ(std::string_view(kDrawing).substr(drawing.references[1].valueBegin, 2), "20");
}

TEST(ReadDxfDrawing, R12WithoutHandlingGetsNoHandles) {
    const DxfDrawing drawing = ReadDxfDrawing(
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
        "0\nTEXT\n8\n0\n1\nx\n0\nENDSEC\n0\nEOF\n");
    EXPECT_FALSE(drawing.handling);
    EXPECT_FALSE(drawing.paddedCodes);
    EXPECT_EQ(drawing.lineEnd, "\n");
    ASSERT_EQ(drawing.texts.size(), 1u);
    EXPECT_FALSE(drawing.texts[0].handle);
}

// What does not end as DXF ends is refused: a drawing cut short would lose
// everything after the cut.
struct CutCase {
    std::string name;
    std::string text;
    std::string saying;
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutDrawings : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutDrawings, AreRefused) {
    try {
        ReadDxfDrawing(GetParam().text);
        ADD_FAILURE() << "read as a drawing";
    } catch (const DxfFormatError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().saying), std::string::npos) << error.what();
    }
}

const std::string kSection = "  0\nSECTION\n  2\nENTITIES\n  0\nTEXT\n  8\n0\n  1\nx\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CutDrawings,
    ::testing::Values(
        CutCase{"Empty", "", "空"}, CutCase{"Blanks", "\n  \n", "空"}, CutCase{"OnlyEof", "  0\nEOF\n", "SECTION"},
        CutCase{"InsideATextEntity", kSection, "EOF"}, CutCase{"WithoutEof", kSection + "  0\nENDSEC\n", "EOF"},
        CutCase{"EofInsideASection", kSection + "  0\nEOF\n", "EOF"},
        CutCase{"EofAfterSectionWithoutName", kSection + "  0\nENDSEC\n  0\nSECTION\n  0\nEOF\n", "EOF"},
        // A section named only by a later pair (an entity's
        // 2): its name would go with what a conversion
        // replaces, and the converted file would not read.
        CutCase{"SectionNamedByALaterPair",
                kSection + "  0\nENDSEC\n  0\nSECTION\n  4\nENTITIES\n  0\nTEXT\n  2\nB\n  0\nENDSEC\n  0\nEOF\n",
                "SECTION の次に名前 (グループ 2) がありません (15 行目)"}),
    [](const ::testing::TestParamInfo<CutCase>& row) { return row.param.name; });

TEST(ReadDxfDrawing, WhatFollowsEofIsNoMatter) {
    EXPECT_NO_THROW(ReadDxfDrawing(kSection + "  0\nENDSEC\n  0\nEOF\n\n"));
    EXPECT_NO_THROW(ReadDxfDrawing(kSection + "  0\nENDSEC\n  0\nEOF\ngarbage"));
}

// Dimensions and leaders keep their text; a dimension's own block (*D) is
// its text, not block text of the user's: its TEXT stays, a block's own is
// converted.
TEST(ReadDxfDrawing, CountsDimensionsAndLeaders) {
    const DxfDrawing drawing = ReadDxfDrawing(
        "  0\nSECTION\n  2\nBLOCKS\n"
        "  0\nBLOCK\n  2\n*D1\n  0\nMTEXT\n  1\n50\n  0\nTEXT\n  1\n50\n  0\nENDBLK\n"
        "  0\nBLOCK\n  2\nB\n  0\nTEXT\n  1\nin\n  0\nDIMENSION\n  2\n*D1\n  0\nENDBLK\n"
        "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
        "  0\nDIMENSION\n  2\n*D1\n  0\nLEADER\n  5\n2F\n340\n30\n  0\nLEADER\n340\n99\n"
        "  0\nMULTILEADER\n340\n31\n304\nnote\n  0\nMULTILEADER\n340\n31\n"
        "  0\nMTEXT\n  5\n30\n  1\nthe leader's\n  0\nMTEXT\n  5\n31\n  1\nm\n"
        "  0\nENDSEC\n  0\nEOF\n");
    EXPECT_EQ(drawing.dimensions, 2);
    EXPECT_EQ(drawing.leaders, 2);  // a LEADER with its MTEXT, a MULTILEADER with text
    EXPECT_EQ(drawing.textsInBlocks, 0);
    EXPECT_EQ(drawing.mtexts, 1);
    ASSERT_EQ(drawing.texts.size(), 1u);
    EXPECT_TRUE(drawing.texts[0].inBlock);
}

// A block reference's attributes are the TEXT of its chain, up to its
// SEQEND; an ATTRIB outside a chain is only counted.
TEST(ReadDxfDrawing, FindsTheAttributeChainsOfBlockReferences) {
    const std::string text =
        "  0\nSECTION\n  2\nENTITIES\n"
        "  0\nINSERT\n  5\n30\n102\n{ACAD_REACTORS\n330\n99\n102\n}\n330\n1F\n100\nAcDbEntity\n 67\n1\n"
        "410\nLayout1\n100\nAcDbBlockReference\n 66\n1\n  2\nTAG\n1001\nAPP\n1070\n67\n"
        "  0\nATTRIB\n  5\n31\n330\n30\n  1\na\n"
        "  0\nSEQEND\n  5\n32\n330\n30\n"
        "  0\nATTRIB\n  5\n33\n  1\nalone\n"
        "  0\nINSERT\n  5\n34\n 66\n1\n  0\nATTRIB\n  5\n35\n  1\ncut\n"
        "  0\nENDSEC\n  0\nEOF\n";
    const DxfDrawing drawing = ReadDxfDrawing(text);
    EXPECT_EQ(drawing.attributes, 3);
    ASSERT_EQ(drawing.inserts.size(), 2u);
    const DxfInsertChain& chain = drawing.inserts[0];
    EXPECT_EQ(text.substr(chain.followsBegin, chain.followsEnd - chain.followsBegin), " 66\n1\n");
    EXPECT_EQ(chain.owner, "330\n1F\n");
    EXPECT_EQ(chain.layout, " 67\n1\n410\nLayout1\n");
    ASSERT_TRUE(chain.seqendBegin);
    EXPECT_EQ(text.substr(*chain.seqendBegin, chain.seqendEnd - *chain.seqendBegin), "  0\nSEQEND\n  5\n32\n330\n30\n");
    EXPECT_FALSE(drawing.inserts[1].seqendBegin);  // cut short
    ASSERT_EQ(drawing.texts.size(), 2u);
    EXPECT_EQ(drawing.texts[0].handle, 0x31u);
    EXPECT_EQ(drawing.texts[0].insert, 0u);
    EXPECT_EQ(drawing.texts[1].handle, 0x35u);
    EXPECT_EQ(drawing.texts[1].insert, 1u);
}

TEST(DxfEntityWriter, R2000EntitiesCarryTheReplacedEntitysPairs) {
    DxfCarriedPairs carried;
    carried.reactors = "102\r\n{ACAD_REACTORS\r\n330\r\n26\r\n102\r\n}\r\n";
    carried.owner = "330\r\n1F\r\n";
    carried.common = "  8\r\nA\r\n 62\r\n1\r\n";
    carried.firstOnly = "102\r\n{ACAD_XDICTIONARY\r\n360\r\n25\r\n102\r\n}\r\n";
    std::string out;
    std::uint64_t next = 0x30;
    DxfEntityWriter writer(out, DxfPairStyle{"\r\n", true}, true, carried, &next);
    const LetteringSink::Point square[] = {{0.0, 0.0}, {1.5, 0.0}, {1.5, 1.5}};
    writer.Polyline(square);
    writer.Line(0.0, 0.5, 1.5, 0.5);
    EXPECT_EQ(out, "  0\r\nLWPOLYLINE\r\n  5\r\n30\r\n" + carried.firstOnly + carried.reactors + carried.owner +
                       "100\r\nAcDbEntity\r\n" + carried.common +
                       "100\r\nAcDbPolyline\r\n 90\r\n3\r\n 70\r\n1\r\n"
                       " 10\r\n0.000000\r\n 20\r\n0.000000\r\n 10\r\n1.500000\r\n 20\r\n0.000000\r\n"
                       " 10\r\n1.500000\r\n 20\r\n1.500000\r\n"
                       "  0\r\nLINE\r\n  5\r\n31\r\n" +
                       carried.reactors + carried.owner + "100\r\nAcDbEntity\r\n" + carried.common +
                       "100\r\nAcDbLine\r\n 10\r\n0.000000\r\n 20\r\n0.500000\r\n 30\r\n0.0\r\n"
                       " 11\r\n1.500000\r\n 21\r\n0.500000\r\n 31\r\n0.0\r\n");
    EXPECT_EQ(writer.Entities(), 2u);
    EXPECT_EQ(writer.FirstHandle(), 0x30u);
    EXPECT_EQ(next, 0x32u);
}

TEST(DxfEntityWriter, R12PolylinesWithHandlesOnEveryRecord) {
    DxfCarriedPairs carried;
    carried.common = "8\nA\n";
    std::string out;
    std::uint64_t next = 0xA;
    DxfEntityWriter writer(out, DxfPairStyle{"\n", false}, false, carried, &next, DxfCoordinates::Exact);
    const LetteringSink::Point two[] = {{0.25, -1e-7}, {3.0, 2.0}};
    writer.Polyline(two);
    EXPECT_EQ(out,
              "0\nPOLYLINE\n5\nA\n8\nA\n66\n1\n10\n0.0\n20\n0.0\n30\n0.0\n70\n1\n"
              "0\nVERTEX\n5\nB\n8\nA\n10\n0.25\n20\n-0.0000001\n30\n0.0\n"
              "0\nVERTEX\n5\nC\n8\nA\n10\n3.0\n20\n2.0\n30\n0.0\n"
              "0\nSEQEND\n5\nD\n8\nA\n");
    EXPECT_EQ(writer.Entities(), 1u);
}

// The replaced entity's elevation and thickness on every new entity, its
// extended data on the first only.
TEST(DxfEntityWriter, ElevationThicknessAndExtendedDataAreCarried) {
    DxfCarriedPairs carried;
    carried.elevation = 12.5;
    carried.thickness = -3.0;
    carried.xdata = "1001\nAPP\n1000\nkept\n";
    const LetteringSink::Point two[] = {{0.25, 1.0}, {3.0, 2.0}};
    std::string r2000;
    DxfEntityWriter modern(r2000, DxfPairStyle{"\n", true}, true, carried, nullptr, DxfCoordinates::Exact);
    modern.Polyline(two);
    modern.Line(0.0, 0.5, 1.5, 0.5);
    EXPECT_EQ(r2000,
              "  0\nLWPOLYLINE\n100\nAcDbEntity\n100\nAcDbPolyline\n 90\n2\n 70\n1\n 38\n12.5\n 39\n-3.0\n"
              " 10\n0.25\n 20\n1.0\n 10\n3.0\n 20\n2.0\n1001\nAPP\n1000\nkept\n"
              "  0\nLINE\n100\nAcDbEntity\n100\nAcDbLine\n 39\n-3.0\n 10\n0.0\n 20\n0.5\n 30\n12.5\n"
              " 11\n1.5\n 21\n0.5\n 31\n12.5\n");
    std::string r12;
    DxfEntityWriter old(r12, DxfPairStyle{"\n", false}, false, carried, nullptr, DxfCoordinates::Exact);
    old.Polyline(two);
    EXPECT_EQ(r12,
              "0\nPOLYLINE\n66\n1\n10\n0.0\n20\n0.0\n30\n12.5\n39\n-3.0\n70\n1\n1001\nAPP\n1000\nkept\n"
              "0\nVERTEX\n10\n0.25\n20\n1.0\n30\n12.5\n"
              "0\nVERTEX\n10\n3.0\n20\n2.0\n30\n12.5\n"
              "0\nSEQEND\n");
}

TEST(DxfEntityWriter, CoordinatesThatAreNotNumbersAreRefused) {
    DxfCarriedPairs carried;
    std::string out;
    DxfEntityWriter writer(out, DxfPairStyle{}, true, carried, nullptr);
    EXPECT_THROW(writer.Line(0.0, 0.0, std::numeric_limits<double>::infinity(), 0.0), CoordinateOutOfRange);
}

// A code page of the tests' own: bytes 0x80 and above are invalid, except
// the pair 0x83 0x5C (a double-byte character whose second byte is the
// backslash, as in CP932's "ソ").
class TwoByteCodePage final : public CodePage {
public:
    std::optional<std::string> Encode(std::u16string_view, char32_t*) const override { return std::nullopt; }
    std::optional<std::u16string> Decode(std::string_view bytes) const override {
        std::u16string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x83 && i + 1 < bytes.size() && bytes[i + 1] == '\\') {
                text.push_back(u'ソ');
                ++i;
            } else if (byte == 0x88 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0xA4) {
                text.push_back(u'一');
                ++i;
            } else if (byte < 0x80) {
                text.push_back(static_cast<char16_t>(byte));
            } else {
                return std::nullopt;
            }
        }
        return text;
    }
    std::string Name() const override { return "TEST"; }
};

struct StringCase {
    std::string name;
    bool utf8;
    std::string bytes;
    std::optional<std::u16string> text;
};

void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

class DxfStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(DxfStrings, ReadAsTheCadMeantThem) {
    const StringCase& c = GetParam();
    static const TwoByteCodePage codePage;
    const DxfStringDecoder decoder =
        c.utf8 ? DxfStringDecoder() : DxfStringDecoder(codePage, [](std::string_view name) -> const CodePage* {
            return name == "ANSI_932" ? &codePage : nullptr;
        });
    EXPECT_EQ(decoder.Decode(c.bytes), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, DxfStrings,
    ::testing::Values(StringCase{"Plain", false, "abc", u"abc"},
                      StringCase{"UnicodeEscape", false, "\\U+888B\\U+6587", u"袋文"},
                      StringCase{"UnicodeEscapeInUtf8Release", true, "A\\U+00B0", u"A°"},
                      // A line feed by escape stays a character of the string.
                      StringCase{"EscapedLineFeedStaysInTheString", false, "a\\U+000A0\\U+000ACIRCLE", u"a\n0\nCIRCLE"},
                      StringCase{"MultibyteEscape", false, "\\M+188A4", u"一"},
                      StringCase{"UnknownMultibyteCodePage", false, "\\M+988A4", u"\\M+988A4"},
                      StringCase{"TrailByteBackslashIsNoEscape", false, "\x83\\U+0041", u"ソU+0041"},
                      StringCase{"ShortEscapeStays", false, "\\U+12", u"\\U+12"},
                      StringCase{"Utf8", true, "袋文字", u"袋文字"},
                      StringCase{"InvalidUtf8", true, "\xff", std::nullopt},
                      StringCase{"InvalidCodePageBytes", false, "\x99", std::nullopt}),
    [](const ::testing::TestParamInfo<StringCase>& row) { return row.param.name; });

class DxfMtextStrings : public ::testing::TestWithParam<StringCase> {};

// An MTEXT's contents keep its own codes for the MTEXT's reading: what an
// escape names is a character, and \\ is the backslash itself.
TEST_P(DxfMtextStrings, KeepTheirCodesForTheMtextReading) {
    const StringCase& c = GetParam();
    static const TwoByteCodePage codePage;
    const DxfStringDecoder decoder =
        c.utf8 ? DxfStringDecoder() : DxfStringDecoder(codePage, [](std::string_view name) -> const CodePage* {
            return name == "ANSI_932" ? &codePage : nullptr;
        });
    EXPECT_EQ(decoder.DecodeMtext(c.bytes), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, DxfMtextStrings,
    ::testing::Values(StringCase{"UnicodeEscape", false, "\\U+888B\\P\\U+6587", u"袋\\P文"},
                      StringCase{"EscapedBackslashBeforeUnicodeIsText", false, "\\\\U+0041x", u"\\\\U+0041x"},
                      StringCase{"EscapedBackslashBeforeUnicodeIsTextInUtf8", true, "\\\\U+0041", u"\\\\U+0041"},
                      StringCase{"EscapedBackslashBeforeMultibyteIsText", false, "\\\\M+188A4", u"\\\\M+188A4"},
                      StringCase{"BackslashByEscapeStaysACharacter", false, "\\U+005CA", u"\\\\A"},
                      StringCase{"BraceByEscapeStaysACharacter", true, "\\U+007Bx\\U+007D", u"\\{x\\}"},
                      StringCase{"UnicodeAfterAnEscapedBackslash", false, "\\\\\\U+0041", u"\\\\A"}),
    [](const ::testing::TestParamInfo<StringCase>& row) { return row.param.name; });

}  // namespace
}  // namespace rimtext
