#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "base/UserError.h"
#include "create/CadMode.h"
#include "create/CreateCommand.h"
#include "create/WindowRules.h"
#include "host/HostCad.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

// ---- The key filter's rule -------------------------------------------------

struct CharacterCase {
    const char* name;
    char16_t character;
    bool passes;
};

void PrintTo(const CharacterCase& c, std::ostream* out) { *out << c.name; }

class NumericCharacterTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(NumericCharacterTest, PassesDigitsPointMinusAndBackspaceOnly) {
    EXPECT_EQ(IsNumericFieldCharacter(GetParam().character), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, NumericCharacterTest,
    ::testing::Values(CharacterCase{"Zero", u'0', true}, CharacterCase{"Nine", u'9', true},
                      CharacterCase{"FullStop", u'.', true}, CharacterCase{"HyphenMinus", u'-', true},
                      CharacterCase{"Backspace", 8, true}, CharacterCase{"Letter", u'a', false},
                      CharacterCase{"CapitalE", u'E', false}, CharacterCase{"Plus", u'+', false},
                      CharacterCase{"Comma", u',', false}, CharacterCase{"Space", u' ', false},
                      CharacterCase{"Tab", u'\t', false}, CharacterCase{"CarriageReturn", u'\r', false},
                      CharacterCase{"Null", 0, false}, CharacterCase{"Delete", 0x7F, false},
                      CharacterCase{"FullWidthDigit", u'１', false}, CharacterCase{"MinusSign", u'−', false},
                      CharacterCase{"Slash", u'/', false}),
    [](const ::testing::TestParamInfo<CharacterCase>& row) { return std::string(row.param.name); });

// ---- The check boxes and the mode ------------------------------------------

TEST(WindowRulesTest, NoOutlineTickedTicksHatchingAndUntickedLeavesIt) {
    EXPECT_EQ(HatchBoxAfterNoOutlineClick(true), std::optional<bool>(true));
    EXPECT_EQ(HatchBoxAfterNoOutlineClick(false), std::nullopt);
}

TEST(WindowRulesTest, HatchingUntickedUnticksNoOutlineAndTickedLeavesIt) {
    EXPECT_EQ(NoOutlineBoxAfterHatchClick(false), std::optional<bool>(false));
    EXPECT_EQ(NoOutlineBoxAfterHatchClick(true), std::nullopt);
}

TEST(WindowRulesTest, DxfBoxSwitchesModeAndCaption) {
    EXPECT_EQ(ModeOfDxfBox(true), OutputMode::Dxf);
    EXPECT_EQ(ModeOfDxfBox(false), OutputMode::Cad);
    EXPECT_STREQ(CreateButtonCaption(OutputMode::Dxf), "DXF");
    EXPECT_STREQ(CreateButtonCaption(OutputMode::Cad), "作成");
}

// ---- What the window says after a run --------------------------------------

TEST(WindowRulesTest, WrittenFileIsAnnouncedOnlyWhenItExists) {
    test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "a.DXF";
    const CreateResult written{CreateEnd::Written, file};
    EXPECT_EQ(CreateEndMessage(written), std::nullopt);
    test::WriteFileBytes(file, "0\r\nEOF\r\n");
    EXPECT_EQ(CreateEndMessage(written), std::optional<std::string>("DXFﾌｧｲﾙを作成しました. "));
}

TEST(WindowRulesTest, EachEndOfARunHasItsWord) {
    const std::filesystem::path file = "/nowhere/rimtext.dxf";
    EXPECT_EQ(CreateEndMessage({CreateEnd::HostNotRunning, file}), HostNotRunningMessage(file));
    EXPECT_EQ(CreateEndMessage({CreateEnd::NotInserted, file, true}), LetteringNotInsertedMessage(file, true));
    EXPECT_EQ(CreateEndMessage({CreateEnd::NotInserted, file, false}), LetteringNotInsertedMessage(file, false));
    EXPECT_EQ(CreateEndMessage({CreateEnd::FileMissing, file}), std::string(kDxfFailedMessage));
    CreateResult nothingDrawn{CreateEnd::NothingWritten, {}};
    nothingDrawn.nothingDrawn = true;
    EXPECT_EQ(CreateEndMessage(nothingDrawn), std::string(kNothingDrawnMessage));
    EXPECT_EQ(CreateEndMessage({CreateEnd::NothingWritten, {}}), std::nullopt);
    EXPECT_EQ(CreateEndMessage({CreateEnd::Cancelled, {}}), std::nullopt);
    EXPECT_EQ(CreateEndMessage({CreateEnd::Inserted, file}), std::nullopt);
}

// ---- The error box ---------------------------------------------------------

std::exception_ptr Thrown(const auto& error) {
    try {
        throw error;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(WindowRulesTest, MissingHostAddsTheWayOnForTheMode) {
    const std::exception_ptr error = Thrown(HostNotRegistered("クラス文字列が無効です"));
    const std::string cad = HandlerErrorMessage(error, OutputMode::Cad);
    const std::string dxf = HandlerErrorMessage(error, OutputMode::Dxf);
    EXPECT_EQ(cad.rfind("クラス文字列が無効です\n\n", 0), 0u) << cad;
    EXPECT_NE(cad.find("「DXFOUT」にチェックを入れると"), std::string::npos) << cad;
    EXPECT_EQ(dxf.rfind("クラス文字列が無効です\n\n", 0), 0u) << dxf;
    EXPECT_NE(dxf.find("「変換」はホスト CAD の図面から"), std::string::npos) << dxf;
}

TEST(WindowRulesTest, OtherErrorsAreShownAsTheyStand) {
    EXPECT_EQ(HandlerErrorMessage(Thrown(UserError("文字高さ: 'abc' は数値ではありません")), OutputMode::Dxf),
              "文字高さ: 'abc' は数値ではありません");
    EXPECT_EQ(HandlerErrorMessage(Thrown(HostError("refused")), OutputMode::Cad), "refused");
    EXPECT_EQ(HandlerErrorMessage(Thrown(42), OutputMode::Cad), UnknownErrorMessage());
}

// ---- One command at a time -------------------------------------------------

TEST(CommandTurnsTest, SecondCommandIsDroppedWhileOneRuns) {
    CommandTurns turns;
    EXPECT_FALSE(turns.Busy());
    EXPECT_TRUE(turns.Begin());
    EXPECT_TRUE(turns.Busy());
    EXPECT_FALSE(turns.Begin());
    EXPECT_FALSE(turns.End());
    EXPECT_FALSE(turns.Busy());
    EXPECT_TRUE(turns.Begin());
}

TEST(CommandTurnsTest, CloseWaitsForTheCommandsEnd) {
    CommandTurns turns;
    EXPECT_TRUE(turns.MayClose());
    EXPECT_FALSE(turns.CloseRequested());
    turns.Begin();
    EXPECT_FALSE(turns.MayClose());
    EXPECT_TRUE(turns.CloseRequested());
    EXPECT_TRUE(turns.End());
    EXPECT_TRUE(turns.MayClose());
}

}  // namespace
}  // namespace rimtext
