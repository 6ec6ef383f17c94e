/*
 * Checks how the text of number boxes becomes doubles, integers and a hatch grid, and which
 * message a user gets when it cannot. Most checks are tables of rows: a struct holds the input and
 * the expected value or message, a parameterised test runs once per row, and the row's name
 * becomes the test's suffix. Refusals are expected as a UserError whose text starts with the label
 * of the box, so the tables fix the wording as well as the decision. Changing a message in the
 * parser means changing its rows here.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/UserError.h"
#include "lettering/FieldParsing.h"

namespace rimtext {
namespace {

struct RealCase {
    const char* name;
    const char* text;
    char32_t separator;
    double value;
};
// GoogleTest finds this overload through the argument's namespace and uses it in failure output.
// Without it a row would be printed as its raw bytes.
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class ParseFieldRealAccepts : public ::testing::TestWithParam<RealCase> {};

TEST_P(ParseFieldRealAccepts, Value) {
    // The comparison is exact: the parser has to return the very double the compiler makes of the
    // literal, so "1E-2" must equal 0.01 to the last bit.
    EXPECT_EQ(ParseFieldReal(GetParam().text, "文字高さ", NumberFormat{GetParam().separator}), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseFieldRealAccepts,
                         ::testing::Values(RealCase{"Decimal", "200.0", U'.', 200.0},
                                           RealCase{"Negative", "-2.5", U'.', -2.5},
                                           RealCase{"Blanks", "  3 ", U'.', 3.0},
                                           RealCase{"Exponent", "1e3", U'.', 1000.0},
                                           RealCase{"PlusWithoutIntegerDigits", "+.5", U'.', 0.5},
                                           RealCase{"WithoutFractionDigits", "5.", U'.', 5.0},
                                           RealCase{"CommaInACommaLocale", "2,5", U',', 2.5},
                                           // The boxes only let a full stop through, so it is
                                           // taken in every locale.
                                           RealCase{"FullStopInACommaLocale", "2.5", U',', 2.5},
                                           RealCase{"CapitalExponent", "1E-2", U'.', 0.01}),
                         [](const auto& row) { return std::string(row.param.name); });

struct BadCase {
    const char* name;
    const char* text;
    const char* message;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class ParseFieldRealRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseFieldRealRefuses, WithAMessageNamingTheFieldAndText) {
    try {
        ParseFieldReal(GetParam().text, "ﾋﾟｯﾁ", NumberFormat{});
        // FAIL leaves the test function at once when the text was accepted. An exception of
        // another type is not caught below and fails the test as well.
        FAIL() << "accepted " << GetParam().text;
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

// Text that is no number and a number too large for a double get different messages: 1e999 is well
// formed but lies beyond the largest double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(Table, ParseFieldRealRefuses,
                         ::testing::Values(BadCase{"Letters", "abc", "ﾋﾟｯﾁ: 'abc' は数値ではありません"},
                                           BadCase{"Empty", "", "ﾋﾟｯﾁ: '' は数値ではありません"},
                                           BadCase{"MinusInside", "1-2", "ﾋﾟｯﾁ: '1-2' は数値ではありません"},
                                           BadCase{"TwoFullStops", "3..5", "ﾋﾟｯﾁ: '3..5' は数値ではありません"},
                                           BadCase{"CommaInAFullStopLocale", "2,5", "ﾋﾟｯﾁ: '2,5' は数値ではありません"},
                                           BadCase{"FullStopAlone", ".", "ﾋﾟｯﾁ: '.' は数値ではありません"},
                                           BadCase{"MinusAlone", "-", "ﾋﾟｯﾁ: '-' は数値ではありません"},
                                           BadCase{"ExponentWithoutDigits", "1e", "ﾋﾟｯﾁ: '1e' は数値ではありません"},
                                           BadCase{"NotANumber", "nan", "ﾋﾟｯﾁ: 'nan' は数値ではありません"},
                                           BadCase{"Infinity", "inf", "ﾋﾟｯﾁ: 'inf' は数値ではありません"},
                                           BadCase{"OutOfRange", "1e999", "ﾋﾟｯﾁ: '1e999' は範囲外の数値です"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ParseFieldInteger, AcceptsSignedDecimals) {
    EXPECT_EQ(ParseFieldInteger("5", "曲線分割数"), 5);
    EXPECT_EQ(ParseFieldInteger("-3", "曲線分割数"), -3);
    EXPECT_EQ(ParseFieldInteger(" 10 ", "曲線分割数"), 10);
    EXPECT_EQ(ParseFieldInteger("+7", "曲線分割数"), 7);
}

TEST(ParseFieldInteger, RefusesOtherText) {
    // "5.0" and "1e2" would pass as reals, but an integer box refuses them even though their
    // values are whole.
    for (const char* text : {"", "x", "5.0", "1e2", "+-1", "0x0A"})
        EXPECT_THROW(ParseFieldInteger(text, "曲線分割数"), UserError) << text;
    try {
        // Eleven nines are well-formed digits above 2147483647, so the range message is expected
        // here and not the one for text that is no number.
        ParseFieldInteger("99999999999", "曲線分割数");
        FAIL();
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()), "曲線分割数: '99999999999' は範囲外の数値です");
    }
}

struct GridMessageCase {
    const char* name;
    const char* height;
    const char* pitch;
    const char* message;
};
void PrintTo(const GridMessageCase& c, std::ostream* os) { *os << c.name; }

class ParseHatchGridRefuses : public ::testing::TestWithParam<GridMessageCase> {};

// A height and pitch that give no hatch lines name the box to change.
TEST_P(ParseHatchGridRefuses, NamingTheBox) {
    const GridMessageCase& c = GetParam();
    try {
        ParseHatchGrid(c.height, c.pitch, NumberFormat{});
        FAIL() << "accepted";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// The line count is H / P x 1.75 and has to fit a 32-bit integer. 1227133516 / 1 x 1.75 =
// 2147483653, just above 2147483647, and 200 / 1e-7 x 1.75 is 3.5e9. A zero pitch is reported as
// such even when the height is zero too, and -0.0 counts as zero.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseHatchGridRefuses,
    ::testing::Values(GridMessageCase{"ZeroPitch", "200", "0", "ﾋﾟｯﾁ: 0 は使えません（0 以外の数を入れてください）"},
                      GridMessageCase{"NegativeZeroPitch", "200", "-0.0",
                                      "ﾋﾟｯﾁ: 0 は使えません（0 以外の数を入れてください）"},
                      GridMessageCase{"ZeroOverZero", "0", "0", "ﾋﾟｯﾁ: 0 は使えません（0 以外の数を入れてください）"},
                      GridMessageCase{"EmptyHeight", "", "2", "文字高さ: '' は数値ではありません"},
                      GridMessageCase{"TooManyLines", "200", "1e-7",
                                      "ﾋﾟｯﾁ: 1e-07 は文字高さ 200 に対して細かすぎます（ﾊｯﾁ線の本数が多すぎます）"},
                      GridMessageCase{"TooManyLinesUpsideDown", "-200", "1e-7",
                                      "ﾋﾟｯﾁ: 1e-07 は文字高さ -200 に対して細かすぎます（ﾊｯﾁ線の本数が多すぎます）"},
                      GridMessageCase{"JustBeyondTheRange", "1227133516", "1",
                                      "ﾋﾟｯﾁ: 1 は文字高さ 1227133516 に対して細かすぎます（ﾊｯﾁ線の本数が多すぎます）"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ParseHatchGrid, NegativePitchCountsTheOtherWay) {
    // 200 / -2 x 1.75 = -175: the sign of the pitch carries through to the count.
    EXPECT_EQ(ParseHatchGrid("200", "-2", NumberFormat{}).count, -175);
    EXPECT_EQ(ParseHatchGrid("200.0", "2.0", NumberFormat{}).count, 175);
}

}  // namespace
}  // namespace rimtext
