// Hatching of real glyphs (IPA faces and DejaVu Sans through FreeType):
// the production path against the long-way reference byte for byte, and
// the hatch lines checked against the outline they fill.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lettering/OutlineGlyph.h"
#include "glyph/OutlineReader.h"
#include "dxf/DxfDocument.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"
#include "tests/hatch/HatchTestSupport.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

constexpr int kSubdivisions = 5;

std::vector<ContourPoints> Contours(GlyphSource& source, char32_t c) {
    std::vector<ContourPoints> contours;
    const std::vector<std::uint8_t> outline = source.GetGlyphOutline(c);
    WalkOutline(outline, kSubdivisions, [&](const ContourPoints& contour) { contours.push_back(contour); });
    return contours;
}

struct GlyphCase {
    const char* name;
    const char* face;
    const char32_t* text;
    double height;
    double pitch;
    double widthFactor;
    double obliqueDegrees;
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

GlyphPlacement PlacementFor(const GlyphCase& c, int index) {
    GlyphPlacement placement;
    // About the scale of the Create command for a 200 high text.
    placement.scale = c.height / 140.0;
    placement.widthFactor = c.widthFactor;
    placement.oblique = std::tan(c.obliqueDegrees * 3.14159265358979323846 / 180.0);
    placement.originX = 180.0 * index * std::fabs(placement.scale) + 0.123;
    placement.originY = 7.5;
    return placement;
}

class HatchRealGlyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(HatchRealGlyphs, MatchReferenceByteForByte) {
    const GlyphCase& c = GetParam();
    FreeTypeGlyphSource source(GlyphFontChoice{c.face});
    const HatchGrid grid = MakeHatchGrid(c.height, c.pitch);
    int index = 0;
    std::size_t lineRecords = 0;
    for (const char32_t* p = c.text; *p != 0; ++p, ++index) {
        const std::vector<ContourPoints> contours = Contours(source, *p);
        const GlyphPlacement placement = PlacementFor(c, index);
        const test::HatchRun fast = test::HatchFast(contours, grid, placement);
        const test::HatchRun reference = test::HatchReference(contours, grid, placement);
        ASSERT_EQ(test::CompareEntries(fast.entries, reference.entries), "")
            << "character U+" << std::hex << static_cast<std::uint32_t>(*p);
        ASSERT_EQ(fast.text, reference.text) << "character U+" << std::hex << static_cast<std::uint32_t>(*p);
        lineRecords += test::ReadLines(fast.text).size();
    }
    EXPECT_GT(lineRecords, 0u);
}

// The whole glyph routine writes the same LINE records after the outline.
TEST_P(HatchRealGlyphs, GlyphRoutineWritesTheSameLines) {
    const GlyphCase& c = GetParam();
    FreeTypeGlyphSource source(GlyphFontChoice{c.face});
    const HatchGrid grid = MakeHatchGrid(c.height, c.pitch);
    const char32_t ch = c.text[0];
    const GlyphPlacement placement = PlacementFor(c, 0);
    test::StringOutput output;
    DxfDocument dxf(output);
    DxfRecordWriter writer(dxf, "0");
    GlyphRunContext context{source,
                            writer,
                            /*building*/ true,
                            /*cadMode*/ false,
                            /*probe*/ nullptr,
                            /*hatch*/ true,
                            /*noOutline*/ true,
                            grid};
    OutlineGlyph(context, ch, GlyphOrigin{placement.originX, placement.originY}, kSubdivisions, placement.scale,
                 placement.widthFactor, placement.oblique);
    dxf.Flush();
    const test::HatchRun reference = test::HatchReference(Contours(source, ch), grid, placement);
    EXPECT_EQ(output.text, reference.text);
}

constexpr char32_t kLatin[] = U"IJCAD Rimtext@&%08gBQ";
constexpr char32_t kJapanese[] = U"袋文字あぬアヌ漢鬱龍〒。";
constexpr char32_t kShort[] = U"袋R";

INSTANTIATE_TEST_SUITE_P(Table, HatchRealGlyphs,
                         ::testing::Values(GlyphCase{"LatinUpright", "DejaVu Sans", kLatin, 200, 2, 1, 0},
                                           GlyphCase{"LatinMirrored", "DejaVu Sans", kLatin, 200, 2, -1, 0},
                                           GlyphCase{"LatinUpsideDown", "DejaVu Sans", kLatin, -200, 2, 1, 0},
                                           GlyphCase{"LatinOblique", "DejaVu Sans", kLatin, 200, 1.5, 0.8, 15},
                                           GlyphCase{"LatinCoarse", "DejaVu Sans", kLatin, 200, 25, 1, 0},
                                           GlyphCase{"MinchoUpright", "IPAPMincho", kJapanese, 200, 2, 1, 0},
                                           GlyphCase{"MinchoMirroredUpsideDown", "IPAPMincho", kJapanese, -200, 3, -1.2,
                                                     -10},
                                           GlyphCase{"GothicOblique", "IPAGothic", kJapanese, 200, 1, 1, 20},
                                           GlyphCase{"GothicSmall", "IPAGothic", kJapanese, 2.5, 0.1, 1, 0},
                                           GlyphCase{"MinchoFine", "IPAPMincho", kShort, 200, 0.05, 1, 0},
                                           GlyphCase{"GothicFineMirrored", "IPAGothic", kShort, 200, 0.05, -1, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- The lines against the outline -------------------------------------------

struct Point2 {
    double x, y;
};

using Outline = std::vector<std::vector<Point2>>;

Outline DrawingOutline(const std::vector<ContourPoints>& contours, const GlyphPlacement& g) {
    Outline outline;
    for (const ContourPoints& c : contours) {
        std::vector<Point2> polygon;
        for (int i = 0; i < c.count; ++i) {
            const TGlyphPoint& p = c.points[static_cast<std::size_t>(i)];
            polygon.push_back(
                {p.x * g.scale * g.widthFactor + p.y * g.scale * g.oblique + g.originX, p.y * g.scale + g.originY});
        }
        outline.push_back(polygon);
    }
    return outline;
}

// A hatch line may run along a flat edge that lies on it (a stroke's top
// or bottom): its middle is then on the outline rather than inside.
bool OnOutline(const Outline& outline, Point2 q) {
    for (const auto& polygon : outline)
        for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const Point2 a = polygon[j];
            const Point2 b = polygon[i];
            if (std::fabs(a.y - q.y) < 0.00002 && std::fabs(b.y - q.y) < 0.00002 && q.x >= std::min(a.x, b.x) &&
                q.x <= std::max(a.x, b.x))
                return true;
        }
    return false;
}

bool InsideEvenOdd(const Outline& outline, Point2 q) {
    bool inside = false;
    for (const auto& polygon : outline) {
        for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const Point2 a = polygon[i];
            const Point2 b = polygon[j];
            if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
    }
    return inside;
}

// Where the edge a-b passes through the height y of the segment x1-x2, as
// a fraction of the segment; -1 when it does not pass through (an edge
// that ends on the line only meets it).
double CrossingAlong(Point2 a, Point2 b, double y, double x1, double x2) {
    constexpr double kOnLine = 0.000001;
    if (!((a.y < y - kOnLine && b.y > y + kOnLine) || (a.y > y + kOnLine && b.y < y - kOnLine))) return -1;
    const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    const double t = (x - x1) / (x2 - x1);
    return t;
}

class HatchInsideOutline : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(HatchInsideOutline, LinesLieInsideAndCrossNoEdge) {
    const GlyphCase& c = GetParam();
    FreeTypeGlyphSource source(GlyphFontChoice{c.face});
    const HatchGrid grid = MakeHatchGrid(c.height, c.pitch);
    int index = 0;
    for (const char32_t* p = c.text; *p != 0; ++p, ++index) {
        SCOPED_TRACE(testing::Message() << "character U+" << std::hex << static_cast<std::uint32_t>(*p));
        const std::vector<ContourPoints> contours = Contours(source, *p);
        const GlyphPlacement placement = PlacementFor(c, index);
        const Outline outline = DrawingOutline(contours, placement);
        const auto lines = test::ReadLines(test::HatchFast(contours, grid, placement).text);
        // Every character of the table but the space has an inside the pitch reaches.
        if (*p != U' ') {
            EXPECT_FALSE(lines.empty()) << "no hatch line";
        }
        int outside = 0, crossed = 0;
        std::ostringstream firstFault;
        firstFault.precision(10);
        for (const test::DxfLine& l : lines) {
            ASSERT_EQ(l.y1, l.y2);
            const Point2 middle{(l.x1 + l.x2) / 2, l.y1};
            if (!InsideEvenOdd(outline, middle) && !OnOutline(outline, middle) && outside++ == 0)
                firstFault << "outside: y " << l.y1 << " from " << l.x1 << " to " << l.x2 << "; ";
            // An edge may meet the line only at its ends (the written ends
            // are rounded to six decimals).
            const double margin = 0.00002 / std::fabs(l.x2 - l.x1);
            for (const auto& polygon : outline)
                for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
                    const double t = CrossingAlong(polygon[j], polygon[i], l.y1, l.x1, l.x2);
                    if (t > margin && t < 1 - margin && crossed++ == 0)
                        firstFault << "crossed: y " << l.y1 << " from " << l.x1 << " to " << l.x2
                                   << " by the edge at x " << polygon[i].x << "; ";
                }
        }
        EXPECT_EQ(outside, 0) << "of " << lines.size() << " lines; " << firstFault.str();
        EXPECT_EQ(crossed, 0) << "of " << lines.size() << " lines; " << firstFault.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HatchInsideOutline,
                         ::testing::Values(GlyphCase{"Latin", "DejaVu Sans", kLatin, 200, 0.7, 1, 0},
                                           GlyphCase{"LatinMirroredOblique", "DejaVu Sans", kLatin, -200, 0.9, -1, 12},
                                           GlyphCase{"Mincho", "IPAPMincho", kJapanese, 200, 0.5, 1, 0},
                                           GlyphCase{"GothicUpsideDown", "IPAGothic", kJapanese, -200, 0.5, 1, 0},
                                           GlyphCase{"GothicUpright", "IPAGothic", kJapanese, 200, 0.5, 1, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// A whole document of hatched glyphs, mirrored so that every LINE runs
// right to left, read back by ezdxf.
TEST(HatchDocument, OpensInARealReader) {
    FreeTypeGlyphSource source(GlyphFontChoice{"IPAPMincho"});
    test::StringOutput output;
    DxfDocument dxf(output);
    AppendDxfStart(dxf);
    DxfRecordWriter writer(dxf, "0");
    GlyphRunContext context{source,
                            writer,
                            /*building*/ true,
                            /*cadMode*/ false,
                            /*probe*/ nullptr,
                            /*hatch*/ true,
                            /*noOutline*/ false,
                            MakeHatchGrid(200, 2)};
    double penX = 0;
    for (const char32_t c : std::u32string(U"袋文字R")) {
        OutlineGlyph(context, c, GlyphOrigin{penX, 10}, kSubdivisions, 1.4, -1.0, 0.1);
        penX -= 200;
    }
    AppendDxfEnd(dxf);
    const auto lines = test::ReadLines(output.text);
    ASSERT_GT(lines.size(), 100u);
    for (const test::DxfLine& l : lines) EXPECT_GT(l.x1, l.x2);
    test::TempDir dir;
    test::WriteFileBytes(dir / "hatch.dxf", output.text);
    EXPECT_EQ(test::EzdxfAuditErrors(dir / "hatch.dxf"), "");
}

// With the scale the Create command derives (the top of "A" 200 high) the
// hatch lines of IPAGothic fall exactly on many of its flat stroke edges;
// where the outline steps across a line along such an edge the line must
// still have an even number of crossings, or it is lost for the glyph.
TEST(HatchRealGlyphLines, EveryLineCrossesEachGlyphAnEvenNumberOfTimes) {
    for (const char* face : {"IPAGothic", "DejaVu Sans"}) {
        FreeTypeGlyphSource source(GlyphFontChoice{face});
        double top = 0.0;
        for (const ContourPoints& c : Contours(source, U'A'))
            for (int i = 0; i < c.count; ++i) top = std::max(top, c.points[static_cast<std::size_t>(i)].y);
        ASSERT_GT(top, 0.0);
        for (const double pitch : {2.0, 0.5}) {
            const HatchGrid grid = MakeHatchGrid(200, pitch);
            GlyphPlacement placement;
            placement.scale = 200 / top;
            for (const char32_t* p = U"袋文字東京都千代田区丸の内一丁目EFHLT"; *p != 0; ++p) {
                HatchHits hits;
                for (const ContourPoints& c : Contours(source, *p)) CollectHatchHits(hits, grid, c, placement);
                std::map<std::int32_t, int> perLine;
                for (const TKpPos& e : hits.Entries()) ++perLine[e.no];
                for (const auto& [no, n] : perLine)
                    EXPECT_EQ(n % 2, 0) << face << " pitch " << pitch << " U+" << std::hex
                                        << static_cast<std::uint32_t>(*p) << std::dec << " line " << no;
            }
        }
    }
}

}  // namespace
}  // namespace rimtext
