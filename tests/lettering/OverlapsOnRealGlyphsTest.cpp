// The overlap check against its definition, on the glyphs users letter
// with: a glyph is joined exactly when the area its contours fill under
// the nonzero rule differs from the even-odd one, or two of its edges cross,
// or two of its contours share a stretch of edge. Clipper computes both
// areas here directly, and every pair of edges is tried, with none of the
// check's shortcuts.

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "glyph/OutlineReader.h"
#include "glyph/Overlaps.h"
#include "platform/linux/fonts/FontResolver.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"

namespace rimtext {
namespace {

double FilledArea(const GlyphContours& contours, ClipperLib::PolyFillType fill) {
    ClipperLib::Paths paths;
    for (std::size_t c = 0; c < contours.Count(); ++c) {
        ClipperLib::Path path;
        for (const TGlyphPoint& p : contours.Contour(c))
            path.emplace_back(std::llround(p.x * 65536.0 * 64), std::llround(p.y * 65536.0 * 64));
        if (path.size() >= 3) paths.push_back(path);
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, fill, fill);
    double area = 0.0;
    for (const ClipperLib::Path& path : solution) area += ClipperLib::Area(path);
    return area / (65536.0 * 64 * 65536.0 * 64);
}

struct Edge {
    TGlyphPoint a, b;
    std::size_t contour, index, count;
};

double Cross(const TGlyphPoint& o, const TGlyphPoint& p, const TGlyphPoint& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
}

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

bool Adjacent(const Edge& e, const Edge& f) {
    return e.contour == f.contour && ((e.index + 1) % e.count == f.index || (f.index + 1) % f.count == e.index);
}

// Two edges that cross at a point inside both, or edges of two contours
// that lie on one line and have a stretch of it in common.
bool CrossOrShare(const Edge& e, const Edge& f) {
    const int d1 = Sign(Cross(e.a, e.b, f.a)), d2 = Sign(Cross(e.a, e.b, f.b));
    const int d3 = Sign(Cross(f.a, f.b, e.a)), d4 = Sign(Cross(f.a, f.b, e.b));
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    if (d1 != 0 || d2 != 0 || d3 != 0 || d4 != 0 || e.contour == f.contour) return false;
    const bool alongX =
        std::fabs(e.b.x - e.a.x) + std::fabs(f.b.x - f.a.x) >= std::fabs(e.b.y - e.a.y) + std::fabs(f.b.y - f.a.y);
    auto low = [&](const Edge& g) { return alongX ? std::min(g.a.x, g.b.x) : std::min(g.a.y, g.b.y); };
    auto high = [&](const Edge& g) { return alongX ? std::max(g.a.x, g.b.x) : std::max(g.a.y, g.b.y); };
    return std::min(high(e), high(f)) > std::max(low(e), low(f));
}

bool AnyCrossOrShare(const GlyphContours& contours) {
    std::vector<Edge> edges;
    for (std::size_t c = 0; c < contours.Count(); ++c) {
        const std::span<const TGlyphPoint> points = contours.Contour(c);
        for (std::size_t i = 0; i < points.size() && points.size() >= 2; ++i)
            edges.push_back({points[i], points[(i + 1) % points.size()], c, i, points.size()});
    }
    // Only edges whose y ranges overlap can meet.
    std::sort(edges.begin(), edges.end(),
              [](const Edge& e, const Edge& f) { return std::min(e.a.y, e.b.y) < std::min(f.a.y, f.b.y); });
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const double top = std::max(edges[i].a.y, edges[i].b.y);
        for (std::size_t j = i + 1; j < edges.size() && std::min(edges[j].a.y, edges[j].b.y) <= top; ++j)
            if (!Adjacent(edges[i], edges[j]) && CrossOrShare(edges[i], edges[j])) return true;
    }
    return false;
}

struct FaceCase {
    const char* name;
    const char* face;
    bool bold;
};
void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

class OverlapsOnRealGlyphs : public ::testing::TestWithParam<FaceCase> {};

TEST_P(OverlapsOnRealGlyphs, AgreeWithTheAreasOfBothFillRulesAndTheEdges) {
    LoadRimtextFontAliases();
    FreeTypeGlyphSource glyphs(GlyphFontChoice{GetParam().face, GetParam().bold, false});
    std::vector<char32_t> characters;
    for (char32_t c = 0x21; c < 0x250; ++c) characters.push_back(c);
    for (char32_t c = 0x3041; c < 0x30FF; ++c) characters.push_back(c);
    for (char32_t c = 0x4E00; c < 0x9FA0; c += 7) characters.push_back(c);  // a spread of the kanji
    std::vector<std::uint8_t> outline;
    GlyphContours contours;
    int overlapping = 0;
    int crossedOrSeamed = 0;
    for (char32_t c : characters) {
        glyphs.ReadGlyphOutline(c, outline);
        for (int subdivisions : {1, 5}) {
            contours.Clear();
            WalkOutline(outline, subdivisions, [&](const ContourPoints& contour) { contours.Add(contour); });
            const double nonZero = FilledArea(contours, ClipperLib::pftNonZero);
            const double evenOdd = FilledArea(contours, ClipperLib::pftEvenOdd);
            // A sliver below a thousandth of a square unit is rounding.
            const bool differ = std::fabs(nonZero - evenOdd) > 1e-3;
            const bool crossOrShare = AnyCrossOrShare(contours);
            ASSERT_EQ(HasOverlaps(contours), differ || crossOrShare)
                << "U+" << std::hex << static_cast<std::uint32_t>(c) << std::dec << " at " << subdivisions
                << " subdivisions: nonzero " << nonZero << ", even-odd " << evenOdd << ", edges "
                << (crossOrShare ? "cross or share a stretch" : "neither cross nor share a stretch");
            // The union leaves nothing to cut twice: no crossing, no seam.
            if (differ || crossOrShare) {
                EXPECT_FALSE(AnyCrossOrShare(UnionOfContours(contours)))
                    << "U+" << std::hex << static_cast<std::uint32_t>(c) << std::dec << " at " << subdivisions
                    << " subdivisions";
            }
            overlapping += differ ? 1 : 0;
            crossedOrSeamed += !differ && crossOrShare ? 1 : 0;
        }
    }
    RecordProperty("overlapping", overlapping);
    RecordProperty("crossed_or_seamed", crossedOrSeamed);
}

INSTANTIATE_TEST_SUITE_P(Faces, OverlapsOnRealGlyphs,
                         ::testing::Values(FaceCase{"IpaPMincho", "IPAPMincho", false},
                                           FaceCase{"IpaGothicBold", "IPAGothic", true},
                                           FaceCase{"DejaVuSans", "DejaVu Sans", false},
                                           FaceCase{"NotoSansCjkJp", "Noto Sans CJK JP", false},
                                           FaceCase{"Inter", "Inter", false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
