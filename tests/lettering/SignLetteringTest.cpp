// The sign maker's options on real glyphs, each judged by geometry computed
// here on its own: columns and vertical forms, kerning against the font's
// own tables, offsets by their distance from the outline, hatch lines at an
// angle, contour direction by nesting, and the chord error of flattening
// by tolerance against FreeType's outline.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "glyph/ContourDirection.h"
#include "glyph/OffsetOutline.h"
#include "lettering/FieldParsing.h"
#include "lettering/Lettering.h"
#include "platform/linux/fonts/FontResolver.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"
#include "tests/platform/NativeOutline.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using Point = LetteringSink::Point;
using Polyline = std::vector<Point>;

// Serves both as a recorded hatch line and as one edge of a closed polyline.
struct Segment {
    Point a;
    Point b;
};

// One glyph's records as the sink got them.
struct GlyphRecords {
    std::vector<Polyline> polylines;
    std::vector<Segment> lines;
};

// Polylines and lines gather in current_ until EndGlyph closes the glyph and appends it to glyphs,
// so an index into glyphs follows the order in which the layout finished them.
class RecordingSink final : public LetteringSink {
public:
    void Polyline(std::span<const Point> vertices) override {
        // The span only views the caller's points, so they are copied to outlive the call.
        current_.polylines.emplace_back(vertices.begin(), vertices.end());
    }
    void Line(double x1, double y1, double x2, double y2) override {
        current_.lines.push_back(Segment{{x1, y1}, {x2, y2}});
    }
    void EndGlyph() override {
        glyphs.push_back(std::move(current_));
        // A moved-from vector holds an unspecified value, so the record is reset before the next
        // glyph starts to fill it.
        current_ = {};
    }
    // Holds finished glyphs only; records that no EndGlyph followed stay in current_.
    std::vector<GlyphRecords> glyphs;

private:
    GlyphRecords current_;
};

// A face with its shaping, opened once per face for the whole suite.
struct Face {
    // Members are initialised in the order they are declared, so glyphs must stay ahead of shaper,
    // which is opened from it. Destruction runs the other way and releases the shaper first.
    explicit Face(const std::string& name)
        : glyphs(GlyphFontChoice{name, false, false}), shaper(glyphs.OpenShaper()), faceName(name) {}
    FreeTypeGlyphSource glyphs;
    std::unique_ptr<TextShaper> shaper;
    // Also the key by which OpenFace finds a face that is already open.
    std::string faceName;
};

// Returns the open face of that name or opens it. The vector holds pointers, so references handed
// out earlier stay valid when it grows. The font aliases are loaded before a new face is looked up
// by name.
Face& OpenFace(const std::string& name) {
    static std::vector<std::unique_ptr<Face>> faces;
    for (const auto& face : faces)
        if (face->faceName == name) return *face;
    LoadRimtextFontAliases();
    faces.push_back(std::make_unique<Face>(name));
    return *faces.back();
}

// Each call lays the text out into a fresh sink, so the results of two calls with different values
// can be compared glyph by glyph.
std::vector<GlyphRecords> Letter(Face& face, const std::u16string& text, const LetteringValues& values) {
    RecordingSink sink;
    LayOutLettering(face.glyphs, sink, text, values, face.faceName, face.shaper.get());
    return sink.glyphs;
}

// Drawing units per glyph unit at height 200: the top of "A" is 200.
double ScaleOf(Face& face) { return 200.0 / CapitalATop(face.glyphs, 5, face.faceName); }

// The limits start inside out, so the first point sets all four. A glyph without points keeps
// them, and its width and height come out hugely negative, which fails the lower bounds set on
// them.
struct Box {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    double CenterX() const { return (minX + maxX) / 2; }
    double CenterY() const { return (minY + maxY) / 2; }
    double Width() const { return maxX - minX; }
    double Height() const { return maxY - minY; }
};

// Measures the polylines alone; hatch lines do not count towards the box.
Box BoxOf(const GlyphRecords& glyph) {
    Box box;
    for (const Polyline& polyline : glyph.polylines)
        for (const Point& p : polyline) {
            box.minX = std::min(box.minX, p.x);
            box.maxX = std::max(box.maxX, p.x);
            box.minY = std::min(box.minY, p.y);
            box.maxY = std::max(box.maxY, p.y);
        }
    return box;
}

// ---------------------------------------------------------------------------
// Plane geometry of our own.

