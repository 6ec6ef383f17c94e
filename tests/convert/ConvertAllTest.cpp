// A whole drawing's conversion, the parts that need no host process: where
// an aligned TEXT's lettering goes, and the extents it is placed by.

#include "convert/ConvertAll.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/convert/FakeHost.h"

namespace rimtext {
namespace {

using test::FakeDrawing;
using test::FakeText;
using test::FakeTextEntity;

// One TEXT's placement. The lettering of every case but the mirrored ones
// spans x 1..21 and y 0..10 in its own file, and the alignment point is
// (100, 50).
struct PlacementCase {
    std::string name;
    HostTextAlignment alignment;
    std::int32_t flags = 0;
    LetteringExtents lettering;
    std::array<double, 3> insertion{0.0, 0.0, 0.0};
    std::array<double, 3> alignmentPoint{100.0, 50.0, 0.0};
    double rotation = 0.0;
    // Expected: the lettering's origin goes here, turned and scaled so.
    double insertX, insertY, rotationDegrees, scaleX, scaleY;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name << " (" << c.alignment.horizontal << "," << c.alignment.vertical << ") flags " << c.flags;
}

LetteringExtents Box(double minX, double minY, double maxX, double maxY) {
    LetteringExtents box;
    box.Add(minX, minY);
    box.Add(maxX, maxY);
    return box;
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PutsTheReferencePointOnTheAlignmentPoint) {
    const PlacementCase& c = GetParam();
    const AlignedPlacement placed =
        PlaceByAlignment(c.alignment, c.insertion, c.alignmentPoint, c.rotation, c.lettering, c.flags);
    EXPECT_NEAR(static_cast<double>(placed.insertX), c.insertX, 1e-9);
    EXPECT_NEAR(static_cast<double>(placed.insertY), c.insertY, 1e-9);
    EXPECT_NEAR(placed.rotationDegrees, c.rotationDegrees, 1e-9);
    EXPECT_NEAR(placed.scaleX, c.scaleX, 1e-12);
    EXPECT_NEAR(placed.scaleY, c.scaleY, 1e-12);
}

const LetteringExtents kAbc = Box(1.0, 0.0, 21.0, 10.0);

INSTANTIATE_TEST_SUITE_P(
    Alignments, Placement,
    ::testing::Values(
        PlacementCase{"center", {1, 0}, 0, kAbc, {}, {100.0, 50.0, 0.0}, 0.0, 89.0, 50.0, 0.0, 1.0, 1.0},
        // Turned by 90 degrees, the end of the text lies straight above its
        // origin.
        PlacementCase{"right_turned", {2, 0}, 0, kAbc, {}, {100.0, 50.0, 0.0}, 90.0, 100.0, 29.0, 90.0, 1.0, 1.0},
        PlacementCase{"middle", {4, 0}, 0, kAbc, {}, {100.0, 50.0, 0.0}, 0.0, 89.0, 45.0, 0.0, 1.0, 1.0},
        PlacementCase{"top_right", {2, 3}, 0, kAbc, {}, {100.0, 50.0, 0.0}, 0.0, 79.0, 40.0, 0.0, 1.0, 1.0},
        PlacementCase{"bottom_left", {0, 1}, 0, Box(1.0, -2.0, 21.0, 10.0), {}, {100.0, 50.0, 0.0}, 0.0,
                      100.0, 52.0, 0.0, 1.0, 1.0},
        PlacementCase{"vertical_middle", {1, 2}, 0, kAbc, {}, {100.0, 50.0, 0.0}, 0.0, 89.0, 45.0, 0.0, 1.0, 1.0},
        // A backwards TEXT runs to the left of its origin: its end is the
        // lettering's left edge, and the lettering lies right of the point.
        PlacementCase{"backwards_right", {2, 0}, 2, Box(-21.0, 0.0, -1.0, 10.0), {}, {100.0, 50.0, 0.0}, 0.0,
                      121.0, 50.0, 0.0, 1.0, 1.0},
        // An upside-down TEXT's top is its lettering's lowest point.
        PlacementCase{"upside_down_top", {0, 3}, 4, Box(1.0, -10.0, 21.0, 0.0), {}, {100.0, 50.0, 0.0}, 0.0,
                      100.0, 60.0, 0.0, 1.0, 1.0},
        // Fit: the width from 1..21 stretched to the 40 between the points,
        // the middle on the middle.
        PlacementCase{"fit", {5, 0}, 0, kAbc, {0.0, 0.0, 0.0}, {40.0, 0.0, 0.0}, 0.0, -2.0, 0.0, 0.0, 2.0, 1.0},
        // Aligned: along the line, whatever the TEXT's stored rotation.
        PlacementCase{"aligned_upwards", {3, 0}, 0, kAbc, {0.0, 0.0, 0.0}, {0.0, 40.0, 0.0}, 10.0, 0.0, -2.0,
                      90.0, 2.0, 2.0},
        // Two equal points: the size stays, the middle goes on the point.
        PlacementCase{"fit_without_length", {5, 0}, 0, kAbc, {7.0, 8.0, 0.0}, {7.0, 8.0, 0.0}, 0.0, -4.0, 8.0,
                      0.0, 1.0, 1.0}),
    [](const ::testing::TestParamInfo<PlacementCase>& row) { return row.param.name; });

TEST(Placement, LeftBaselineIsPlacedByTheInsertionPoint) {
    EXPECT_FALSE(PlacedByAlignmentPoint({0, 0}));
    EXPECT_TRUE(PlacedByAlignmentPoint({0, 1}));
    EXPECT_TRUE(PlacedByAlignmentPoint({5, 0}));
}

TEST(LetteringExtentsOfDxf, VerticesAndLineEndsButNotThePolylinesOwnPoint) {
    // The POLYLINE's dummy point at 0,0 lies outside the lettering.
    const std::string dxf =
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
        "  0\r\nPOLYLINE\r\n  8\r\n0\r\n 66\r\n     1\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n"
        "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n5.0\r\n 20\r\n6.0\r\n 30\r\n0.0\r\n"
        "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n7.5\r\n 20\r\n8.0\r\n 30\r\n0.0\r\n"
        "  0\r\nSEQEND\r\n  8\r\n0\r\n"
        "  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n3.0\r\n 20\r\n4.0\r\n 30\r\n0.0\r\n 11\r\n9.0\r\n 21\r\n5.0\r\n"
        " 31\r\n0.0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    const LetteringExtents box = DxfLetteringExtents(dxf);
    EXPECT_EQ(box.minX, 3.0);
    EXPECT_EQ(box.minY, 4.0);
    EXPECT_EQ(box.maxX, 9.0);
    EXPECT_EQ(box.maxY, 8.0);
    EXPECT_TRUE(DxfLetteringExtents("  0\r\nSECTION\r\n  0\r\nEOF\r\n").Empty());
}

// The fields that Aligned and Fit change, and the state's placement.
struct ScaledCase {
    std::string name;
    HostTextAlignment alignment;
    std::string height, width;  // expected afterwards
};

void PrintTo(const ScaledCase& c, std::ostream* out) { *out << c.name; }

class AlignedFields : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(AlignedFields, HeightScalesTheWholeLetteringWidthFactorItsWidth) {
    FakeDrawing drawing;
    FakeText text;
    text.alignment = GetParam().alignment;
    text.insertion = {0.0, 0.0, 0.0};
    text.alignmentPoint = {40.0, 0.0, 0.0};
    FakeTextEntity entity(drawing, text);
    RimtextState state;
    CreateFields fields;
    fields.height = "-2.5";  // upside down: the sign stays
    fields.widthFactor = "0.80";
    int measured = 0;
    PlaceAlignedText(entity, state, fields, [&measured](const CreateFields&) {
        ++measured;
        return Box(0.0, -10.0, 20.0, 0.0);
    });
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(fields.height, GetParam().height);
    EXPECT_EQ(fields.widthFactor, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Scaling, AlignedFields,
                         ::testing::Values(ScaledCase{"aligned", {3, 0}, "-5", "0.80"},
                                           ScaledCase{"fit", {5, 0}, "-2.5", "1.6"},
                                           ScaledCase{"center_keeps_both", {1, 0}, "-2.5", "0.80"}),
                         [](const ::testing::TestParamInfo<ScaledCase>& row) { return row.param.name; });

TEST(AlignedFields, LeftBaselineTextIsNeitherMeasuredNorMoved) {
    FakeDrawing drawing;
    FakeText text;
    FakeTextEntity entity(drawing, text);
    RimtextState state;
    state.SourceInsertX = 3.0L;
    state.SourceRotation = 30.0;
    CreateFields fields;
    const CreateFields before = fields;
    PlaceAlignedText(entity, state, fields, [](const CreateFields&) -> LetteringExtents {
        ADD_FAILURE() << "measured";
        return {};
    });
    EXPECT_EQ(state.SourceInsertX, 3.0L);
    EXPECT_EQ(state.SourceRotation, 30.0);
    EXPECT_EQ(fields.height, before.height);
    EXPECT_EQ(fields.widthFactor, before.widthFactor);
}

}  // namespace
}  // namespace rimtext
