// One reading of a TEXT: its control codes, its values, and where its
// lettering goes.

#include "convert/TextReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

// Windows-1252's upper half for the bytes the tests use, nothing else.
class Latin1ish final : public CodePage {
public:
    // Encoding is not supported here: whatever the string, the answer is empty.
    std::optional<std::string> Encode(std::u16string_view, char32_t*) const override { return std::nullopt; }
    // Each byte becomes the code unit of the same number, so 176 (0xB0) gives the degree sign. The
    // cast to unsigned char is needed because a signed char would extend 0xB0 to 0xFFB0.
    std::optional<std::u16string> Decode(std::string_view bytes) const override {
        std::u16string text;
        for (char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            // One missing byte refuses the whole string. 0x81 is 129, the byte behind the "%%129"
            // case.
            if (byte == 0x81) return std::nullopt;  // undefined in 1252
            text.push_back(static_cast<char16_t>(byte));
        }
        return text;
    }
    std::string Name() const override { return "ANSI_1252"; }
};

struct StringCase {
    std::string name;
    std::u16string string;
    // Empty when the string cannot be read at all, as opposed to a code that is merely left
    // standing as text.
    std::optional<std::u16string> text;
    // How many underline and overline codes were dropped from the text, counting both the switch
    // on and the switch off.
    int underlineOverline = 0;
};

void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

class TextStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(TextStrings, AreReadAsACadDrawsThem) {
    const StringCase& c = GetParam();
    const std::optional<TextStringReading> reading = ReadTextString(c.string, Latin1ish());
    // Both sides must agree on whether there is a reading, so after the early return below both
    // optionals hold a value.
    ASSERT_EQ(reading.has_value(), c.text.has_value());
    if (!reading) return;
    EXPECT_EQ(reading->text, *c.text);
    EXPECT_EQ(reading->underlineOverlineCodes, c.underlineOverline);
}

// A code with three digits is a byte for the code page: %%176 gives the degree sign and %%065 an
// A. Two digits make no code and stay as written, while 300 does not fit a byte and refuses the
// string. "%%%" draws one percent sign. In "%%uA%%u %%oB" three codes vanish, leaving "A B" and a
// count of 3.
INSTANTIATE_TEST_SUITE_P(
    Codes, TextStrings,
    ::testing::Values(StringCase{"Dimensions", u"%%c20 45%%d %%p0.1", u"\u230020 45° ±0.1"},
                      StringCase{"UpperCase", u"%%C1%%D%%P", u"\u23001°±"}, StringCase{"Percent", u"100%%%", u"100%"},
                      StringCase{"CodePageByte", u"%%176C %%065", u"°C A"},
                      StringCase{"ByteTheCodePageLacks", u"%%129", std::nullopt},
                      StringCase{"BeyondAByte", u"%%300", std::nullopt},
                      StringCase{"UnderlineAndOverlineLeftOut", u"%%uA%%u %%oB", u"A B", 3},
                      StringCase{"NotACodeStays", u"50% and %%x and %%", u"50% and %%x and %%"},
                      StringCase{"TwoDigitsStay", u"%%12", u"%%12"},
                      StringCase{"ControlCharactersDrawNothing", u"A\n0\nCIRCLE\x7F", u"A0CIRCLE"}),
    [](const ::testing::TestParamInfo<StringCase>& row) { return row.param.name; });

// A byte code that names a control character draws nothing, as the
// control character itself does.
TEST(TextStringBytes, ControlBytesDrawNothing) {
    // Exactly three digits belong to each code, so the letter after them survives: bytes 10, 0,
    // 127 and 31 disappear and A, B, C and D remain.
    const std::optional<TextStringReading> reading = ReadTextString(u"A%%010B%%000C%%127D%%031", Latin1ish());
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->text, u"ABCD");
}

// A TEXT that passes the check, with the fields not set here left at their defaults. The tables
// change it from here, so a reported problem comes from the change alone.
TextEntityValues Ordinary() {
    TextEntityValues text;
    text.string = u"ABC";
    text.height = 10.0;
    return text;
}