double SegmentDistance(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Projects p on the line through a and b and clamps to the segment, so beyond an end the
    // distance is to that end. For a = (0,0), b = (10,0), p = (13,4), t is 1.3, clamped to 1, and
    // the distance is 5. A segment of zero length takes t = 0 and measures to a.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The smallest distance to any edge, including the one that closes each polyline from its last
// point to its first. With no points at all the result stays 1e300.
double OutlineDistance(const Point& p, const std::vector<Polyline>& outline) {
    double best = 1e300;
    for (const Polyline& polyline : outline)
        for (std::size_t i = 0; i < polyline.size(); ++i)
            best = std::min(best, SegmentDistance(p, polyline[i], polyline[(i + 1) % polyline.size()]));
    return best;
}

// Casts a ray from p towards larger x and flips the answer at each edge it meets. All polylines
// count together, so a point in a hole meets an even number of edges and is outside. A point
// exactly on an edge may come out either way.
bool InsideEvenOdd(const Point& p, const std::vector<Polyline>& outline) {
    bool inside = false;
    for (const Polyline& polyline : outline)
        for (std::size_t i = 0, j = polyline.size() - 1; i < polyline.size(); j = i++) {
            const Point& a = polyline[i];
            const Point& b = polyline[j];
            // An edge counts when just one of its ends is above p, so a vertex shared by two edges
            // is not counted twice. Horizontal edges fail this first test, which also keeps the
            // division from having a zero divisor.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
    return inside;
}

// Twice the signed area of the triangle o, a, b: positive when the turn is counter-clockwise, zero
// when the three lie on one line.
double Cross(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Two segments cross where each has the other's ends strictly on both sides.
bool Cross(const Point& a, const Point& b, const Point& c, const Point& d) {
    // The comparisons are strict, so edges that only touch, share an end or lie on one line do not
    // cross. That is what lets an outline's edges be tested against themselves, where neighbours
    // share their ends.
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

std::vector<Segment> EdgesOf(const std::vector<Polyline>& outline) {
    std::vector<Segment> edges;
    // The index wraps, so the last point is joined to the first: the recorded polylines are closed
    // without repeating a point.
    for (const Polyline& polyline : outline)
        for (std::size_t i = 0; i < polyline.size(); ++i)
            edges.push_back(Segment{polyline[i], polyline[(i + 1) % polyline.size()]});
    return edges;
}

// Tries every pair. When both lists are the same, a crossing is met in both orders and counts
// twice, which does no harm to a comparison with zero.
std::size_t Crossings(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    std::size_t crossings = 0;
    for (const Segment& s : a)
        for (const Segment& t : b)
            if (Cross(s.a, s.b, t.a, t.b)) ++crossings;
    return crossings;
}

// Strict equality: the same contours in the same order, starting at the same point, with
// coordinates equal to the bit of rounding.
bool SamePolylines(const std::vector<Polyline>& a, const std::vector<Polyline>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (std::size_t j = 0; j < a[i].size(); ++j)
            if (a[i][j].x != b[i][j].x || a[i][j].y != b[i][j].y) return false;
    }
    return true;
}

// Sums trapezoids under the edges; the result is positive for a counter-clockwise polyline with y
// up. The unit square (0,0), (1,0), (1,1), (0,1) gets 2 from its top edge and 0 from the others,
// so its area is +1.
double SignedArea(const Polyline& polyline) {
    double twice = 0.0;
    for (std::size_t i = 0, j = polyline.size() - 1; i < polyline.size(); j = i++)
        twice += (polyline[j].x - polyline[i].x) * (polyline[j].y + polyline[i].y);
    return twice / 2;
}

// ---------------------------------------------------------------------------
// 縦書き

struct ColumnFace {
    // Becomes part of the test's name, where GoogleTest allows no blanks, so it stands apart from
    // the face name.
    const char* name;
    const char* face;
};
void PrintTo(const ColumnFace& c, std::ostream* os) { *os << c.name; }

// Runs each column test once per face. Its limits are given as fractions of the em, because the em
// in drawing units depends on the face through ScaleOf.
class Column : public ::testing::TestWithParam<ColumnFace> {
protected:
    Face& TheFace() { return OpenFace(GetParam().face); }
    // The em in drawing units: a full-width glyph's advance down a column.
    double Em() { return TheFace().glyphs.EmSize() * ScaleOf(TheFace()); }
    // The starting values of the column tests; the height stays at its default, which ScaleOf
    // takes to be 200.
    LetteringValues Vertical() {
        LetteringValues values;
        values.options.vertical = true;
        return values;
    }
};

TEST_P(Column, StacksTheGlyphsDownTheAxisOneEmApart) {
    const std::vector<GlyphRecords> glyphs = Letter(TheFace(), u"縦書文字", Vertical());
    ASSERT_EQ(glyphs.size(), 4u);
    const double em = Em();
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const Box box = BoxOf(glyphs[k]);
        SCOPED_TRACE("glyph " + std::to_string(k));
        // Centred on the axis through the insertion point, in its em cell
        // from -k em down to -(k + 1) em.
        EXPECT_NEAR(box.CenterX(), 0.0, 0.08 * em);
        // For k = 1 the cell runs from -em down to -2 em. A hundredth of an em is allowed at
        // either end for strokes that reach the cell's edge.
        EXPECT_LE(box.maxY, -static_cast<double>(k) * em + 0.01 * em);
        EXPECT_GE(box.minY, -static_cast<double>(k + 1) * em - 0.01 * em);
        // Keeps the two limits above from being met by a mark too small to be the character.
        EXPECT_GT(box.Height(), 0.6 * em);
    }
}

TEST_P(Column, TurnsTheLongVowelMarkUpright) {
    // The same mark set across and down: a long bar has to exchange its width and height. Calling
    // at(0) throws if no glyph was recorded, and that fails the test.
    const Box across = BoxOf(Letter(TheFace(), u"ー", LetteringValues{}).at(0));
    const Box down = BoxOf(Letter(TheFace(), u"ー", Vertical()).at(0));
    EXPECT_GT(across.Width(), 3 * across.Height());
    EXPECT_GT(down.Height(), 3 * down.Width());
    EXPECT_NEAR(down.CenterX(), 0.0, 0.1 * Em());
}

TEST_P(Column, SetsTheCommaAndFullStopTopRight) {
    const double em = Em();
    for (const std::u16string text : {u"。", u"、"}) {
        const Box across = BoxOf(Letter(TheFace(), text, LetteringValues{}).at(0));
        const Box down = BoxOf(Letter(TheFace(), text, Vertical()).at(0));
        // Across, the mark sits low and left in its cell; down a column,
        // right of the axis in the upper half of its cell [-em, 0].
        EXPECT_LT(across.CenterY(), 0.35 * em);
        EXPECT_GT(down.CenterX(), 0.15 * em);
        EXPECT_GT(down.CenterY(), -0.5 * em);
        // The top of the cell is y = 0, so the mark has to stay below the insertion point.
        EXPECT_LT(down.maxY, 0.0);
    }
}

TEST_P(Column, KeepsLatinUprightOrTurnsIt) {
    // Vertical() alone leaves verticalLatin at its default, which this test expects to keep digits
    // upright.
    LetteringValues turned = Vertical();
    turned.options.verticalLatin = VerticalLatin::Turned;
    // A "1" is much taller than wide, so a quarter turn shows in the proportions of its box.
    const Box upright = BoxOf(Letter(TheFace(), u"1", Vertical()).at(0));
    const Box turn = BoxOf(Letter(TheFace(), u"1", turned).at(0));
    EXPECT_GT(upright.Height(), 1.5 * upright.Width());
    EXPECT_GT(turn.Width(), 1.5 * turn.Height());
    // The turned digit reads down the column: its foot (the baseline) on the left.
    EXPECT_NEAR(turn.CenterX(), 0.0, 0.2 * Em());
    // Turning must not rescale: the width of the turned digit is the height of the upright one.
    EXPECT_NEAR(turn.Width(), upright.Height(), 0.01 * Em());
}

TEST_P(Column, StartsEachLineAColumnFurtherLeft) {
    LetteringValues values = Vertical();
    // The height is 200, so the columns stand 2.0 x 200 = 400 apart, and the second lies to the
    // left, at -400.
    values.options.lineSpacing = 2.0;
    const std::vector<GlyphRecords> glyphs = Letter(TheFace(), u"縦\n書", values);
    // The line break itself yields no glyph record.
    ASSERT_EQ(glyphs.size(), 2u);
    // Columns F H apart, right to left, both from the top.
    EXPECT_NEAR(BoxOf(glyphs[1]).CenterX() - BoxOf(glyphs[0]).CenterX(), -400.0, 0.08 * Em());
    EXPECT_NEAR(BoxOf(glyphs[1]).maxY, BoxOf(glyphs[0]).maxY, 0.1 * Em());
}

INSTANTIATE_TEST_SUITE_P(Faces, Column,
                         ::testing::Values(ColumnFace{"IPAGothic", "IPAGothic"},
                                           ColumnFace{"NotoSansCJKJP", "Noto Sans CJK JP"}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Kerning and spacing along a line

struct KernCase {
    const char* name;
    const char* face;
    // Both characters must be ASCII, since the test narrows them to char for the script's
    // arguments.
    std::u16string pair;
};
void PrintTo(const KernCase& c, std::ostream* os) { *os << c.name; }

// The pair's kerning in font units and the font's units per em, read from
// its tables by fontTools.
std::pair<double, double> FontKerning(const FreeTypeGlyphSource& glyphs, char left, char right) {
    test::TempDir dir;
    // The script gets the same font file and face index that the glyph source resolved, so both
    // sides read one font. Its output is the pair's value followed by the units per em.
    const test::CommandResult result = test::RunCommand(
        {test::Python3(), (test::SourceDir() / "tests/lettering/kern_pair.py").string(), glyphs.FontFile().string(),
         std::to_string(glyphs.FaceIndex()), std::string(1, left), std::string(1, right)});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::istringstream in(result.output);
    // If the output cannot be read, value stays zero, and the caller's check for a negative value
    // stops the test before it divides by unitsPerEm.
    double value = 0.0, unitsPerEm = 0.0;
    in >> value >> unitsPerEm;
    return {value, unitsPerEm};
}

class Kerning : public ::testing::TestWithParam<KernCase> {};

TEST_P(Kerning, MovesTheSecondGlyphByTheFontsOwnPairValue) {
    Face& face = OpenFace(GetParam().face);
    const std::u16string& pair = GetParam().pair;
    LetteringValues kerned;
    kerned.options.kerning = true;
    const std::vector<GlyphRecords> plain = Letter(face, pair, LetteringValues{});
    const std::vector<GlyphRecords> tight = Letter(face, pair, kerned);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(tight.size(), 2u);
    const auto [value, unitsPerEm] = FontKerning(face.glyphs, static_cast<char>(pair[0]), static_cast<char>(pair[1]));
    // A pair the font does not kern would make the comparison below hold with nothing moved.
    ASSERT_LT(value, 0.0) << "the pair is kerned closer in this font";
    // Font units become a fraction of the em, then glyph units, then drawing units. A value of
    // -128 in a font of 2048 units per em would be a sixteenth of an em to the left.
    const double expected = value / unitsPerEm * face.glyphs.EmSize() * ScaleOf(face);
    // The first glyph stays; the second moves by the pair's value, rounded
    // by the shaper to 1/64 of a cell unit.
    EXPECT_DOUBLE_EQ(BoxOf(tight[0]).minX, BoxOf(plain[0]).minX);
    EXPECT_NEAR(BoxOf(tight[1]).minX - BoxOf(plain[1]).minX, expected, ScaleOf(face) / 64);
    // Kerning shifts the glyph and leaves its shape alone.
    EXPECT_NEAR(BoxOf(tight[1]).Width(), BoxOf(plain[1]).Width(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Kerning,
                         ::testing::Values(KernCase{"DejaVuAV", "DejaVu Sans", u"AV"},
                                           KernCase{"DejaVuTo", "DejaVu Sans", u"To"},
                                           KernCase{"InterAV", "Inter", u"AV"}, KernCase{"InterTo", "Inter", u"To"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Proportional, NarrowsKanaByTheFontsProportionalMetrics) {
    Face& face = OpenFace("Noto Sans CJK JP");
    LetteringValues proportional;
    proportional.options.proportional = true;
    const std::vector<GlyphRecords> full = Letter(face, u"りっぱ", LetteringValues{});
    const std::vector<GlyphRecords> narrow = Letter(face, u"りっぱ", proportional);
    ASSERT_EQ(full.size(), 3u);
    ASSERT_EQ(narrow.size(), 3u);
    // The last glyph is compared because the narrower advances of the two before it add up there.
    EXPECT_LT(BoxOf(narrow[2]).maxX, BoxOf(full[2]).maxX - 0.05 * face.glyphs.EmSize() * ScaleOf(face));
    // Equal widths show that the letters were moved closer and not squeezed.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(BoxOf(narrow[k]).Width(), BoxOf(full[k]).Width(), 1e-9);
}

TEST(Spacing, AddsTheSameRoomBetweenEveryTwoLettersAndLinesGoDown) {
    Face& face = OpenFace("IPAGothic");
    LetteringValues spaced;
    spaced.options.letterSpacing = 7.5;
    const std::vector<GlyphRecords> plain = Letter(face, u"ABC", LetteringValues{});
    // The carriage return and line feed together make one line break: three letters and two give
    // the five glyphs expected below.
    const std::vector<GlyphRecords> wide = Letter(face, u"ABC\r\nAB", spaced);
    ASSERT_EQ(wide.size(), 5u);
    // The room adds up along the line: the shifts are 0, 7.5 and 15, with nothing before the first
    // letter.
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(BoxOf(wide[k]).minX - BoxOf(plain[k]).minX, 7.5 * static_cast<double>(k), 1e-9);
    // The second line 1.5 H below the first, from the same left end.
    EXPECT_NEAR(BoxOf(wide[3]).minX, BoxOf(plain[0]).minX, 1e-9);
    // Both glyphs are an "A", so their tops can be compared directly: 1.5 x 200 = 300 lower.
    EXPECT_NEAR(BoxOf(wide[3]).maxY, BoxOf(plain[0]).maxY - 300.0, 1e-9);
}

// ---------------------------------------------------------------------------
// 縁取り

struct OffsetCase {
    const char* name;
    // In drawing units; positive lies outside the glyph, negative inside it.
    double distance;
    OffsetJoin join;
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class Offset : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(Offset, LiesTheDistanceFromTheOutlineOnItsSideAndCrossesNothing) {
    Face& face = OpenFace("IPAGothic");
    const OffsetCase& c = GetParam();
    LetteringValues offsetOnly;
    offsetOnly.options.offset = c.distance;
    offsetOnly.options.offsetJoin = c.join;
    // Leaves the glyph's own contours out, so every polyline measured below belongs to the offset.
    // The plain outline comes from a separate call.
    offsetOnly.options.offsetOnly = true;
    const std::vector<GlyphRecords> glyphs = Letter(face, u"袋A", LetteringValues{});
    const std::vector<GlyphRecords> offsets = Letter(face, u"袋A", offsetOnly);
    ASSERT_EQ(offsets.size(), glyphs.size());
    const double d = std::fabs(c.distance);
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        SCOPED_TRACE("glyph " + std::to_string(k));
        const std::vector<Polyline>& outline = glyphs[k].polylines;
        // Without this a glyph that lost its offset would pass, as the loops below would have
        // nothing to check.
        ASSERT_FALSE(offsets[k].polylines.empty());
        for (const Polyline& polyline : offsets[k].polylines)
            for (const Point& p : polyline) {
                const double distance = OutlineDistance(p, outline);
                if (c.join == OffsetJoin::Round) {
                    // A round join keeps its vertices on an arc about the corner, so each one lies
                    // at the distance itself: 5.94 to 6.06 for 6.
                    EXPECT_NEAR(distance, d, 0.01 * d) << p.x << "," << p.y;
                } else {
                    // Miter and square joins reach past the distance at a corner, so only the
                    // lower limit is tight. The upper one is the miter limit times the distance,
                    // with one percent to spare.
                    EXPECT_GE(distance, 0.99 * d) << p.x << "," << p.y;
                    EXPECT_LE(distance, kOffsetMiterLimit * d * 1.01) << p.x << "," << p.y;
                }
                // Distance alone has no side: a point must be inside the glyph for a negative
                // offset and outside for a positive one.
                EXPECT_EQ(InsideEvenOdd(p, outline), c.distance < 0) << p.x << "," << p.y;
            }
        const std::vector<Segment> offsetEdges = EdgesOf(offsets[k].polylines);
        // The distances above were taken at vertices only. An edge between two good vertices could
        // still cut through the glyph or another part of the offset, which these two counts rule
        // out.
        EXPECT_EQ(Crossings(offsetEdges, EdgesOf(outline)), 0u);
        EXPECT_EQ(Crossings(offsetEdges, offsetEdges), 0u);
    }
}

// The inward distance is small because it must stay below half the width of some stroke, or
// nothing would be left inside the glyph and the check for an empty offset would fail.
INSTANTIATE_TEST_SUITE_P(Joins, Offset,
                         ::testing::Values(OffsetCase{"RoundOut", 6.0, OffsetJoin::Round},
                                           OffsetCase{"RoundIn", -1.5, OffsetJoin::Round},
                                           OffsetCase{"MiterOut", 6.0, OffsetJoin::Miter},
                                           OffsetCase{"SquareOut", 6.0, OffsetJoin::Square}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Offset, MergedJoinsNeighboursIntoOneBoardAfterTheGlyphs) {
    Face& face = OpenFace("IPAGothic");
    LetteringValues merged;
    // Large enough for the offsets of the two neighbours to meet, which happens once the gap
    // between the glyphs is under twice this distance.
    merged.options.offset = 20.0;
    merged.options.offsetMerge = true;
    LetteringValues apart = merged;
    apart.options.offsetMerge = false;
    const std::vector<GlyphRecords> glyphs = Letter(face, u"看板", LetteringValues{});
    const std::vector<GlyphRecords> board = Letter(face, u"看板", merged);
    const std::vector<GlyphRecords> single = Letter(face, u"看板", apart);
    // The glyphs as they are, then the board as a glyph of its own.
    ASSERT_EQ(board.size(), 3u);
    EXPECT_TRUE(SamePolylines(board[0].polylines, glyphs[0].polylines));
    EXPECT_TRUE(SamePolylines(board[1].polylines, glyphs[1].polylines));
    std::size_t outer = 0;
    // Outer contours have a positive area here and holes a negative one, so a single positive
    // contour means that the two offsets became one board.
    for (const Polyline& polyline : board[2].polylines) outer += SignedArea(polyline) > 0 ? 1 : 0;
    EXPECT_EQ(outer, 1u);
    // Apart, each glyph has its own offset outline after its own.
    EXPECT_GT(single[0].polylines.size(), glyphs[0].polylines.size());
    // The outlines of both glyphs together, so that a board point is measured to whichever glyph
    // is nearer.
    std::vector<Polyline> both = glyphs[0].polylines;
    both.insert(both.end(), glyphs[1].polylines.begin(), glyphs[1].polylines.end());
    for (const Polyline& polyline : board[2].polylines)
        for (const Point& p : polyline) {
            EXPECT_NEAR(OutlineDistance(p, both), 20.0, 0.2);
            EXPECT_FALSE(InsideEvenOdd(p, both));
        }
}

// A board is one union of every glyph's offset, whose time grows with the
// square of their number: a text longer than a sign is refused at once,
// naming the option's value and the count, before any record is made.
TEST(Offset, MergedBoardOfMoreCharactersThanASignIsRefusedBeforeAnyGlyph) {
    Face& face = OpenFace("IPAGothic");
    LetteringValues merged;
    merged.options.offset = 5.0;
    merged.options.offsetMerge = true;
    RecordingSink sink;
    // One character over the limit, the shortest text that must be refused.
    const std::u16string text(kMaxMergedOffsetCharacters + 1, u'I');
    try {
        LayOutLettering(face.glyphs, sink, text, merged, face.faceName, face.shaper.get());
        FAIL() << "accepted";
    } catch (const UserError& error) {
        const std::string message = error.what();
        // Searching backwards from position 0 can only match at the start, so this tests that the
        // message begins with the label.
        EXPECT_EQ(message.rfind(std::string(kOffsetLabel) + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(std::to_string(kMaxMergedOffsetCharacters) + " 文字まで"), std::string::npos) << message;
        EXPECT_NE(message.find(std::to_string(kMaxMergedOffsetCharacters + 1) + " 文字あります"), std::string::npos)
            << message;
    }
    EXPECT_TRUE(sink.glyphs.empty());
    // Apart, every glyph has its own offset and the text may be as long.
    merged.options.offsetMerge = false;
    // The same number of characters, now as blanks, which have no contours to offset.
    EXPECT_NO_THROW(Letter(face, std::u16string(kMaxMergedOffsetCharacters + 1, u' '), merged));
}

// ---------------------------------------------------------------------------
// Hatch angle

class HatchAngle : public ::testing::TestWithParam<double> {};

TEST_P(HatchAngle, LinesRunAtTheAngleInsideTheGlyphPitchApart) {
    Face& face = OpenFace("IPAGothic");
    const double angle = GetParam();
    LetteringValues values;
    values.hatch = true;
    values.pitch = 3.0;
    values.options.hatchAngle = angle;
    const std::vector<GlyphRecords> glyphs = Letter(face, u"回袋", values);
    // (c, s) is the unit vector along the hatch lines and (-s, c) the one across them.
    const double c = std::cos(angle * 3.14159265358979323846 / 180), s = std::sin(angle * 3.14159265358979323846 / 180);
    for (const GlyphRecords& glyph : glyphs) {
        // Guards against a pass with too few lines for the checks below to mean anything.
        ASSERT_GT(glyph.lines.size(), 20u);
        for (const Segment& line : glyph.lines) {
            const double dx = line.b.x - line.a.x, dy = line.b.y - line.a.y;
            const double length = std::hypot(dx, dy);
            // The cross product with the direction over the length is the sine of the angle
            // between them. It is zero for a line drawn either way along the direction.
            EXPECT_NEAR((dx * s - dy * c) / length, 0.0, 1e-9);
            // The samples stop short of both ends, which lie on the outline, where rounding would
            // decide whether a point is inside.
            for (double t : {0.02, 0.25, 0.5, 0.75, 0.98})
                EXPECT_TRUE(InsideEvenOdd(Point{line.a.x + t * dx, line.a.y + t * dy}, glyph.polylines));
            // Lines lie half a pitch off the multiples of the pitch, measured across from the
            // drawing's origin, so this must be a whole number. At 90 degrees a line at x = 4.5
            // gives -2 and its neighbour at x = 7.5 gives -3. The lines of different glyphs
            // therefore fall on one common grid.
            const double across = (-line.a.x * s + line.a.y * c) / 3.0 - 0.5;
            EXPECT_NEAR(across, std::round(across), 1e-6);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, HatchAngle, ::testing::Values(30.0, 45.0, 90.0, -15.0), test::NumberedRows("Degrees"));

// The horizontal check counts H / P x 1.75 lines a glyph; turned and
// sheared, a glyph takes as many lines as its extent across them holds,
// here tens of millions for one "I" nearly lying down. They are counted
// before any of the glyph's records is written and refused with the same
// message.
TEST(HatchAngle, LinesOverTheTurnedShearedGlyphCountTowardsTheLimit) {
    // Counts records without storing them, since the test asks only whether any arrived.
    class CountingSink final : public LetteringSink {
    public:
        void Polyline(std::span<const Point>) override { ++records; }
        void Line(double, double, double, double) override { ++records; }
        int records = 0;
    };
    Face& face = OpenFace("DejaVu Sans");
    // The refusal has to come before the first polyline as well as before the first hatch line, so
    // both settings are tried.
    for (const bool noOutline : {true, false}) {
        SCOPED_TRACE(noOutline ? "no outline" : "outline");
        LetteringValues values;
        values.height = 1000.0;
        values.pitch = 0.01;
        values.obliqueDegrees = 89.9;
        values.hatch = true;
        values.noOutline = noOutline;
        values.options.hatchAngle = 90.0;
        CountingSink sink;
        try {
            LayOutLettering(face.glyphs, sink, u"I", values, face.faceName, face.shaper.get());
            // Records the failure without leaving the test, so the count of records is still
            // checked and the second setting still runs.
            ADD_FAILURE() << "no error";
        } catch (const UserError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(std::string(kPitchLabel) + ": ハッチング線が ", 0), 0u) << message;
            EXPECT_NE(message.find(" 本になります (上限 10000000 本). ﾋﾟｯﾁを大きくしてください"), std::string::npos)
                << message;
        }
        EXPECT_EQ(sink.records, 0);
    }
}

// The hatch angle stays at zero in both calls. Only the direction option differs, and it must not
// move a hatch line.
TEST(HatchAngle, ZeroKeepsTheWindowsLines) {
    Face& face = OpenFace("IPAGothic");
    LetteringValues plain;
    plain.hatch = true;
    LetteringValues options = plain;
    options.options.direction = ContourDirection::OuterCounterClockwise;  // takes the options' road
    const std::vector<GlyphRecords> a = Letter(face, u"袋文字", plain);
    const std::vector<GlyphRecords> b = Letter(face, u"袋文字", options);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        ASSERT_EQ(a[k].lines.size(), b[k].lines.size());
        for (std::size_t i = 0; i < a[k].lines.size(); ++i) {
            // Compared without a tolerance: both ways through the layout have to arrive at the
            // same doubles, in the same order.
            EXPECT_EQ(a[k].lines[i].a.x, b[k].lines[i].a.x);
            EXPECT_EQ(a[k].lines[i].b.y, b[k].lines[i].b.y);
        }
    }
}

// ---------------------------------------------------------------------------
// Contour direction

struct DirectionCase {
    const char* name;
    const char* face;
    ContourDirection direction;
    // The direction expected of the outer contours; holes are expected to run the other way.
    bool outerCounterClockwise;
};
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class Direction : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(Direction, OuterContoursOneWayHolesTheOther) {
    Face& face = OpenFace(GetParam().face);
    LetteringValues values;
    values.options.direction = GetParam().direction;
    // One box stands inside another in the first character, so contours deeper than a simple hole
    // are tested too.
    for (const GlyphRecords& glyph : Letter(face, u"回A8", values)) {
        const std::vector<Polyline>& contours = glyph.polylines;
        for (std::size_t i = 0; i < contours.size(); ++i) {
            std::size_t depth = 0;
            // Counts the other contours around contour i, each tested by itself. One vertex can
            // stand for the whole contour as long as contours do not cross. The contour itself is
            // skipped, since its own vertex lies on its edge.
            for (std::size_t j = 0; j < contours.size(); ++j)
                if (j != i && InsideEvenOdd(contours[i][0], {contours[j]})) ++depth;
            const bool counterClockwise = SignedArea(contours[i]) > 0;
            // Even depth is an outer contour, odd a hole. With outer contours counter-clockwise,
            // depth 1 makes the right side false, so the hole must run clockwise.
            EXPECT_EQ(counterClockwise, (depth % 2 == 0) == GetParam().outerCounterClockwise)
                << "contour " << i << " depth " << depth;
        }
    }
}

// As read, the faces differ: IPA's outer contours run clockwise, Noto's
// counter-clockwise; either option makes them agree.
INSTANTIATE_TEST_SUITE_P(
    Faces, Direction,
    ::testing::Values(DirectionCase{"IPAGothicAsRead", "IPAGothic", ContourDirection::AsRead, false},
                      DirectionCase{"NotoAsRead", "Noto Sans CJK JP", ContourDirection::AsRead, true},
                      DirectionCase{"IPAGothicCcw", "IPAGothic", ContourDirection::OuterCounterClockwise, true},
                      DirectionCase{"NotoCcw", "Noto Sans CJK JP", ContourDirection::OuterCounterClockwise, true},
                      DirectionCase{"IPAGothicCw", "IPAGothic", ContourDirection::OuterClockwise, false},
                      DirectionCase{"NotoCw", "Noto Sans CJK JP", ContourDirection::OuterClockwise, false}),
    [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Flattening by tolerance, against FreeType's own outline of the glyph at
// the size the glyph source realises: its quadratic curves (TrueType faces)
// and its cubic ones (the CFF outlines of Noto Sans CJK JP), which the source
// hands on as quadratic pieces.

struct ToleranceCase {
    const char* name;
    const char* face;
    char16_t character;
    // In drawing units, as the curve points are scaled to the drawing before they are measured.
    double tolerance;
};
void PrintTo(const ToleranceCase& c, std::ostream* os) { *os << c.name; }

// Points along each curve of FreeType's outline, in glyph units, and how
// many curves there were.
struct CurveSamples {
    std::vector<Point> points;
    std::size_t curves = 0;
    // Where the last segment ended. FreeType hands a callback the control points and the end of a
    // curve but not its start, so each callback leaves its end here for the next.
    Point current{};
};

// The value of 1.0 in 16.16 fixed point, which turns FreeType's integers into glyph units.
constexpr double kUnit = 65536.0;

// Opens the font file with a library and face of its own, so the curves do not pass through the
// reader under test. The points are returned as copies and outlive both.
CurveSamples FreeTypeCurves(const FreeTypeGlyphSource& glyphs, char32_t character) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, glyphs.FontFile().c_str(), glyphs.FaceIndex(), &face), 0);
    EXPECT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
    // A width of 0 means the same as the height, given in 1/64 point. At 72 dpi a point is a
    // pixel, so the em comes out EmSize() pixels high.
    EXPECT_EQ(FT_Set_Char_Size(face, 0, std::lround(glyphs.EmSize() * 64), 72, 72), 0);
    // Without FT_LOAD_NO_BITMAP a bitmap embedded in the font could be loaded in place of the
    // outline, leaving no curves to walk.
    EXPECT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, character),
                            FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT),
              0);
    // Points as 16.16, where the midpoints FreeType makes between two conic
    // controls are exact (in 26.6 they would be rounded).
    FT_Outline_Funcs funcs{};
    // Shifts the 26.6 coordinates left by 10 bits before the callbacks see them: 1.0 is 64,
    // becomes 65536, and is 1.0 again after division by kUnit.
    funcs.shift = 10;
    // The lambdas capture nothing, so they convert to the C function pointers FreeType wants, and
    // the samples travel through the user pointer. Returning 0 lets the walk go on; another value
    // would end it with an error.
    funcs.move_to = [](const FT_Vector* to, void* user) {
        static_cast<CurveSamples*>(user)->current = Point{to->x / kUnit, to->y / kUnit};
        return 0;
    };
    // A straight line has no chord error, so it only moves the current point and adds neither
    // samples nor a curve.
    funcs.line_to = funcs.move_to;
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        CurveSamples& out = *static_cast<CurveSamples*>(user);
        const Point p0 = out.current, p1{c->x / kUnit, c->y / kUnit}, p2{to->x / kUnit, to->y / kUnit};
        // Both ends are included, giving 201 points a curve. The weights sum to 1 at each step;
        // halfway they are 0.25, 0.5 and 0.25.
        for (int k = 0; k <= 200; ++k) {
            const double t = k / 200.0, u = 1 - t;
            out.points.push_back(
                {u * u * p0.x + 2 * t * u * p1.x + t * t * p2.x, u * u * p0.y + 2 * t * u * p1.y + t * t * p2.y});
        }
        ++out.curves;
        out.current = p2;
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        CurveSamples& out = *static_cast<CurveSamples*>(user);
        const Point p0 = out.current, p1{c1->x / kUnit, c1->y / kUnit}, p2{c2->x / kUnit, c2->y / kUnit},
                    p3{to->x / kUnit, to->y / kUnit};
        // Cubic curves get twice as many steps as the quadratic ones. They are sampled from the
        // font's own cubics, so the error of turning them into quadratic pieces is measured along
        // with that of the chords.
        for (int k = 0; k <= 400; ++k) {
            const double t = k / 400.0, u = 1 - t;
            out.points.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                  u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
        }
        ++out.curves;
        out.current = p3;
        return 0;
    };
    CurveSamples out;
    EXPECT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &out), 0);
    // The face belongs to the library and is released before it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

class Tolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(Tolerance, KeepsEveryChordWithinTheToleranceOfTheCurve) {
    const ToleranceCase& c = GetParam();
    Face& face = OpenFace(c.face);
    const double scale = ScaleOf(face);
    LetteringValues values;
    values.keepOverlaps = true;  // the contours exactly as read
    values.options.tolerance = c.tolerance;
    const std::vector<GlyphRecords> glyphs = Letter(face, std::u16string(1, c.character), values);
    ASSERT_EQ(glyphs.size(), 1u);
    const std::vector<Polyline>& drawn = glyphs[0].polylines;

    const CurveSamples curves = FreeTypeCurves(face.glyphs, c.character);
    double worst = 0.0;
    // Takes the distance from each sample on the true curve to the nearest drawn edge, after
    // scaling the sample from glyph units to drawing units. The largest is the chord error that
    // the tolerance has to bound.
    for (const Point& p : curves.points) worst = std::max(worst, OutlineDistance({p.x * scale, p.y * scale}, drawn));
    // Makes sure that the callbacks met real curves, since straight lines add no samples.
    ASSERT_GT(curves.curves, 4u);
    // The small factor allows for rounding in the samples and the scale: 0.5 may come out as
    // 0.50005.
    EXPECT_LE(worst, c.tolerance * 1.0001);
    // Not by chance: a tenth of the tolerance would not have held.
    EXPECT_GT(worst, c.tolerance / 10);
}

INSTANTIATE_TEST_SUITE_P(Faces, Tolerance,
                         ::testing::Values(ToleranceCase{"IPAGothicSHalf", "IPAGothic", u'S', 0.5},
                                           ToleranceCase{"IPAGothicSFine", "IPAGothic", u'S', 0.02},
                                           ToleranceCase{"DejaVuOHalf", "DejaVu Sans", u'@', 0.5},
                                           ToleranceCase{"DejaVuOFine", "DejaVu Sans", u'@', 0.02},
                                           ToleranceCase{"NotoCffSHalf", "Noto Sans CJK JP", u'S', 0.5},
                                           ToleranceCase{"NotoCffSFine", "Noto Sans CJK JP", u'S', 0.02},
                                           ToleranceCase{"NotoCffKanjiFine", "Noto Sans CJK JP", u'袋', 0.005}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Tolerance, FinerTakesMorePointsAndTheCutIsNamedByTheTolerance) {
    Face& face = OpenFace("IPAGothic");
    // The number of points drawn for one "S" at the given tolerance, over all its polylines.
    auto points = [&](double tolerance) {
        LetteringValues values;
        values.options.tolerance = tolerance;
        std::size_t count = 0;
        const std::vector<GlyphRecords> glyphs = Letter(face, u"S", values);
        for (const Polyline& polyline : glyphs.at(0).polylines) count += polyline.size();
        return count;
    };
    EXPECT_LT(points(1.0), points(0.1));
    LetteringValues tooFine;
    // A tolerance this fine would need far more pieces than the layout accepts. The error has to
    // name the tolerance, the value the user can change.
    tooFine.options.tolerance = 1e-9;
    try {
        Letter(face, u"S", tooFine);
        FAIL() << "no error";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(kToleranceLabel), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace rimtext
