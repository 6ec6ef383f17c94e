// Outlines and widths of the FreeType glyph source: the native byte layout,
// the segment rules on hand-made fonts, the 200-unit cell, synthesised bold
// and italic, and cubic outlines as quadratic pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sstream>

#include "base/UserError.h"
#include "lettering/Lettering.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"
#include "tests/platform/FixtureFonts.h"
#include "tests/platform/NativeOutline.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::FxContour;
using test::FxPoint;
using test::FxRecord;
using test::ParsedOutline;

ResolvedFont FixtureFont(const char* fileName) {
    ResolvedFont font;
    font.file = test::FixtureFontDir() / fileName;
    return font;
}

ParsedOutline Parse(GlyphSource& glyphs, char32_t c) {
    ParsedOutline outline = test::ParseNativeOutline(glyphs.GetGlyphOutline(c));
    EXPECT_EQ(outline.error, "") << "character U+" << std::hex << static_cast<unsigned>(c);
    return outline;
}

// Test names: "U004C" for a character.
std::string CharName(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(c));
    return name;
}

std::string Describe(const ParsedOutline& outline) {
    std::ostringstream out;
    for (const FxContour& contour : outline.contours) {
        out << "start(" << contour.start.x << "," << contour.start.y << ")";
        for (const FxRecord& record : contour.records) {
            out << (record.type == 1 ? " L[" : " Q[");
            for (const FxPoint& p : record.points) out << "(" << p.x << "," << p.y << ")";
            out << "]";
        }
        out << "\n";
    }
    return out.str();
}

// ---------------------------------------------------------------------------
// Segment rules, point by point, on the quadratic fixture font (a font unit
// is exactly 0.1 unit of the 200-unit cell).

struct ExpectedGlyph {
    char32_t c;
    const char* outline;  // as Describe() writes it
};
void PrintTo(const ExpectedGlyph& c, std::ostream* os) { *os << CharName(c.c); }

class QuadraticSegments : public ::testing::TestWithParam<ExpectedGlyph> {};

TEST_P(QuadraticSegments, MatchTheFontPoints) {
    FreeTypeGlyphSource glyphs(FixtureFont("RimtextQuad.ttf"));
    EXPECT_EQ(Describe(Parse(glyphs, GetParam().c)), GetParam().outline);
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, QuadraticSegments,
    ::testing::Values(
        // Straight points only: one line record, back to the start.
        ExpectedGlyph{U'L', "start(10,0) L[(10,140)(30,140)(30,20)(90,20)(90,0)(10,0)]\n"},
        // Two off-curve points in a row: the implied point (20,60) ends the
        // first spline record and starts the second.
        ExpectedGlyph{U'O', "start(0,0) Q[(0,40)(20,60)] Q[(40,80)(80,80)] L[(80,0)(0,0)]\n"},
        // Off-curve points only: start at the midpoint of last and first.
        ExpectedGlyph{U'o', "start(20,20) Q[(0,40)(20,60)] Q[(40,80)(60,60)] Q[(80,40)(60,20)] Q[(40,0)(20,20)]\n"},
        // First point off-curve: start at the first on-curve point and wrap.
        ExpectedGlyph{U'D', "start(40,80) L[(40,0)(0,0)] Q[(0,80)(40,80)]\n"},
        // Points between whole units keep their fraction (the FIXED's
        // fract half); a font without instructions is not grid-fitted.
        ExpectedGlyph{U'E', "start(10,0) L[(10,140.5)(90.5,140.5)(90.5,0)(10,0)]\n"},
        // Left of the origin: negative FIXED values (-30.5 is value -31,
        // fract 0x8000).
        ExpectedGlyph{U'\u0301', "start(-30.5,150) L[(-30.5,170)(-10,170)(-10,150)(-30.5,150)]\n"},
        ExpectedGlyph{U'Q',
                      "start(10,0) L[(10,100)(110,100)(110,0)(10,0)]\n"
                      "start(30,20) L[(30,80)(90,80)(90,20)(30,20)]\n"},
        // A character the font lacks draws its .notdef box.
        ExpectedGlyph{U'\u4E00', "start(10,0) L[(10,140)(90,140)(90,0)(10,0)]\n"},
        // Blanks have no contour, present in the font or not.
        ExpectedGlyph{U' ', ""}, ExpectedGlyph{U'\u3000', ""}),
    [](const auto& row) { return CharName(row.param.c); });

