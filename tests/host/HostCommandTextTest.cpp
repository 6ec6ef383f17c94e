// The texts that reach the host's command line: numbers, insert commands
// and the layer name rule.

#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

#include "output/CadMode.h"
#include "output/CreateCommand.h"
#include "output/UserError.h"
#include "tests/convert/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

struct NumberCase {
    long double value;
    const char* text;
};

class HostNumberFormat : public ::testing::TestWithParam<NumberCase> {};

TEST_P(HostNumberFormat, WritesTheGeneralDecimalForm) {
    EXPECT_EQ(FormatHostNumber(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, HostNumberFormat,
    ::testing::Values(NumberCase{1e-6L, "1E-6"}, NumberCase{-2.5L, "-2.5"},
                      NumberCase{12.5L, "12.5"}, NumberCase{100.0L, "100"},
                      NumberCase{1.5e-7L, "1.5E-7"}, NumberCase{0.00001L, "0.00001"},
                      NumberCase{-0.00001L, "-0.00001"}, NumberCase{0.0L, "0"},
                      NumberCase{-3.25L, "-3.25"}, NumberCase{45.0L, "45"},
                      NumberCase{0.1L, "0.1"},
                      // 15 significant digits: the binary tail goes.
                      NumberCase{0.1L + 0.2L, "0.3"},
                      NumberCase{123456789012345.0L, "123456789012345"},
                      NumberCase{1e15L, "1E15"}, NumberCase{-2.5e20L, "-2.5E20"},
                      // Rounding to 15 digits carries into a new exponent.
                      NumberCase{999999999999999.9L, "1E15"},
                      NumberCase{0.000009999999999999999L, "0.00001"},
                      NumberCase{89.99999999999999L, "90"}));

TEST(HostCommandText, InteractiveInsertLeavesThePointOpen) {
    EXPECT_EQ(InteractiveInsertCommand(u"/opt/rimtext/rimtext.dxf"),
              u"-INSERT \"*/opt/rimtext/rimtext.dxf\"\rS 1 R 0\r");
}

TEST(HostCommandText, ConversionInsertGivesPointScaleAndRotation) {
    EXPECT_EQ(ConversionInsertCommand(u"C:\\cad\\文字.dxf", 10.0L, 20.0L, 45.0),
              u"-INSERT \"*C:\\cad\\文字.dxf\"\r10,20\r1\r45\r");
    EXPECT_EQ(ConversionInsertCommand(u"p.dxf", 0.000001L, -2.5L, -90.0),
              u"-INSERT \"*p.dxf\"\r1E-6,-2.5\r1\r-90\r");
}

struct LayerCase {
    std::u16string reported;
    std::u16string layer;
};

class LayerQuotes : public ::testing::TestWithParam<LayerCase> {};

TEST_P(LayerQuotes, StripsFirstAndLastWhenAQuoteIsAnywhere) {
    EXPECT_EQ(StripLayerQuotes(GetParam().reported), GetParam().layer);
}

INSTANTIATE_TEST_SUITE_P(Names, LayerQuotes,
                         ::testing::Values(LayerCase{u"外形", u"外形"},
                                           LayerCase{u"\"外形\"", u"外形"},
                                           LayerCase{u"a\"b", u"\""},
                                           LayerCase{u"\"", u""}, LayerCase{u"", u""}));

struct PathCase {
    const char* name;
    std::u16string path;
    bool carried;
};

class HostCommandPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(HostCommandPath, OnlyPathsTheCommandLineCanCarryAreSent) {
    if (GetParam().carried) {
        EXPECT_NO_THROW(CheckHostCommandPath(GetParam().path));
    } else {
        EXPECT_THROW(CheckHostCommandPath(GetParam().path), UserError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HostCommandPath,
    ::testing::Values(PathCase{"Blanks", u"/opt/my cad/rimtext.dxf", true},
                      PathCase{"Japanese", u"/home/山田/袋文字/rimtext.dxf", true},
                      PathCase{"Quote", u"/tmp/a\"b/rimtext.dxf", false},
                      PathCase{"CarriageReturn", u"/tmp/a\rERASE ALL\r/rimtext.dxf", false},
                      PathCase{"LineFeed", u"/tmp/a\nb/rimtext.dxf", false},
                      PathCase{"Tab", u"/tmp/a\tb/rimtext.dxf", false}),
    [](const auto& info) { return std::string(info.param.name); });

class QuietUi final : public CreateUi {
public:
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string&) override { return {}; }
    void ShowMessage(const std::string&) override {}
    void Sleep(int) override {}
};

TEST(HostCommandPathInsertion, PathWithAQuoteSendsNothingToTheHost) {
    test::TempDir temp;
    const std::filesystem::path file = temp / "a\"b.dxf";
    test::WriteFileBytes(file, "0\r\nEOF\r\n");
    test::FakeDrawing drawing;
    test::FakeConnector host(drawing);
    RimtextState state;
    state.DxfFileName = file;
    CadSession session;
    QuietUi ui;
    EXPECT_THROW(InsertIntoCad(state, host, session, ui), UserError);
    EXPECT_TRUE(drawing.commands.empty());
}

TEST(HostCommandPathInsertion, ConversionSendsPointScaleRotationThenErasesTheText) {
    test::TempDir temp;
    const std::filesystem::path file = temp / "rimtext.dxf";
    test::WriteFileBytes(file, "0\r\nEOF\r\n");
    test::FakeDrawing drawing;
    drawing.entities = {test::FakeText{}};
    test::FakeConnector host(drawing);
    RimtextState state;
    state.DxfFileName = file;
    state.FromConversion = true;
    state.SourceInsertX = 0.000001L;
    state.SourceInsertY = -2.5L;
    state.SourceRotation = 45.0;
    state.SourceObjectId = drawing.entities[0].objectId;
    CadSession session;
    QuietUi ui;
    InsertIntoCad(state, host, session, ui);
    ASSERT_EQ(drawing.commands.size(), 1u);
    EXPECT_EQ(drawing.commands[0], u"-INSERT \"*" + Utf8ToUtf16(file.string()) + u"\"\r1E-6,-2.5\r1\r45\r");
    EXPECT_EQ(drawing.erased, std::vector<std::int64_t>{state.SourceObjectId});
}

TEST(HostCommandPathInsertion, ErrorsOfTheEraseAreIgnored) {
    test::TempDir temp;
    const std::filesystem::path file = temp / "rimtext.dxf";
    test::WriteFileBytes(file, "0\r\nEOF\r\n");
    test::FakeDrawing drawing;
    drawing.failingCall = "ObjectForId";
    test::FakeConnector host(drawing);
    RimtextState state;
    state.DxfFileName = file;
    state.FromConversion = true;
    CadSession session;
    QuietUi ui;
    EXPECT_NO_THROW(InsertIntoCad(state, host, session, ui));
    EXPECT_EQ(drawing.commands.size(), 1u);
}

}  // namespace
}  // namespace rimtext
