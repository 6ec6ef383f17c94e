#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <vector>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dxf/DxfDocument.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

const std::string kStart =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
const std::string kEnd = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

// Counts the writes it receives.
class CountingOutput final : public DocumentOutput {
public:
    void Write(std::string_view bytes) override {
        text.append(bytes);
        ++writes;
    }
    void Commit() override {}
    std::string text;
    int writes = 0;
};

TEST(DxfDocument, EmptyDocumentIsTheThirtyFrameLines) {
    test::StringOutput output;
    DxfDocument dxf(output);
    AppendDxfStart(dxf);
    AppendDxfEnd(dxf);
    EXPECT_EQ(output.text, kStart + kEnd);
    EXPECT_EQ(dxf.Size(), output.text.size());
    std::size_t lines = 0;
    for (std::size_t i = 0; i + 1 < output.text.size(); ++i)
        if (output.text[i] == '\r' && output.text[i + 1] == '\n') ++lines;
    EXPECT_EQ(lines, 30u);
}

TEST(DxfDocument, HiddenVariantNamesItsVersionVariable) {
    test::StringOutput output;
    DxfDocument dxf(output);
    AppendDxfStart(dxf, DxfVersionVariable::IJcadVer);
    dxf.Flush();
    EXPECT_EQ(output.text.substr(0, 41), "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$IJcadVER");
}

// A code page is named right after the version, where readers look for it.
TEST(DxfDocument, CodePageFollowsTheVersion) {
    test::StringOutput output;
    DxfDocument dxf(output);
    AppendDxfStart(dxf, DxfVersionVariable::AcadVer, "ANSI_932");
    AppendDxfEnd(dxf);
    std::string expected = kStart;
    expected.insert(expected.find("  0\r\nENDSEC"), "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_932\r\n");
    EXPECT_EQ(output.text, expected + kEnd);
}

TEST(DxfDocument, RecordsAreByteExact) {
    test::StringOutput output;
    DxfDocument dxf(output);
    DxfRecordWriter writer(dxf, "0");
    writer.BeginPolyline();
    writer.Vertex(12.5, -0.25);
    writer.EndPolyline();
    writer.Line(1.0, 2.0, -3.5, 1234567.0);
    dxf.Flush();
    EXPECT_EQ(output.text,
              "  0\r\nPOLYLINE\r\n  8\r\n0\r\n"
              " 66\r\n     1\r\n 10\r\n0.0\r\n"
              " 20\r\n0.0\r\n 30\r\n0.0\r\n"
              " 70\r\n     1\r\n"
              "  0\r\nVERTEX\r\n  8\r\n0\r\n"
              " 10\r\n12.500000\r\n"
              " 20\r\n-0.250000\r\n"
              " 30\r\n0.0\r\n"
              "  0\r\nSEQEND\r\n"
              "  0\r\nLINE\r\n  8\r\n0\r\n"
              " 10\r\n1.000000\r\n"
              " 20\r\n2.000000\r\n"
              " 11\r\n-3.500000\r\n"
              " 21\r\n1234567.000000\r\n");
}

TEST(DxfDocument, LayerBytesStandAsGiven) {
    test::StringOutput output;
    DxfDocument dxf(output);
    DxfRecordWriter writer(dxf, "\x90\x7d\x96\xca");  // 図面 in Shift_JIS
    writer.Line(0, 0, 1, 1);
    dxf.Flush();
    EXPECT_EQ(output.text.substr(0, 22), "  0\r\nLINE\r\n  8\r\n\x90\x7d\x96\xca\r\n");
}

