#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "output/DxfLines.h"

namespace rimtext {
namespace {

const std::string kStart =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nBLOCKS\r\n  0\r\nENDSEC\r\n"
    "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
const std::string kEnd = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

TEST(DxfLines, EmptyDocumentIsTheThirtyFrameLines) {
    DxfLines dxf;
    AppendDxfStart(dxf);
    AppendDxfEnd(dxf);
    EXPECT_EQ(dxf.Text(), kStart + kEnd);
    EXPECT_EQ(dxf.Count(), 3u);
    std::size_t lines = 0;
    for (std::size_t i = 0; i + 1 < dxf.Text().size(); ++i)
        if (dxf.Text()[i] == '\r' && dxf.Text()[i + 1] == '\n') ++lines;
    EXPECT_EQ(lines, 30u);
}

TEST(DxfLines, HiddenVariantNamesItsVersionVariable) {
    DxfLines dxf;
    AppendDxfStart(dxf, DxfVersionVariable::IJcadVer);
    EXPECT_EQ(dxf.Item(0).substr(0, 41), std::string_view("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$IJcadVER"));
}

TEST(DxfLines, RecordsAreByteExactAndKeepTheirItems) {
    DxfLines dxf;
    DxfRecordWriter writer(dxf, "0");
    writer.BeginPolyline();
    writer.Vertex(12.5, -0.25);
    writer.EndPolyline();
    writer.Line(1.0, 2.0, -3.5, 1234567.0);
    EXPECT_EQ(dxf.Text(),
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
    // P1..P4, V1..V4, SEQEND, L1..L5.
    ASSERT_EQ(dxf.Count(), 14u);
    EXPECT_EQ(dxf.Item(0), "  0\r\nPOLYLINE\r\n  8\r\n0");
    EXPECT_EQ(dxf.Item(5), " 10\r\n12.500000");
    EXPECT_EQ(dxf.Item(8), "  0\r\nSEQEND");
    EXPECT_EQ(dxf.Item(13), " 21\r\n1234567.000000");
}

TEST(DxfLines, EmptyLayerNameGivesAnEmptyLine) {
    DxfLines dxf;
    DxfRecordWriter writer(dxf, "");
    writer.Line(0, 0, 1, 1);
    EXPECT_EQ(dxf.Item(0), "  0\r\nLINE\r\n  8\r\n");
}

struct RealCase {
    double value;
    const char* text;
};

class FormatDxfRealTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(FormatDxfRealTest, WritesSixDecimalsWithAFullStop) {
    EXPECT_EQ(FormatDxfReal(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatDxfRealTest,
    ::testing::Values(RealCase{12.5, "12.500000"}, RealCase{-0.25, "-0.250000"},
                      RealCase{1234567.0, "1234567.000000"}, RealCase{0.0, "0.000000"},
                      RealCase{-12.3456, "-12.345600"},
                      RealCase{199.9999996, "200.000000"}, RealCase{1e17, "100000000000000000.000000"},
                      RealCase{0.0000004, "0.000000"}));

TEST(FormatDxfReal, NonFiniteValuesAreRefused) {
    EXPECT_THROW(FormatDxfReal(std::numeric_limits<double>::infinity()), std::domain_error);
    EXPECT_THROW(FormatDxfReal(std::numeric_limits<double>::quiet_NaN()), std::domain_error);
}

TEST(FormatDxfReal, HugeValuesStillFit) {
    const std::string text = FormatDxfReal(1e300);
    EXPECT_EQ(text.size(), 301u + 7u);
    EXPECT_EQ(text.substr(text.size() - 7), ".000000");
}

}  // namespace
}  // namespace rimtext
