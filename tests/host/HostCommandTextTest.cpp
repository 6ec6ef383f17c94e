// The texts that reach the host's command line: numbers, insert commands
// and the layer name rule.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/Utf.h"

#include "create/CadMode.h"
#include "create/CreateCommand.h"
#include "base/UserError.h"
#include "tests/convert/FakeHost.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

struct NumberCase {
    long double value;
    const char* text;
};

// Prints the expected text for a failed row, which is easier to recognize than the value's bytes.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.text; }

class HostNumberFormat : public ::testing::TestWithParam<NumberCase> {};

TEST_P(HostNumberFormat, WritesTheGeneralDecimalForm) {
    EXPECT_EQ(FormatHostNumber(GetParam().value), GetParam().text);
}

// The rows sit on both sides of each switch of form. 0.00001 stays plain and 1e-6 takes an
// exponent; fifteen digits before the point stay plain and 1e15 does not. The form is chosen after
// rounding: 999999999999999.9 has 16 digits, becomes 1000000000000000 at 15 and is written 1E15.
INSTANTIATE_TEST_SUITE_P(
    Values, HostNumberFormat,
    ::testing::Values(NumberCase{1e-6L, "1E-6"}, NumberCase{-2.5L, "-2.5"}, NumberCase{12.5L, "12.5"},
                      NumberCase{100.0L, "100"}, NumberCase{1.5e-7L, "1.5E-7"}, NumberCase{0.00001L, "0.00001"},
                      NumberCase{-0.00001L, "-0.00001"}, NumberCase{0.0L, "0"}, NumberCase{-3.25L, "-3.25"},
                      NumberCase{45.0L, "45"}, NumberCase{0.1L, "0.1"},
                      // 15 significant digits: the binary tail goes.
                      NumberCase{0.1L + 0.2L, "0.3"}, NumberCase{123456789012345.0L, "123456789012345"},
                      NumberCase{1e15L, "1E15"}, NumberCase{-2.5e20L, "-2.5E20"},
                      // Rounding to 15 digits carries into a new exponent.
                      NumberCase{999999999999999.9L, "1E15"}, NumberCase{0.000009999999999999999L, "0.00001"},
                      NumberCase{89.99999999999999L, "90"}),
    [](const auto& row) { return "Value" + test::TestNameOf(row.param.value); });

TEST(HostCommandText, InteractiveInsertLeavesThePointOpen) {
    // The quotes let the path hold blanks, and each \r ends an answer. Scale 1 and rotation 0 are
    // given as options ahead of the point, so the host is left asking for the point alone.
    EXPECT_EQ(InteractiveInsertCommand(u"/opt/rimtext/rimtext.dxf"),
              u"-INSERT \"*/opt/rimtext/rimtext.dxf\"\rS 1 R 0\r");
}

TEST(HostCommandText, ConversionInsertGivesPointScaleAndRotation) {
    // Here every prompt is answered: point, scale and rotation, each closed by \r, so the host
    // asks nothing more. The backslashes of the path are passed on unchanged.
    EXPECT_EQ(ConversionInsertCommand(u"C:\\cad\\文字.dxf", 10.0L, 20.0L, 45.0),
              u"-INSERT \"*C:\\cad\\文字.dxf\"\r10,20\r1\r45\r");
    // Coordinates take the host's number form, so 0.000001 goes out as 1E-6.
    EXPECT_EQ(ConversionInsertCommand(u"p.dxf", 0.000001L, -2.5L, -90.0), u"-INSERT \"*p.dxf\"\r1E-6,-2.5\r1\r-90\r");
}

struct LayerCase {
    const char* name;
    std::u16string reported;
    std::u16string layer;
};

void PrintTo(const LayerCase& c, std::ostream* out) {
    *out << "'" << Utf16ToUtf8(c.reported) << "' -> '" << Utf16ToUtf8(c.layer) << "'";
}

class LayerQuotes : public ::testing::TestWithParam<LayerCase> {};

TEST_P(LayerQuotes, StripsFirstAndLastWhenAQuoteIsAnywhere) {
    // A quote anywhere makes the first and the last character go, whatever they are: a"b loses a
    // and b and leaves the quote itself. A lone quote is first and last at once and leaves an
    // empty name.
    EXPECT_EQ(StripLayerQuotes(GetParam().reported), GetParam().layer);
}

INSTANTIATE_TEST_SUITE_P(Names, LayerQuotes,
                         ::testing::Values(LayerCase{"Plain", u"外形", u"外形"},
                                           LayerCase{"Quoted", u"\"外形\"", u"外形"},
                                           LayerCase{"QuoteInside", u"a\"b", u"\""},
                                           LayerCase{"QuoteAlone", u"\"", u""}, LayerCase{"Empty", u"", u""}),
                         [](const auto& row) { return std::string(row.param.name); });

