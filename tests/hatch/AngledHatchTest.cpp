// Hatch lines at an angle on literal shapes: along the angle, inside the
// shape from edge to edge, |P| apart across the lines.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "hatch/AngledHatch.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using Points = std::vector<TGlyphPoint>;
constexpr double kPi = 3.14159265358979323846;

GlyphContours Frame() {
    // Outer 100 square at (10, 20), a 40 square hole in it.
    GlyphContours glyph;
    glyph.Add(Points{{10, 20}, {10, 120}, {110, 120}, {110, 20}});
    glyph.Add(Points{{40, 50}, {80, 50}, {80, 90}, {40, 90}});
    return glyph;
}

bool InFrame(double x, double y) {
    const bool outer = x > 10 - 1e-6 && x < 110 + 1e-6 && y > 20 - 1e-6 && y < 120 + 1e-6;
    const bool hole = x > 40 + 1e-6 && x < 80 - 1e-6 && y > 50 + 1e-6 && y < 90 - 1e-6;
    return outer && !hole;
}

class AngledHatch : public ::testing::TestWithParam<double> {};

TEST_P(AngledHatch, LinesRunAtTheAngleInsideTheShapePitchApart) {
    const double angle = GetParam();
    const double pitch = 3.0;
    HatchHits hits;
    std::vector<HatchSegment> segments;
    HatchAtAngle(hits, Frame(), pitch, angle, segments);
    ASSERT_FALSE(segments.empty());
    const double c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
    double total = 0.0;
    for (const HatchSegment& h : segments) {
        const double dx = h.x2 - h.x1, dy = h.y2 - h.y1;
        const double length = std::hypot(dx, dy);
        total += length;
        // Along the angle.
        EXPECT_NEAR((dx * s - dy * c) / length, 0.0, 1e-9);
        // Inside the frame all along, its ends on its edges.
        for (int k = 0; k <= 10; ++k)
            EXPECT_TRUE(InFrame(h.x1 + dx * k / 10, h.y1 + dy * k / 10)) << h.x1 << "," << h.y1;
        // (j + 1/2) P from the origin, measured across the lines.
        const double across = (-h.x1 * s + h.y1 * c) / pitch - 0.5;
        EXPECT_NEAR(across, std::round(across), 1e-9);
    }
    // The lines cover the frame's area: its area over the pitch, to within
    // a line's length at each end.
    const double area = 100 * 100 - 40 * 40;
    EXPECT_NEAR(total * pitch, area, 2 * 150 * pitch);
}

INSTANTIATE_TEST_SUITE_P(Angles, AngledHatch, ::testing::Values(30.0, 45.0, 90.0, -60.0, 135.0),
                         test::NumberedRows("Degrees"));

TEST(AngledHatch, AtANegativePitchTakesItsMagnitude) {
    HatchHits hits;
    std::vector<HatchSegment> positive, negative;
    HatchAtAngle(hits, Frame(), 4.0, 30.0, positive);
    HatchAtAngle(hits, Frame(), -4.0, 30.0, negative);
    ASSERT_EQ(positive.size(), negative.size());
    for (std::size_t i = 0; i < positive.size(); ++i) EXPECT_DOUBLE_EQ(positive[i].x1, negative[i].x1);
}

}  // namespace
}  // namespace rimtext