struct ValueCase {
    std::string name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(TextEntityValues&);
    TextValueProblem problem;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class TextValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TextValues, AreCheckedBeforeAnyLettering) {
    TextEntityValues text = Ordinary();
    GetParam().change(text);
    EXPECT_EQ(CheckTextValues(text), GetParam().problem);
}

// NaN compares false with every bound, so a range check written as "height <= 0" would let it
// through; it needs a test of its own and is reported as NotFinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The limits themselves count: an oblique angle of exactly 90 and a height of 0 are refused, while
// 0.04 is fine. 1e300 is finite but still too far away. For the normal only the direction matters:
// straight up, straight down and the zero vector are accepted, while (0, 0.6, 0.8), though of
// length 1, leans out of the XY plane.
INSTANTIATE_TEST_SUITE_P(
    Table, TextValues,
    ::testing::Values(
        ValueCase{"Ordinary", [](TextEntityValues&) {}, TextValueProblem::None},
        ValueCase{"TinyHeight", [](TextEntityValues& v) { v.height = 0.04; }, TextValueProblem::None},
        ValueCase{"NaNHeight", [](TextEntityValues& v) { v.height = kNaN; }, TextValueProblem::NotFinite},
        ValueCase{"InfiniteX", [](TextEntityValues& v) { v.insertion[0] = INFINITY; }, TextValueProblem::NotFinite},
        ValueCase{"NaNAlignmentPoint",
                  [](TextEntityValues& v) {
                      v.alignmentPoint = {{kNaN, 0, 0}};
                  },
                  TextValueProblem::NotFinite},
        ValueCase{"ZeroHeight", [](TextEntityValues& v) { v.height = 0.0; }, TextValueProblem::OutOfRange},
        ValueCase{"NegativeWidth", [](TextEntityValues& v) { v.widthFactor = -1.0; }, TextValueProblem::OutOfRange},
        ValueCase{"ObliqueAtNinety", [](TextEntityValues& v) { v.obliqueDegrees = 90.0; },
                  TextValueProblem::OutOfRange},
        ValueCase{"FarAway", [](TextEntityValues& v) { v.insertion[1] = 1e300; }, TextValueProblem::OutOfRange},
        ValueCase{"ExtrudedDown",
                  [](TextEntityValues& v) {
                      v.normal = {0, 0, -1};
                  },
                  TextValueProblem::None},
        ValueCase{"ZeroNormalIsTheDefault",
                  [](TextEntityValues& v) {
                      v.normal = {0, 0, 0};
                  },
                  TextValueProblem::None},
        ValueCase{"Tilted",
                  [](TextEntityValues& v) {
                      v.normal = {0, 0.6, 0.8};
                  },
                  TextValueProblem::NotInXyPlane},
        ValueCase{"Upright",
                  [](TextEntityValues& v) {
                      v.normal = {1, 0, 0};
                  },
                  TextValueProblem::NotInXyPlane}),
    [](const ::testing::TestParamInfo<ValueCase>& row) { return row.param.name; });

// The lettering of the placement table: extents of "ABC" 10 high in a face
// whose "A" rises 100 units and whose descender lies 20 below: from x 1 to
// 21, y 0 to 10, as laid out from its origin.
LetteringExtents Abc() {
    // Two opposite corners are enough, since Add widens the box to take in each point. The gap of
    // 1 before the lettering shows whether a placement starts from the origin or from the
    // lettering's edge.
    LetteringExtents box;
    box.Add(1.0, 0.0);
    box.Add(21.0, 10.0);
    return box;
}