// The document goes to its output as it is made: never more than the
// buffer is held back, and the bytes are those of one whole write.
TEST(DxfDocument, StreamsToItsOutputInBufferSizedWrites) {
    auto write = [](DxfDocument& dxf, const std::function<void()>& whileOpen) {
        AppendDxfStart(dxf);
        DxfRecordWriter writer(dxf, "0");
        for (int i = 0; i < 100; ++i) writer.Line(i, i * 0.5, -i, 1e6 + i);
        whileOpen();
        AppendDxfEnd(dxf);
    };
    test::StringOutput whole;
    DxfDocument one(whole);
    write(one, [] {});
    CountingOutput streamed;
    DxfDocument small(streamed, 256);
    write(small, [&] { EXPECT_LE(small.Size() - streamed.text.size(), 256u); });
    EXPECT_EQ(streamed.text, whole.text);
    EXPECT_GT(streamed.writes, 20);
}

struct RealCase {
    const char* name;
    double value;
    const char* text;
};
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name; }

class FormatSixDecimalsTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(FormatSixDecimalsTest, WritesSixDecimalsWithAFullStop) {
    EXPECT_EQ(FormatSixDecimals(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatSixDecimalsTest,
                         ::testing::Values(RealCase{"Fraction", 12.5, "12.500000"},
                                           RealCase{"NegativeBelowOne", -0.25, "-0.250000"},
                                           RealCase{"Whole", 1234567.0, "1234567.000000"},
                                           RealCase{"Zero", 0.0, "0.000000"},
                                           RealCase{"FewerDecimals", -12.3456, "-12.345600"},
                                           RealCase{"RoundedUpToTheNextWhole", 199.9999996, "200.000000"},
                                           RealCase{"TenToTheSeventeen", 1e17, "100000000000000000.000000"},
                                           RealCase{"RoundedDownToZero", 0.0000004, "0.000000"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Beyond 10^18 "%.6f" needs more than the format's digits (or an exponent
// for infinity and NaN): such values are refused, not written.
TEST(FormatSixDecimals, ValuesOutsideTheFormatAreRefused) {
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 1e18, -1e18, 1e300})
        EXPECT_THROW(FormatSixDecimals(value), CoordinateOutOfRange) << value;
    EXPECT_EQ(FormatSixDecimals(999999999999999872.0), "999999999999999872.000000");
    EXPECT_EQ(FormatSixDecimals(-999999999999999872.0), "-999999999999999872.000000");
}

}  // namespace
}  // namespace rimtext

namespace rimtext {
namespace {

// The quick path must agree with the exact "%.6f" everywhere, ties and
// near-ties included.
TEST(FormatSixDecimals, AgreesWithExactFormattingOnManyValues) {
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> wide(-2e6, 2e6);
    std::uniform_int_distribution<std::int64_t> fixed(-(std::int64_t{1} << 40), std::int64_t{1} << 40);
    const auto exact = [](double value) {
        char buffer[kSixDecimalsCapacity];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
        return std::string(buffer, result.ptr);
    };
    std::vector<double> values = {0.0, -0.0, 1e-7,   -1e-7,  0.0000005, 0.0078125, -0.0078125, 999999.9999995,
                                  1e6, -1e6, 0.5e-6, 1.5e-6, 2.5e-6};
    for (int i = 0; i < 200000; ++i) {
        values.push_back(wide(random));
        values.push_back(static_cast<double>(fixed(random)) / 65536.0 / 128.0);  // exact ties
        values.push_back(static_cast<double>(fixed(random)) / 131072.0 * (200.0 / 151.0));
    }
    // Every six-digit fraction, every whole part up to five digits, and
    // products with 10^6 a hair's breadth from a half (the double's short
    // way must step aside there).
    for (int micro = 0; micro < 1000000; ++micro) values.push_back(-4321.0 - micro / 1e6);
    for (int whole = 0; whole < 100000; ++whole) values.push_back(whole + 0.25);
    for (double near : {0.0000005, 1.0000005, 31415.9265355, 1048575.9999995}) {
        values.push_back(near);
        values.push_back(std::nextafter(near, 0.0));
        values.push_back(std::nextafter(near, 2e6));
    }
    for (double value : values) ASSERT_EQ(FormatSixDecimals(value), exact(value)) << value;
}

}  // namespace
}  // namespace rimtext
