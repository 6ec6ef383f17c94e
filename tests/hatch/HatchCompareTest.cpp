// The production hatching against the long-way reference on many small
// random outlines built to hit the rules' corners: vertices exactly on hatch
// lines, repeated and nearly repeated points, self-crossing contours,
// pitches finer than the coincidence tolerance, mirrored, upside-down and
// oblique placements. Entries and LINE bytes must be identical.

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "tests/hatch/HatchTestSupport.h"

namespace rimtext {
namespace {

struct CompareCase {
    const char* name;
    double height;
    double pitch;
    double scale;
    double widthFactor;
    double oblique;
    double originY;
    double jitter;  // size of the near-repeat offsets, in glyph units
    int glyphs = 150;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

class HatchMatchesReference : public ::testing::TestWithParam<CompareCase> {};

TEST_P(HatchMatchesReference, OnRandomOutlines) {
    const CompareCase& c = GetParam();
    const HatchGrid grid = MakeHatchGrid(c.height, c.pitch);
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> coordinate(0, 60);
    std::uniform_int_distribution<int> pointCount(1, 24);
    std::uniform_int_distribution<int> contourCount(1, 4);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int glyph = 0; glyph < c.glyphs; ++glyph) {
        std::vector<ContourPoints> contours;
        const int contourTotal = contourCount(random);
        for (int k = 0; k < contourTotal; ++k) {
            test::Polygon polygon;
            const int n = pointCount(random);
            for (int i = 0; i < n; ++i) {
                const int what = kind(random);
                if (what == 0 && !polygon.empty()) {
                    polygon.push_back(polygon.back());  // repeated point
                } else if (what == 1 && !polygon.empty()) {
                    // a point within the tolerances of the previous one
                    polygon.push_back({polygon.back().first + c.jitter, polygon.back().second - c.jitter * 0.6});
                } else if (what == 2 && !polygon.empty()) {
                    // same height as the previous point: an edge along a line
                    polygon.push_back({static_cast<double>(coordinate(random)), polygon.back().second});
                } else {
                    polygon.push_back(
                        {static_cast<double>(coordinate(random)), static_cast<double>(coordinate(random))});
                }
            }
            if (kind(random) < 3 && polygon.size() > 2)  // closing edge within the tolerance
                polygon.push_back({polygon.front().first + c.jitter * 0.3, polygon.front().second + c.jitter * 0.2});
            contours.push_back(test::MakeContour(polygon));
        }
        GlyphPlacement placement;
        placement.scale = c.scale;
        placement.widthFactor = c.widthFactor;
        placement.oblique = c.oblique;
        placement.originX = 13.0 * glyph;
        placement.originY = c.originY;
        const test::HatchRun fast = test::HatchFast(contours, grid, placement);
        const test::HatchRun reference = test::HatchReference(contours, grid, placement);
        ASSERT_EQ(test::CompareEntries(fast.entries, reference.entries), "") << "glyph " << glyph;
        ASSERT_EQ(fast.text, reference.text) << "glyph " << glyph;
    }
}

// Streamed a band of lines at a time, the glyph gives the same LINE records
// in the same order, however narrow the bands: the vertex rule's last entry
// is carried from band to band and from contour to contour.
TEST_P(HatchMatchesReference, StreamedInBandsOnRandomOutlines) {
    const CompareCase& c = GetParam();
    const HatchGrid grid = MakeHatchGrid(c.height, c.pitch);
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> coordinate(0, 60);
    std::uniform_int_distribution<int> pointCount(1, 24);
    std::uniform_int_distribution<int> contourCount(1, 5);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int glyph = 0; glyph < c.glyphs; ++glyph) {
        std::vector<ContourPoints> contours;
        const int contourTotal = contourCount(random);
        for (int k = 0; k < contourTotal; ++k) {
            test::Polygon polygon;
            const int n = pointCount(random);
            for (int i = 0; i < n; ++i) {
                const int what = kind(random);
                if (what == 0 && !polygon.empty()) {
                    polygon.push_back(polygon.back());
                } else if (what == 1 && !polygon.empty()) {
                    polygon.push_back({polygon.back().first + c.jitter, polygon.back().second - c.jitter * 0.6});
                } else if (what == 2 && !polygon.empty()) {
                    polygon.push_back({static_cast<double>(coordinate(random)), polygon.back().second});
                } else if (what == 3 && k > 0) {
                    // a vertex of the previous contour: contours that touch
                    const ContourPoints& before = contours.back();
                    const TGlyphPoint p = before.points[static_cast<std::size_t>(before.count - 1)];
                    polygon.push_back({p.x, p.y});
                } else {
                    polygon.push_back(
                        {static_cast<double>(coordinate(random)), static_cast<double>(coordinate(random))});
                }
            }
            contours.push_back(test::MakeContour(polygon));
        }
        GlyphPlacement placement;
        placement.scale = c.scale;
        placement.widthFactor = c.widthFactor;
        placement.oblique = c.oblique;
        placement.originX = 13.0 * glyph;
        placement.originY = c.originY;
        const test::HatchRun reference = test::HatchReference(contours, grid, placement);
        for (const std::size_t band : {std::size_t{1}, std::size_t{5}, std::size_t{40}, kHatchBandCandidates})
            ASSERT_EQ(test::HatchStreamed(contours, grid, placement, band), reference.text)
                << "glyph " << glyph << ", bands of " << band;
    }
}

// Contours that meet where one ends and the next begins: the entry before
// the second contour's first crossing is the first one's last, which the
// vertex rule compares with it, however the lines are cut into bands.
struct MeetingCase {
    const char* name;
    double height;
    double pitch;
    double scale;
    std::vector<test::Polygon> contours;
};

void PrintTo(const MeetingCase& c, std::ostream* os) { *os << c.name; }

class StreamedWhereContoursMeet : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(StreamedWhereContoursMeet, GivesTheReferenceLines) {
    const MeetingCase& c = GetParam();
    const HatchGrid grid = MakeHatchGrid(c.height, c.pitch);
    std::vector<ContourPoints> contours;
    for (const test::Polygon& polygon : c.contours) contours.push_back(test::MakeContour(polygon));
    GlyphPlacement placement;
    placement.scale = c.scale;
    const test::HatchRun reference = test::HatchReference(contours, grid, placement);
    ASSERT_FALSE(test::ReadLines(reference.text).empty());
    for (const std::size_t band : {1, 2, 3, 5, 8, 40, 1000})
        EXPECT_EQ(test::HatchStreamed(contours, grid, placement, band), reference.text) << "bands of " << band;
}

// Lines on the whole numbers (H = 57.2, P = 1), or 0.000004 apart at a
// scale of 0.0001 (0.04 glyph units), closer than the coincidence
// tolerance: the apexes lie on neighbouring lines.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamedWhereContoursMeet,
    ::testing::Values(
        // The second triangle stands on the first one's apex, on a line;
        // its first crossing there is on its second edge. The box beside
        // them crosses the same lines, so that a wrong count there drops
        // its segment.
        MeetingCase{"ApexOnApex", 57.2, 1, 1, {{{0, 0}, {10, 0}, {5, 10}}, {{0, 20}, {10, 20}, {5, 10}}}},
        MeetingCase{"ApexOnApexBesideABox",
                    57.2,
                    1,
                    1,
                    {{{20, 0}, {30, 0}, {30, 15}, {20, 15}}, {{0, 0}, {10, 0}, {5, 10}}, {{0, 20}, {10, 20}, {5, 10}}}},
        MeetingCase{"ApexAboveApexOnTheNextLine",
                    0.01,
                    0.000004,
                    0.0001,
                    {{{0, 0}, {60, 0}, {30, 30}}, {{0, 60.03}, {60, 60.03}, {30, 30.03}}}},
        MeetingCase{"NarrowApexAboveApexBesideABox",
                    0.01,
                    0.000004,
                    0.0001,
                    {{{45, 25}, {60, 25}, {60, 35}, {45, 35}},
                     {{20, 0}, {40, 0}, {30, 30}},
                     {{20, 60.02}, {40, 60.02}, {30, 30.02}}}}),
    [](const auto& row) { return std::string(row.param.name); });