struct PathCase {
    const char* name;
    std::u16string path;
    // True when the path may be sent; false when the check has to throw UserError.
    bool carried;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class HostCommandPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(HostCommandPath, OnlyPathsTheCommandLineCanCarryAreSent) {
    if (GetParam().carried) {
        EXPECT_NO_THROW(CheckHostCommandPath(GetParam().path));
    } else {
        EXPECT_THROW(CheckHostCommandPath(GetParam().path), UserError);
    }
}

// Blanks and Japanese letters are fine inside the quoted name. A quote would close the name early,
// and a carriage return ends an answer, so what follows it would be read as a command of its own.
INSTANTIATE_TEST_SUITE_P(Paths, HostCommandPath,
                         ::testing::Values(PathCase{"Blanks", u"/opt/my cad/rimtext.dxf", true},
                                           PathCase{"Japanese", u"/home/山田/袋文字/rimtext.dxf", true},
                                           PathCase{"Quote", u"/tmp/a\"b/rimtext.dxf", false},
                                           PathCase{"CarriageReturn", u"/tmp/a\rERASE ALL\r/rimtext.dxf", false},
                                           PathCase{"LineFeed", u"/tmp/a\nb/rimtext.dxf", false},
                                           PathCase{"Tab", u"/tmp/a\tb/rimtext.dxf", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Sleep returns at once, so waiting for the host costs the tests no time. Messages are collected,
// mainly to show that the insertion step itself says nothing.
class QuietUi final : public HostUi {
public:
    void ShowMessage(const std::string& message) override { messages.push_back(message); }
    void Sleep(int) override {}
    std::vector<std::string> messages;
};

// The insertion step alone, on a saved file, against the in-process host.
class HostInsertion : public ::testing::Test {
protected:
    // The file really has to exist, since the insertion step checks for it before it sends
    // anything. file keeps the expected path, while cadFile is what gets inserted and may be
    // replaced by a test.
    void SetUp() override {
        file = temp / "rimtext.dxf";
        test::WriteFileBytes(file, "0\r\nEOF\r\n");
        drawing.entities = {test::FakeText{}};
        cadFile = file;
    }
    // Switches the fixture from an interactive insertion to that of a conversion. The id comes
    // from the drawing's first entity, so SetUp must have put one there.
    void ForConversion() { conversion = ConversionPlacement{0.000001L, -2.5L, 45.0, drawing.entities[0].objectId}; }
    // Each call gets a fresh connector and session. The drawing outlives them and holds the log,
    // commands and erased ids the tests look at.
    CreateResult Insert() {
        test::FakeConnector host(drawing);
        CadSession session;
        return InsertIntoCad(cadFile, conversion, host, session, ui);
    }
    test::TempDir temp;
    std::filesystem::path file;
    test::FakeDrawing drawing;
    std::filesystem::path cadFile;
    std::optional<ConversionPlacement> conversion;
    QuietUi ui;
};

TEST_F(HostInsertion, PathWithAQuoteSendsNothingToTheHost) {
    cadFile = temp / "a\"b.dxf";
    // Written under the quoted name so that the error can come only from the path and not from a
    // missing file.
    test::WriteFileBytes(cadFile, "0\r\nEOF\r\n");
    EXPECT_THROW(Insert(), UserError);
    EXPECT_TRUE(drawing.commands.empty());
}

// The model space is counted around the interactive insertion as well:
// only a drawing that grew has the lettering.
TEST_F(HostInsertion, InteractiveInsertionCountsTheModelSpaceAndErasesNothing) {
    const CreateResult result = Insert();
    EXPECT_EQ(result.end, CreateEnd::Inserted);
    EXPECT_EQ(result.file, file);
    EXPECT_FALSE(result.forConversion);
    // The first count has to come before SendCommand and the second after the host is idle again;
    // otherwise the comparison would not cover the insertion.
    const std::vector<std::string> expected = {"IsCadRunning",     "GetApplication",  "ActiveDocument",
                                               "MainWindowHandle", "ModelSpaceCount", "SendCommand",
                                               "GetState",         "IsQuiescent",     "ModelSpaceCount"};
    EXPECT_EQ(drawing.log, expected);
    EXPECT_TRUE(drawing.erased.empty());
}

TEST_F(HostInsertion, CancelledInteractiveInsertionIsNotInserted) {
    // The fake host accepts the command but adds nothing, so both counts are equal, which is what
    // a cancelled insertion looks like.
    drawing.insertionAdds = 0;
    const CreateResult result = Insert();
    EXPECT_EQ(result.end, CreateEnd::NotInserted);
    EXPECT_FALSE(result.forConversion);
    EXPECT_EQ(drawing.commands.size(), 1u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(HostInsertion, NoHostRunningLeavesTheFileUninserted) {
    test::FakeConnector host(drawing);
    drawing.running = false;
    CadSession session;
    const CreateResult result = InsertIntoCad(cadFile, conversion, host, session, ui);
    // A host that is not running is an ordinary result and not an exception, and the result still
    // names the file.
    EXPECT_EQ(result.end, CreateEnd::HostNotRunning);
    EXPECT_EQ(result.file, file);
    EXPECT_TRUE(drawing.commands.empty());
}

TEST_F(HostInsertion, MissingFileIsNotSentToTheHost) {
    cadFile = temp / "gone.dxf";
    EXPECT_EQ(Insert().end, CreateEnd::FileMissing);
    EXPECT_TRUE(drawing.commands.empty());
}

TEST_F(HostInsertion, ConversionSendsPointScaleRotationThenErasesTheTextAsAnEntity) {
    ForConversion();
    EXPECT_EQ(Insert().end, CreateEnd::Inserted);
    // Stops the test before commands[0] is read from an empty list.
    ASSERT_EQ(drawing.commands.size(), 1u);
    EXPECT_EQ(drawing.commands[0], u"-INSERT \"*" + Utf8ToUtf16(file.string()) + u"\"\r1E-6,-2.5\r1\r45\r");
    EXPECT_EQ(drawing.erased, std::vector<std::int64_t>{conversion->objectId});
    // The model space is counted around the insertion; the object to erase
    // is asked for the entity interface before it is erased.
    const std::vector<std::string> expected = {
        "IsCadRunning", "GetApplication", "ActiveDocument",  "MainWindowHandle", "ModelSpaceCount", "SendCommand",
        "GetState",     "IsQuiescent",    "ModelSpaceCount", "ObjectForId",      "AsEntity",        "Erase"};
    EXPECT_EQ(drawing.log, expected);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(HostInsertion, CancelledInsertionKeepsTheTextAndSaysSo) {
    ForConversion();
    drawing.insertionAdds = 0;
    const CreateResult result = Insert();
    EXPECT_EQ(result.end, CreateEnd::NotInserted);
    EXPECT_TRUE(result.forConversion);
    EXPECT_EQ(drawing.commands.size(), 1u);
    EXPECT_TRUE(drawing.erased.empty());
    // The erasing has not even begun: looking the object up is its first step.
    EXPECT_EQ(std::count(drawing.log.begin(), drawing.log.end(), "ObjectForId"), 0);
    // The caller says so, from the result.
    EXPECT_TRUE(ui.messages.empty());
    // The same function serves both kinds of run; the flag taken from the result decides whether
    // the kept TEXT is mentioned.
    EXPECT_NE(LetteringNotInsertedMessage(file, result.forConversion).find("TEXT は消さずに残しました"),
              std::string::npos);
    EXPECT_EQ(LetteringNotInsertedMessage(file, false).find("TEXT"), std::string::npos);
}

TEST_F(HostInsertion, FailingCountEndsTheRunWithTheHostsErrorAndErasesNothing) {
    ForConversion();
    // The first count comes before the command, so its failure ends the run while the drawing is
    // still untouched.
    drawing.failingCall = "ModelSpaceCount";
    EXPECT_THROW(Insert(), HostError);
    EXPECT_TRUE(drawing.commands.empty());
    EXPECT_TRUE(drawing.erased.empty());
}

// A fault in one step of erasing the TEXT. An empty failingCall lets every call succeed, and
// entityInterface set to false makes the object itself the obstacle.
struct EraseFault {
    const char* name;
    std::string failingCall;
    bool entityInterface;
};

void PrintTo(const EraseFault& fault, std::ostream* out) { *out << fault.name; }

class EraseFaults : public HostInsertion, public ::testing::WithParamInterface<EraseFault> {};

TEST_P(EraseFaults, AreIgnored) {
    ForConversion();
    drawing.failingCall = GetParam().failingCall;
    drawing.entities[0].entityInterface = GetParam().entityInterface;
    // By this time the lettering is in the drawing, so a TEXT that cannot be erased changes
    // neither the result nor the messages. The command is not sent again.
    EXPECT_EQ(Insert().end, CreateEnd::Inserted);
    EXPECT_EQ(drawing.commands.size(), 1u);
    EXPECT_TRUE(drawing.erased.empty());
    EXPECT_TRUE(ui.messages.empty());
}

// The rows follow the order of the steps: looking up the object, asking for its entity interface,
// and erasing it.
INSTANTIATE_TEST_SUITE_P(Steps, EraseFaults,
                         ::testing::Values(EraseFault{"ObjectForId", "ObjectForId", true},
                                           EraseFault{"AsEntity", "AsEntity", true},
                                           EraseFault{"NoEntityInterface", "", false},
                                           EraseFault{"Erase", "Erase", true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
