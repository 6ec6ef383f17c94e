// Lettering in fonts that draw glyphs from overlapping contours (Inter, as
// variable fonts do): the union is written, and everything else keeps its
// bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::Cli;
using test::RunCli;

namespace fs = std::filesystem;
using test::DxfPoint;
using test::DxfShapes;
using Polylines = std::vector<std::vector<DxfPoint>>;

// The file rimtext-cli writes for `args`.
std::string Lettering(std::vector<std::string> args) {
    test::TempDir dir;
    const fs::path out = dir / "out.dxf";
    args.insert(args.end(), {"-o", out.string()});
    const test::CommandResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return test::ReadFileBytes(out);
}

double Cross(const DxfPoint& o, const DxfPoint& p, const DxfPoint& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
}

// Segments that pass through each other (touching does not count).
bool Cross(const DxfPoint& a, const DxfPoint& b, const DxfPoint& c, const DxfPoint& d) {
    const double d1 = Cross(a, b, c), d2 = Cross(a, b, d), d3 = Cross(c, d, a), d4 = Cross(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether any two edges of the closed polylines cross, within one polyline
// or between two.
bool AnyCrossing(const Polylines& polylines) {
    struct Edge {
        std::size_t polyline, index;
        DxfPoint a, b;
    };
    std::vector<Edge> edges;
    for (std::size_t p = 0; p < polylines.size(); ++p)
        for (std::size_t i = 0; i < polylines[p].size(); ++i)
            edges.push_back({p, i, polylines[p][i], polylines[p][(i + 1) % polylines[p].size()]});
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j)
            if (Cross(edges[i].a, edges[i].b, edges[j].a, edges[j].b)) return true;
    return false;
}

// Inside the letter as the font means it: the nonzero rule over the
// contours as read.
bool InsideLetter(const Polylines& contours, const DxfPoint& p) {
    int winding = 0;
    for (const std::vector<DxfPoint>& contour : contours) {
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const DxfPoint& a = contour[i];
            const DxfPoint& b = contour[(i + 1) % contour.size()];
            if (a.y <= p.y) {
                if (b.y > p.y && Cross(a, b, p) > 0) ++winding;
            } else if (b.y <= p.y && Cross(a, b, p) < 0) {
                --winding;
            }
        }
    }
    return winding != 0;
}

struct HatchFaults {
    int outside = 0;     // hatch pieces whose middle lies outside the letter
    int gapsInside = 0;  // gaps between two pieces on one line inside the letter
};

HatchFaults CheckHatching(const DxfShapes& hatching, const Polylines& letter) {
    HatchFaults faults;
    std::map<double, std::vector<std::pair<double, double>>> rows;
    for (const test::DxfSegment& line : hatching.lines) {
        const DxfPoint middle{(line.from.x + line.to.x) / 2, (line.from.y + line.to.y) / 2};
        if (!InsideLetter(letter, middle)) ++faults.outside;
        rows[line.from.y].emplace_back(std::min(line.from.x, line.to.x), std::max(line.from.x, line.to.x));
    }
    for (auto& [y, pieces] : rows) {
        std::sort(pieces.begin(), pieces.end());
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            const double from = pieces[i].second, to = pieces[i + 1].first;
            if (to - from > 1e-3 && InsideLetter(letter, {(from + to) / 2, y})) ++faults.gapsInside;
        }
    }
    return faults;
}

struct GlyphCase {
    const char* name;
    const char* text;
};
void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }

class InterGlyphs : public ::testing::TestWithParam<GlyphCase> {};