// H = 57.2, P = 1 puts lines on the whole numbers -19 ... 81, where the
// random vertices lie.
INSTANTIATE_TEST_SUITE_P(
    Table, HatchMatchesReference,
    ::testing::Values(
        CompareCase{"Upright", 57.2, 1, 1, 1, 0, 0, 0.000004}, CompareCase{"Mirrored", 57.2, 1, 1, -1, 0, 0, 0.000004},
        CompareCase{"UpsideDown", -57.2, 1, -1, 1, 0, 0, 0.000004},
        CompareCase{"Oblique", 57.2, 1, 1, 1, 0.25, 0, 0.000004},
        CompareCase{"ObliqueMirroredUpsideDown", -57.2, 1, -1, -0.75, -0.3, 0, 0.000004},
        CompareCase{"Stretched", 57.2, 1, 1, 2.5, 0, 0, 0.000004},
        CompareCase{"OffLines", 57.2, 1, 1, 1, 0, 0.37, 0.000004},
        CompareCase{"Coarse", 200, 20, 1.3, 1, 0, 5, 0.000004}, CompareCase{"Fine", 60, 0.05, 1, 1, 0, 0, 0.000004, 15},
        CompareCase{"FineUpsideDown", -60, 0.05, -1, 1, 0, 0, 0.000004, 15},
        // Lines 0.000004 apart, closer than the coincidence tolerance: the
        // last entry may come from the neighbouring line.
        CompareCase{"PitchBelowTolerance", 0.001, 0.000004, 0.00001, 1, 0, 0, 0.3},
        CompareCase{"PitchBelowToleranceMirrored", 0.001, 0.000004, 0.00001, -1, 0.2, 0, 0.3},
        CompareCase{"ZeroWidth", 57.2, 1, 1, 0, 0, 0, 0.000004}, CompareCase{"OneLine", 1, 2, 1, 1, 0, 3, 0.000004}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