struct ExpectedWidth {
    char32_t c;
    int width;
};
void PrintTo(const ExpectedWidth& c, std::ostream* os) { *os << CharName(c.c); }

class AdvanceWidths : public ::testing::TestWithParam<ExpectedWidth> {};

TEST_P(AdvanceWidths, AreTheFontAdvancesInCellUnits) {
    FreeTypeGlyphSource glyphs(FixtureFont("RimtextQuad.ttf"));
    EXPECT_EQ(glyphs.GetCharWidth(GetParam().c), GetParam().width);
    // The same after the outline was fetched (the width is kept then).
    glyphs.GetGlyphOutline(GetParam().c);
    EXPECT_EQ(glyphs.GetCharWidth(GetParam().c), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, AdvanceWidths,
                         ::testing::Values(ExpectedWidth{U'L', 100}, ExpectedWidth{U'Q', 120}, ExpectedWidth{U' ', 50},
                                           // A combining mark advances by nothing.
                                           ExpectedWidth{U'\u0301', 0},
                                           // Missing characters advance by .notdef.
                                           ExpectedWidth{U'\u4E00', 100}, ExpectedWidth{U'\u3000', 100}),
                         [](const auto& row) { return CharName(row.param.c); });

// ---------------------------------------------------------------------------
// The layout itself, on real fonts and glyphs of every kind.

struct LayoutCase {
    const char* face;
    char32_t c;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.face << " " << CharName(c.c); }

class NativeLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(NativeLayout, ParsesBackAndEveryContourClosesOnItsStart) {
    FreeTypeGlyphSource glyphs(GlyphFontChoice{GetParam().face});
    const std::vector<std::uint8_t> bytes = glyphs.GetGlyphOutline(GetParam().c);
    const ParsedOutline outline = test::ParseNativeOutline(bytes);
    ASSERT_EQ(outline.error, "");
    ASSERT_FALSE(outline.contours.empty());
    for (const FxContour& contour : outline.contours) {
        ASSERT_FALSE(contour.records.empty());
        EXPECT_EQ(contour.records.back().points.back(), contour.start) << Describe(outline);
        for (const FxRecord& record : contour.records) {
            if (record.type == 2) {
                EXPECT_EQ(record.points.size(), 2u) << "one spline record per segment";
            }
        }
    }
    EXPECT_GT(glyphs.GetCharWidth(GetParam().c), 0);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, NativeLayout,
                         ::testing::Values(LayoutCase{"ＭＳ Ｐ明朝", U'A'}, LayoutCase{"ＭＳ Ｐ明朝", U'g'},
                                           LayoutCase{"ＭＳ Ｐ明朝", U'あ'}, LayoutCase{"ＭＳ Ｐ明朝", U'漢'},
                                           LayoutCase{"ＭＳ ゴシック", U'@'}, LayoutCase{"ＭＳ Ｐゴシック", U'&'},
                                           LayoutCase{"RimtextCubic", U'S'}, LayoutCase{"RimtextQuad", U'o'}),
                         [](const auto& row) {
                             const std::string face = row.param.face;
                             const std::string faceName = face == "ＭＳ Ｐ明朝"       ? "MsPMincho"
                                                          : face == "ＭＳ ゴシック"   ? "MsGothic"
                                                          : face == "ＭＳ Ｐゴシック" ? "MsPGothic"
                                                                                      : face;
                             return faceName + "_" + CharName(row.param.c);
                         });

// ---------------------------------------------------------------------------
// The 200-unit cell: winAscent + winDescent of the font are 200 units.

struct FontTables {
    double unitsPerEm = 0, winAscent = 0, winDescent = 0, yMaxA = 0, advanceA = 0;
};

FontTables ReadTables(const std::filesystem::path& file) {
    const test::CommandResult result = test::RunCommand(
        {test::Python3(), "-c",
         "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
         "a = f.getBestCmap()[0x41]\n"
         "print(f['head'].unitsPerEm, f['OS/2'].usWinAscent, f['OS/2'].usWinDescent, f['glyf'][a].yMax, "
         "f['hmtx'][a][0])\n",
         file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    FontTables tables;
    std::istringstream(result.output) >> tables.unitsPerEm >> tables.winAscent >> tables.winDescent >> tables.yMaxA >>
        tables.advanceA;
    return tables;
}

TEST(CellHeight, CapitalAIsAsHighAsGdiMakesIt) {
    FreeTypeGlyphSource glyphs(GlyphFontChoice{"ＭＳ Ｐ明朝"});
    const FontTables tables = ReadTables(glyphs.FontFile());
    ASSERT_GT(tables.winAscent + tables.winDescent, tables.unitsPerEm);  // the cell is not the em here
    const double scale = 200.0 / (tables.winAscent + tables.winDescent);
    const test::Box box = test::PointBox(Parse(glyphs, U'A'));
    // Hinting at a whole pixel size moves the top by about a unit.
    EXPECT_NEAR(box.yMax, tables.yMaxA * scale, 2.0);
    EXPECT_NEAR(glyphs.GetCharWidth(U'A'), tables.advanceA * scale, 2.0);
}

// ---------------------------------------------------------------------------
// Bold and italic that the face lacks.

TEST(SynthesisedStyle, BoldThickensAndWidens) {
    FreeTypeGlyphSource regular(GlyphFontChoice{"ＭＳ Ｐ明朝"});
    FreeTypeGlyphSource bold(GlyphFontChoice{"ＭＳ Ｐ明朝", true, false});
    const test::Box r = test::PointBox(Parse(regular, U'H'));
    const test::Box b = test::PointBox(Parse(bold, U'H'));
    // FreeType's emboldening strength: a 24th of the em (about 7.5 units).
    EXPECT_GT(b.xMax - b.xMin, r.xMax - r.xMin + 4.0);
    EXPECT_LT(b.xMax - b.xMin, r.xMax - r.xMin + 12.0);
    EXPECT_GT(b.yMax - b.yMin, r.yMax - r.yMin + 4.0);
    const int widening = bold.GetCharWidth(U'H') - regular.GetCharWidth(U'H');
    EXPECT_GE(widening, 6);
    EXPECT_LE(widening, 10);
}

TEST(SynthesisedStyle, ItalicShearsEveryPointByAQuarterOfItsHeight) {
    FreeTypeGlyphSource regular(GlyphFontChoice{"ＭＳ Ｐ明朝"});
    FreeTypeGlyphSource italic(GlyphFontChoice{"ＭＳ Ｐ明朝", false, true});
    const ParsedOutline r = Parse(regular, U'A');
    const ParsedOutline i = Parse(italic, U'A');
    ASSERT_EQ(r.contours.size(), i.contours.size());
    auto expectSheared = [](const FxPoint& upright, const FxPoint& slanted) {
        EXPECT_EQ(slanted.y, upright.y);
        EXPECT_NEAR(slanted.x, upright.x + upright.y / 4, 1.0 / 64 + 1e-9);
    };
    for (std::size_t c = 0; c < r.contours.size(); ++c) {
        expectSheared(r.contours[c].start, i.contours[c].start);
        ASSERT_EQ(r.contours[c].records.size(), i.contours[c].records.size());
        for (std::size_t k = 0; k < r.contours[c].records.size(); ++k) {
            const FxRecord& a = r.contours[c].records[k];
            const FxRecord& b = i.contours[c].records[k];
            ASSERT_EQ(a.points.size(), b.points.size());
            for (std::size_t p = 0; p < a.points.size(); ++p) expectSheared(a.points[p], b.points[p]);
        }
    }
    EXPECT_EQ(italic.GetCharWidth(U'A'), regular.GetCharWidth(U'A'));
}

// The Create command asks for a glyph's width and then for its outline; the
// source loads it once for both. Whatever was asked before, an outline is
// the one a fresh source gives: bold or italic applied once.
struct AskedBefore {
    bool bold;
    bool italic;
};
void PrintTo(const AskedBefore& c, std::ostream* os) { *os << (c.bold ? "bold" : "") << (c.italic ? "italic" : ""); }

class OutlineAfterOtherRequests : public ::testing::TestWithParam<AskedBefore> {};

TEST_P(OutlineAfterOtherRequests, IsTheFreshOutline) {
    const GlyphFontChoice choice{"ＭＳ Ｐ明朝", GetParam().bold, GetParam().italic};
    FreeTypeGlyphSource fresh(choice);
    const std::vector<std::uint8_t> expected = fresh.GetGlyphOutline(U'袋');
    const int width = fresh.GetCharWidth(U'袋');

    FreeTypeGlyphSource glyphs(choice);
    EXPECT_EQ(glyphs.GetCharWidth(U'袋'), width);
    EXPECT_EQ(glyphs.GetGlyphOutline(U'袋'), expected);
    EXPECT_EQ(glyphs.GetGlyphOutline(U'袋'), expected);  // asked again
    glyphs.LoadGlyphOnly(U'袋');                         // the bare load, as the benchmark makes it
    EXPECT_EQ(glyphs.GetGlyphOutline(U'袋'), expected);
    glyphs.GetGlyphOutline(U'A');
    EXPECT_EQ(glyphs.GetGlyphOutline(U'袋'), expected);
    EXPECT_EQ(glyphs.GetCharWidth(U'袋'), width);
}

INSTANTIATE_TEST_SUITE_P(Styles, OutlineAfterOtherRequests,
                         ::testing::Values(AskedBefore{false, false}, AskedBefore{true, false},
                                           AskedBefore{false, true}, AskedBefore{true, true}),
                         [](const auto& row) {
                             return std::string(row.param.bold ? "Bold" : "") + (row.param.italic ? "Italic" : "") +
                                    (row.param.bold || row.param.italic ? "" : "Regular");
                         });

// ---------------------------------------------------------------------------
// Cubic (CFF) outlines become quadratic pieces within 1/64 unit.

struct CubicCase {
    char32_t c;
    FxPoint p0, p1, p2, p3;  // the glyph's cubic in cell units (font units / 4)
    int minPieces, maxPieces;
};
void PrintTo(const CubicCase& c, std::ostream* os) { *os << CharName(c.c); }

FxPoint Cubic(const CubicCase& c, double t) {
    const double u = 1 - t;
    return {u * u * u * c.p0.x + 3 * u * u * t * c.p1.x + 3 * u * t * t * c.p2.x + t * t * t * c.p3.x,
            u * u * u * c.p0.y + 3 * u * u * t * c.p1.y + 3 * u * t * t * c.p2.y + t * t * t * c.p3.y};
}

FxPoint Quadratic(const FxPoint& a, const FxPoint& b, const FxPoint& c, double t) {
    const double u = 1 - t;
    return {u * u * a.x + 2 * u * t * b.x + t * t * c.x, u * u * a.y + 2 * u * t * b.y + t * t * c.y};
}

double DistanceToPolyline(const FxPoint& p, const std::vector<FxPoint>& line) {
    double best = 1e300;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const FxPoint& a = line[i - 1];
        const FxPoint& b = line[i];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
    return best;
}

class CubicApproximation : public ::testing::TestWithParam<CubicCase> {};

TEST_P(CubicApproximation, StaysWithinASixtyFourthOfAUnit) {
    const CubicCase& c = GetParam();
    FreeTypeGlyphSource glyphs(FixtureFont("RimtextCubic.otf"));
    const ParsedOutline outline = Parse(glyphs, c.c);
    ASSERT_EQ(outline.contours.size(), 1u);
    const FxContour& contour = outline.contours[0];
    ASSERT_EQ(contour.start, c.p0) << Describe(outline);

    // The spline records run from the cubic's start to its end, each its own
    // record, and the contour goes on with straight lines.
    std::vector<std::array<FxPoint, 3>> pieces;
    FxPoint current = contour.start;
    for (const FxRecord& record : contour.records) {
        if (record.type != 2) break;
        ASSERT_EQ(record.points.size(), 2u);
        pieces.push_back({current, record.points[0], record.points[1]});
        current = record.points[1];
    }
    ASSERT_EQ(current, c.p3) << Describe(outline);
    EXPECT_GE(static_cast<int>(pieces.size()), c.minPieces) << Describe(outline);
    EXPECT_LE(static_cast<int>(pieces.size()), c.maxPieces) << Describe(outline);

    std::vector<FxPoint> cubic, quadratics;
    for (int i = 0; i <= 4000; ++i) cubic.push_back(Cubic(c, i / 4000.0));
    for (const auto& piece : pieces) {
        for (int i = 0; i <= 400; ++i) quadratics.push_back(Quadratic(piece[0], piece[1], piece[2], i / 400.0));
    }
    // Both ways: no piece strays from the cubic, no stretch of the cubic is
    // left uncovered.
    double worst = 0;
    for (const FxPoint& p : quadratics) worst = std::max(worst, DistanceToPolyline(p, cubic));
    for (const FxPoint& p : cubic) worst = std::max(worst, DistanceToPolyline(p, quadratics));
    EXPECT_LE(worst, 1.0 / 64 + 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, CubicApproximation,
                         ::testing::Values(
                             // A strong bend: one quadratic would stray by 10.3
                             // units, nine pieces by 1/70.
                             CubicCase{U'C', {25, 0}, {25, 125}, {150, 225}, {225, 175}, 9, 9},
                             // An S-curve with an inflection: 42 units for one
                             // piece, 14 pieces.
                             CubicCase{U'S', {25, 0}, {225, 25}, {0, 150}, {200, 175}, 14, 14},
                             // A straight, evenly parametrised cubic is one piece.
                             CubicCase{U'I', {25, 0}, {25, 50}, {25, 100}, {25, 150}, 1, 1}),
                         [](const auto& row) { return CharName(row.param.c); });

// A finer tolerance asked for (as flattening by tolerance asks) is kept,
// and 0 gives the default pieces back; a face of quadratic curves has no
// cubic error to report.
TEST(CubicTolerance, AskedIsKeptAndZeroRestoresTheDefault) {
    FreeTypeGlyphSource glyphs(FixtureFont("RimtextCubic.otf"));
    const std::vector<std::uint8_t> standard = glyphs.GetGlyphOutline(U'S');
    EXPECT_DOUBLE_EQ(glyphs.SetCubicTolerance(0.0), 1.0 / 64);
    const double bound = glyphs.SetCubicTolerance(1.0 / 1024);
    EXPECT_DOUBLE_EQ(bound, 1.0 / 1024);
    const ParsedOutline fine = Parse(glyphs, U'S');
    std::vector<FxPoint> quadratics;
    FxPoint current = fine.contours.at(0).start;
    std::size_t pieces = 0;
    for (const FxRecord& record : fine.contours.at(0).records) {
        if (record.type != 2) break;
        for (int i = 0; i <= 400; ++i)
            quadratics.push_back(Quadratic(current, record.points[0], record.points[1], i / 400.0));
        current = record.points[1];
        ++pieces;
    }
    EXPECT_GT(pieces, 14u * 2);  // the default's 14, finer
    const CubicCase s{U'S', {25, 0}, {225, 25}, {0, 150}, {200, 175}, 0, 0};
    std::vector<FxPoint> cubic;
    for (int i = 0; i <= 8000; ++i) cubic.push_back(Cubic(s, i / 8000.0));
    double worst = 0;
    for (const FxPoint& p : quadratics) worst = std::max(worst, DistanceToPolyline(p, cubic));
    EXPECT_LE(worst, bound + 1e-5);
    glyphs.SetCubicTolerance(0.0);
    EXPECT_EQ(glyphs.GetGlyphOutline(U'S'), standard);

    FreeTypeGlyphSource quadratic(FixtureFont("RimtextQuad.ttf"));
    EXPECT_EQ(quadratic.SetCubicTolerance(1.0 / 1024), 0.0);
}

// ---------------------------------------------------------------------------
// Faces by name.

TEST(GlyphFont, FaceInsideACollectionGivesThatFacesGlyphs) {
    FreeTypeGlyphSource glyphs(GlyphFontChoice{"RimtextPairTwo"});
    EXPECT_EQ(glyphs.FaceIndex(), 1);
    EXPECT_EQ(glyphs.FontFile().filename(), "RimtextPair.ttc");
    // Only the second face has the wide 'L'.
    EXPECT_EQ(glyphs.GetCharWidth(U'L'), 150);
    EXPECT_EQ(test::PointBox(Parse(glyphs, U'L')).xMax, 140);
}

TEST(GlyphFont, MissingCharacterDrawsTheBoxAndIsReported) {
    FreeTypeGlyphSource glyphs(GlyphFontChoice{"DejaVu Sans"});
    EXPECT_TRUE(glyphs.HasCharacter(U'A'));
    EXPECT_FALSE(glyphs.HasCharacter(U'袋'));
    // The face's missing-glyph box, as the platform draws it.
    EXPECT_FALSE(Parse(glyphs, U'袋').contours.empty());
}

TEST(GlyphFont, KnowsWhetherItsMissingGlyphBoxIsEmpty) {
    EXPECT_FALSE(FreeTypeGlyphSource(FixtureFont("RimtextQuad.ttf")).MissingGlyphIsEmpty());
    EXPECT_FALSE(FreeTypeGlyphSource(FixtureFont("RimtextCubic.otf")).MissingGlyphIsEmpty());
    EXPECT_TRUE(FreeTypeGlyphSource(FixtureFont("twice-new/RimtextTwice.ttf")).MissingGlyphIsEmpty());
}

TEST(GlyphFont, UnreadableFontFileIsTheUsersErrorNamingIt) {
    const test::TempDir dir;
    const std::filesystem::path bogus = dir / "broken.ttf";
    test::WriteFileBytes(bogus, "not a font");
    ResolvedFont font;
    font.file = bogus;
    try {
        FreeTypeGlyphSource glyphs(font);
        FAIL() << "no error for a broken font file";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(bogus.string()), std::string::npos) << error.what();
    }
}

// ---------------------------------------------------------------------------
// A glyph FreeType refuses (RimtextHostile's 'B': 4,900 valid squares) is
// the user's error naming the character and FreeType's reason, however it
// is asked for; it is never an empty glyph of no width.

// Counts what a lettering writes.
struct RecordedEntities final : LetteringSink {
    void Polyline(std::span<const Point>) override { ++polylines; }
    void Line(double, double, double, double) override {}
    std::size_t polylines = 0;
};

struct RefusedGlyphCase {
    const char* name;
    std::function<void(FreeTypeGlyphSource&)> ask;
    const char* named;  // what the message names the glyph by
};
void PrintTo(const RefusedGlyphCase& c, std::ostream* os) { *os << c.name; }

class RefusedGlyph : public ::testing::TestWithParam<RefusedGlyphCase> {};

TEST_P(RefusedGlyph, IsAnErrorNamingTheGlyphAndFreeTypesReason) {
    FreeTypeGlyphSource glyphs(FixtureFont("RimtextHostile.ttf"));
    try {
        GetParam().ask(glyphs);
        FAIL() << "no error";
    } catch (const UnloadableGlyph& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(GetParam().named), std::string::npos) << message;
        EXPECT_NE(message.find("(FreeType: invalid outline)"), std::string::npos) << message;
    }
    // The face's other glyphs load as before.
    EXPECT_EQ(glyphs.GetCharWidth(U'L'), 100);
    EXPECT_FALSE(Parse(glyphs, U'L').contours.empty());
}

// The 'B' is glyph 9, after RimtextQuad's nine.
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedGlyph,
    ::testing::Values(RefusedGlyphCase{"OutlineByCharacter", [](FreeTypeGlyphSource& g) { g.GetGlyphOutline(U'B'); },
                                       "の文字 'B' (U+0042) を読み込めません"},
                      RefusedGlyphCase{"WidthByCharacter", [](FreeTypeGlyphSource& g) { g.GetCharWidth(U'B'); },
                                       "の文字 'B' (U+0042) を読み込めません"},
                      RefusedGlyphCase{"OutlineByIndex",
                                       [](FreeTypeGlyphSource& g) {
                                           std::vector<std::uint8_t> bytes;
                                           g.ReadGlyphOutlineByIndex(9, bytes);
                                       },
                                       "の字形 9 番 を読み込めません"},
                      RefusedGlyphCase{"WidthByIndex", [](FreeTypeGlyphSource& g) { g.GetGlyphWidth(9); },
                                       "の字形 9 番 を読み込めません"}),
    [](const auto& row) { return std::string(row.param.name); });

// Shaped text names the glyph by its character too, whether its outline or
// its advance is asked for first.
TEST(RefusedGlyph, ShapedTextNamesTheCharacter) {
    FreeTypeGlyphSource glyphs(FixtureFont("RimtextHostile.ttf"));
    const std::unique_ptr<TextShaper> shaper = glyphs.OpenShaper();
    for (const bool vertical : {false, true}) {
        LetteringValues values;
        values.height = 5.0;
        values.options.kerning = true;
        values.options.vertical = vertical;
        ExtentsSink nowhere;
        try {
            LayOutLettering(glyphs, nowhere, u"LB", values, "RimtextHostile", shaper.get());
            FAIL() << "no error";
        } catch (const UnloadableGlyph& error) {
            EXPECT_NE(std::string(error.what()).find("の文字 'B' (U+0042) を読み込めません"), std::string::npos)
                << error.what();
        }
    }
}

// A character map FreeType mends and HarfBuzz refuses: the shaped glyphs
// would all be the (empty) missing-glyph box. Shaped lettering says so
// instead of drawing nothing; the unshaped road reads FreeType's map.
TEST(CorruptCharacterMap, ShapedLetteringIsRefusedNamingTheMap) {
    FreeTypeGlyphSource glyphs(FixtureFont("RimtextBadCmap.ttf"));
    ASSERT_TRUE(glyphs.HasCharacter(U'L'));
    const std::unique_ptr<TextShaper> shaper = glyphs.OpenShaper();
    LetteringValues values;
    values.height = 5.0;
    RecordedEntities plain;
    LayOutLettering(glyphs, plain, u"LO", values, "RimtextBadCmap", shaper.get());
    EXPECT_EQ(plain.polylines, 2u);
    for (const auto& [name, option] : std::vector<std::pair<const char*, bool LetteringOptions::*>>{
             {"kerning", &LetteringOptions::kerning},
             {"proportional", &LetteringOptions::proportional},
             {"vertical", &LetteringOptions::vertical}}) {
        SCOPED_TRACE(name);
        LetteringValues shaped = values;
        shaped.options.*option = true;
        RecordedEntities nothing;
        try {
            LayOutLettering(glyphs, nothing, u"LO", shaped, "RimtextBadCmap", shaper.get());
            FAIL() << "no error";
        } catch (const UserError& error) {
            EXPECT_NE(std::string(error.what()).find("フォント 'RimtextBadCmap' の文字の表 (cmap) が壊れていて"),
                      std::string::npos)
                << error.what();
            EXPECT_NE(std::string(error.what()).find("文字 'L' (U+004C)"), std::string::npos) << error.what();
        }
    }
}

// The height reference that cannot be loaded says so, not that the "A" has
// no contour above the baseline.
TEST(RefusedGlyph, CapitalAThatCannotBeLoadedSaysSo) {
    FreeTypeGlyphSource glyphs(FixtureFont("RimtextHostileA.ttf"));
    try {
        CapitalATop(glyphs, 5, "RimtextHostileA");
        FAIL() << "no error";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(),
                     "フォント 'RimtextHostileA' の \"A\" を読み込めない (FreeType: invalid outline) ため, "
                     "文字の大きさを決められません");
    }
}

}  // namespace
}  // namespace rimtext