// Inter draws these from overlapping contours. As read they cross inside
// the letter; written as their union, no outline crosses another, every
// hatch piece lies inside the letter and none of the letter is left out.
TEST_P(InterGlyphs, AreWrittenAsTheUnionOfTheirContours) {
    const std::vector<std::string> args = {"--font", "Inter", "--hatch", "--pitch", "3", GetParam().text};
    std::vector<std::string> keep = args;
    keep.push_back("--keep-overlaps");
    const DxfShapes asRead = test::ReadDxfShapes(Lettering(keep));
    const DxfShapes merged = test::ReadDxfShapes(Lettering(args));
    ASSERT_FALSE(merged.polylines.empty());
    ASSERT_FALSE(merged.lines.empty());

    EXPECT_TRUE(AnyCrossing(asRead.polylines)) << "Inter's glyph no longer overlaps: pick another";
    EXPECT_FALSE(AnyCrossing(merged.polylines));
    const HatchFaults faults = CheckHatching(merged, asRead.polylines);
    EXPECT_EQ(faults.outside, 0);
    EXPECT_EQ(faults.gapsInside, 0);
    // The union fills the letter: what is inside its outline is inside the
    // contours as read, and the other way round.
    for (const test::DxfSegment& line : merged.lines) {
        const DxfPoint middle{(line.from.x + line.to.x) / 2, (line.from.y + line.to.y) / 2};
        EXPECT_TRUE(InsideLetter(merged.polylines, middle));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InterGlyphs,
                         ::testing::Values(GlyphCase{"A", "A"}, GlyphCase{"G", "G"}, GlyphCase{"P", "P"},
                                           GlyphCase{"Q", "Q"}, GlyphCase{"R", "R"}, GlyphCase{"e", "e"},
                                           GlyphCase{"f", "f"}, GlyphCase{"k", "k"}, GlyphCase{"t", "t"},
                                           GlyphCase{"Four", "4"}, GlyphCase{"Ampersand", "&"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Read contour by contour, the even-odd hatching leaves the overlaps
// empty: what the union mends.
TEST(InterAsRead, HatchingLeavesHolesWhereContoursOverlap) {
    const DxfShapes asRead =
        test::ReadDxfShapes(Lettering({"--font", "Inter", "--hatch", "--pitch", "3", "--keep-overlaps", "AR"}));
    EXPECT_GT(CheckHatching(asRead, asRead.polylines).gapsInside, 0);
}

// The union's records are the same from run to run and machine to
// machine: its start points and order are fixed. The hash comes from
// Debian 12's Inter.
TEST(InterUnion, KeepsItsBytes) {
    const std::string first = Lettering({"--font", "Inter", "--hatch", "--pitch", "3", "AR"});
    EXPECT_EQ(Lettering({"--font", "Inter", "--hatch", "--pitch", "3", "AR"}), first);
    test::TempDir dir;
    test::WriteFileBytes(dir / "ar.dxf", first);
    const test::CommandResult sum = test::RunCommand({"/usr/bin/sha256sum", (dir / "ar.dxf").string()});
    ASSERT_EQ(sum.exitCode, 0) << sum.output;
    EXPECT_EQ(sum.output.substr(0, 64), "cc432d8ccb4822169592ca4fe3bcc3a4dc92e4c3c1f3fdab6d3fad4fa444c013");
    EXPECT_EQ(test::EzdxfAuditErrors(dir / "ar.dxf"), "");
}

struct FaceCase {
    const char* name;
    const char* face;
};
void PrintTo(const FaceCase& c, std::ostream* os) { *os << c.name; }

class GlyphsWithoutOverlaps : public ::testing::TestWithParam<FaceCase> {};

// Glyphs whose contours do not overlap are written exactly as read: the
// files with and without --keep-overlaps are the same bytes, upright,
// turned, mirrored, oblique and hatched.
TEST_P(GlyphsWithoutOverlaps, KeepTheirBytes) {
    const std::vector<std::vector<std::string>> settings = {
        {},
        {"--height", "-200", "--width", "-1", "--hatch"},
        {"--width", "-0.8", "--oblique", "15", "--hatch", "--pitch", "0.7"},
        {"--no-outline", "--pitch", "4", "--subdivisions", "10"},
    };
    for (const char* text : {"袋文字AutoCAD", "Oо鬱袋S gAjÅ%&@ 1.5", "あいう、カナ。漢字"}) {
        for (const std::vector<std::string>& setting : settings) {
            std::vector<std::string> args = {"--font", GetParam().face, text};
            args.insert(args.end(), setting.begin(), setting.end());
            const std::string merged = Lettering(args);
            args.push_back("--keep-overlaps");
            EXPECT_TRUE(merged == Lettering(args)) << text << " with " << setting.size() << " settings";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GlyphsWithoutOverlaps,
                         ::testing::Values(FaceCase{"MsPMincho", "ＭＳ Ｐ明朝"}, FaceCase{"IpaGothic", "IPAGothic"},
                                           FaceCase{"DejaVuSans", "DejaVu Sans"},
                                           FaceCase{"NotoSansCjkJp", "Noto Sans CJK JP"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
