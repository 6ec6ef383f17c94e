// The overlap check against its definition, on the glyphs users letter
// with: a glyph has overlaps exactly when the area its contours fill under
// the nonzero rule differs from the even-odd one. Clipper computes both
// areas here directly, with none of the check's shortcuts.

#include <gtest/gtest.h>

#include <clipper.hpp>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "glyph/OutlineReader.h"
#include "glyph/Overlaps.h"
#include "platform/FontResolver.h"
#include "platform/FreeTypeGlyphSource.h"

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

struct FaceCase {
    const char* name;
    const char* face;
    bool bold;
};
void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

class OverlapsOnRealGlyphs : public ::testing::TestWithParam<FaceCase> {};

TEST_P(OverlapsOnRealGlyphs, AgreeWithTheAreasOfBothFillRules) {
    LoadRimtextFontAliases();
    FreeTypeGlyphSource glyphs(GlyphFontChoice{GetParam().face, GetParam().bold, false});
    std::vector<char32_t> characters;
    for (char32_t c = 0x21; c < 0x250; ++c) characters.push_back(c);
    for (char32_t c = 0x3041; c < 0x30FF; ++c) characters.push_back(c);
    for (char32_t c = 0x4E00; c < 0x9FA0; c += 7) characters.push_back(c);  // a spread of the kanji
    std::vector<std::uint8_t> outline;
    GlyphContours contours;
    int overlapping = 0;
    for (char32_t c : characters) {
        glyphs.ReadGlyphOutline(c, outline);
        for (int subdivisions : {1, 5}) {
            contours.Clear();
            WalkOutline(outline, subdivisions, [&](const ContourPoints& contour) { contours.Add(contour); });
            const double nonZero = FilledArea(contours, ClipperLib::pftNonZero);
            const double evenOdd = FilledArea(contours, ClipperLib::pftEvenOdd);
            // A sliver below a thousandth of a square unit is rounding.
            const bool differ = std::fabs(nonZero - evenOdd) > 1e-3;
            ASSERT_EQ(HasOverlaps(contours), differ)
                << "U+" << std::hex << static_cast<std::uint32_t>(c) << std::dec << " at " << subdivisions
                << " subdivisions: nonzero " << nonZero << ", even-odd " << evenOdd;
            overlapping += differ ? 1 : 0;
        }
    }
    RecordProperty("overlapping", overlapping);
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