// Inputs first, with the rotation in degrees, then the expected placement. insertion and
// alignmentPoint differ in nearly all rows, so using the wrong one shows up in x and y.
struct PlaceCase {
    std::string name;
    std::int32_t horizontal;
    std::int32_t vertical;
    std::int32_t flags;
    std::array<double, 3> insertion;
    std::array<double, 3> alignmentPoint;
    double rotation;
    std::array<double, 3> normal;
    // The origin and rotation of the lettering, its mirroring and scales.
    double x, y, degrees;
    bool mirrored;
    double widthScale, heightScale;
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class TextPlacements : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(TextPlacements, PutTheLetteringWhereACadDrawsTheText) {
    const PlaceCase& c = GetParam();
    TextEntityValues text = Ordinary();
    text.horizontal = c.horizontal;
    text.vertical = c.vertical;
    text.generationFlags = c.flags;
    text.insertion = c.insertion;
    text.alignmentPoint = c.alignmentPoint;
    text.rotationDegrees = c.rotation;
    text.normal = c.normal;
    LetteringExtents extents = Abc();
    // PlaceText expects extents that are already mirrored for backwards text, so the test flips x
    // from 1..21 to -21..-1 itself.
    if (c.flags & kTextBackwards) {  // laid out mirrored
        // Start from an empty box: adding to the old one would give a width from -21 to 21.
        extents = LetteringExtents{};
        extents.Add(-21.0, 0.0);
        extents.Add(-1.0, 10.0);
    }
    // 100 and 20 are the face's units for the height of "A" and the depth of the descender. With a
    // TEXT 10 high, one unit is 0.1, so the descender is 2 deep.
    const TextPlacement placement = PlaceText(text, extents, 100.0, 20);
    // Left on the baseline uses the insertion point, the others the alignment point. From x 100,
    // right gives 100 - 21 = 79 and centre 100 - (1 + 21) / 2 = 89. Backwards, the far edge is at
    // -21, so right gives 121. Fit stretches by 5, which also moves the gap of 1, so the origin
    // lies at -5.
    EXPECT_NEAR(static_cast<double>(placement.originX), c.x, 1e-9);
    // From y 50, top goes down by the height to 40, vertical middle by half of it to 45, and
    // bottom goes up by the descender to 52. kTextMiddle takes the middle between -2 and 10, which
    // is 4, hence 46. Upside down, top goes up instead, to 60.
    EXPECT_NEAR(static_cast<double>(placement.originY), c.y, 1e-9);
    // Aligned text takes its direction from its two points: (0, 0) to (0, 40) gives 90 degrees.
    // When both points are the same there is no direction, and the TEXT's own rotation of 30 is
    // used.
    EXPECT_NEAR(placement.rotationDegrees, c.degrees, 1e-9);
    // Only the downward normal sets this: x changes sign (79 becomes -79) and the rotation turns
    // from 30 to -30. Backwards text leaves it false, since its mirroring is already in the
    // extents.
    EXPECT_EQ(placement.mirrored, c.mirrored);
    // The lettering is 20 wide, so fitting it over 100 gives 5 in width alone, while aligned over
    // 40 gives 2 in both directions. Points that coincide keep 1 instead of shrinking the text to
    // nothing.
    EXPECT_NEAR(placement.widthScale, c.widthScale, 1e-12);
    EXPECT_NEAR(placement.heightScale, c.heightScale, 1e-12);
}

// The default extrusion direction and its opposite, which shows the text from behind.
constexpr std::array<double, 3> kZ{0, 0, 1};
constexpr std::array<double, 3> kMinusZ{0, 0, -1};

// H = 10, the descender 2 (20 of 100 units), the lettering from x 1 to 21.
INSTANTIATE_TEST_SUITE_P(
    Table, TextPlacements,
    ::testing::Values(
        PlaceCase{"Left", kTextLeft, kTextBaseline, 0, {5, 6, 0}, {99, 99, 0}, 0, kZ, 5, 6, 0, false, 1, 1},
        PlaceCase{"Center", kTextCenter, kTextBaseline, 0, {0, 0, 0}, {100, 50, 0}, 0, kZ, 89, 50, 0, false, 1, 1},
        PlaceCase{"Right", kTextRight, kTextBaseline, 0, {0, 0, 0}, {100, 50, 0}, 0, kZ, 79, 50, 0, false, 1, 1},
        PlaceCase{"TopRightAtH", kTextRight, kTextTop, 0, {0, 0, 0}, {100, 50, 0}, 0, kZ, 79, 40, 0, false, 1, 1},
        PlaceCase{"MiddleLeftAtHalfH",
                  kTextLeft,
                  kTextVerticalMiddle,
                  0,
                  {0, 0, 0},
                  {100, 50, 0},
                  0,
                  kZ,
                  100,
                  45,
                  0,
                  false,
                  1,
                  1},
        PlaceCase{
            "BottomAtTheDescender", kTextLeft, kTextBottom, 0, {0, 0, 0}, {100, 50, 0}, 0, kZ, 100, 52, 0, false, 1, 1},
        PlaceCase{"MiddleHalfwayFromDescenderToH",
                  kTextMiddle,
                  kTextBaseline,
                  0,
                  {0, 0, 0},
                  {100, 50, 0},
                  0,
                  kZ,
                  89,
                  46,
                  0,
                  false,
                  1,
                  1},
        PlaceCase{
            "RightTurned", kTextRight, kTextBaseline, 0, {0, 0, 0}, {100, 50, 0}, 90, kZ, 100, 29, 90, false, 1, 1},
        PlaceCase{"BackwardsRight",
                  kTextRight,
                  kTextBaseline,
                  kTextBackwards,
                  {0, 0, 0},
                  {100, 50, 0},
                  0,
                  kZ,
                  121,
                  50,
                  0,
                  false,
                  1,
                  1},
        PlaceCase{"UpsideDownTop",
                  kTextLeft,
                  kTextTop,
                  kTextUpsideDown,
                  {0, 0, 0},
                  {100, 50, 0},
                  0,
                  kZ,
                  100,
                  60,
                  0,
                  false,
                  1,
                  1},
        PlaceCase{
            "FitStretchesTheWidth", kTextFit, kTextBaseline, 0, {0, 0, 0}, {100, 0, 0}, 0, kZ, -5, 0, 0, false, 5, 1},
        PlaceCase{
            "AlignedScalesBoth", kTextAligned, kTextBaseline, 0, {0, 0, 0}, {0, 40, 0}, 0, kZ, 0, -2, 90, false, 2, 2},
        PlaceCase{"AlignedOnOnePointKeepsTheSize",
                  kTextAligned,
                  kTextBaseline,
                  0,
                  {7, 7, 0},
                  {7, 7, 0},
                  30,
                  kZ,
                  7 - 11 * std::cos(std::numbers::pi / 6),
                  7 - 11 * std::sin(std::numbers::pi / 6),
                  30,
                  false,
                  1,
                  1},
        PlaceCase{"ExtrudedDownMirrorsX",
                  kTextLeft,
                  kTextBaseline,
                  0,
                  {5, 6, 0},
                  {0, 0, 0},
                  30,
                  kMinusZ,
                  -5,
                  6,
                  -30,
                  true,
                  1,
                  1},
        PlaceCase{"ExtrudedDownRight",
                  kTextRight,
                  kTextBaseline,
                  0,
                  {0, 0, 0},
                  {100, 50, 0},
                  0,
                  kMinusZ,
                  -79,
                  50,
                  0,
                  true,
                  1,
                  1}),
    [](const ::testing::TestParamInfo<PlaceCase>& row) { return row.param.name; });

TEST(PlacedLetteringValues, ScaleAndMirror) {
    LetteringValues values;
    values.height = -10.0;  // upside down
    values.widthFactor = 0.8;
    TextPlacement placement;
    placement.widthScale = 3.0;
    placement.heightScale = 1.5;
    placement.mirrored = true;
    // The height takes heightScale and keeps its sign: -10 * 1.5 = -15. The width factor is
    // relative to the height, so the part of widthScale that the height already brings is divided
    // out: 0.8 * 3 / 1.5 = 1.6, negative because the placement is mirrored.
    const LetteringValues placed = PlacedLetteringValues(values, placement);
    EXPECT_DOUBLE_EQ(placed.height, -15.0);
    EXPECT_DOUBLE_EQ(placed.widthFactor, -1.6);
}

// The flag tells whether the face has U+2300. If not, the letter Ø takes its place so that
// something is drawn, and the rest of the text stays as it is.
TEST(DiameterSign, TheLetterWhereTheFaceLacksTheSign) {
    EXPECT_EQ(WithDiameterSignOfFace(u"\u230020", true), u"\u230020");
    EXPECT_EQ(WithDiameterSignOfFace(u"\u230020", false), u"Ø20");
}

}  // namespace
}  // namespace rimtext
