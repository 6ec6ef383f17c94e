// What rimtext-cli says of the fixture faces: --list-fonts names the file a
// run takes, and the warning of missing characters says what they become.

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/FixtureFonts.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

// The first line of `output` beginning with `start`, without its newline, or an empty string. The
// newline put before `start` ties the match to a line's beginning, so the very first line of the
// output is never found. When no newline follows, the count wraps to a huge value and substr stops
// at the end.
std::string Line(const std::string& output, const std::string& start) {
    const std::size_t at = output.find("\n" + start);
    if (at == std::string::npos) return {};
    return output.substr(at + 1, output.find('\n', at + 1) - at - 1);
}

TEST(ListFontsCli, NamesTheFileTheLookupTakes) {
    const test::CommandResult listed = test::RunCli({"--list-fonts"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const std::string newer = (test::FixtureFontDir() / "twice-new" / "RimtextTwice.ttf").string();
    EXPECT_EQ(Line(listed.output, "RimtextTwice\t"), "RimtextTwice\tRegular\t" + newer);
    // Line returns only the first match, so a second entry with the older file would pass the
    // check above; this searches the whole output.
    EXPECT_EQ(listed.output.find("twice-a-old"), std::string::npos) << listed.output;
}

struct MissingCase {
    const char* name;
    const char* face;
    const char* said;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of its raw
// bytes.
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingCharacterWarning : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingCharacterWarning, SaysWhatTheMissingCharactersBecome) {
    const test::TempDir dir;
    const test::CommandResult run =
        test::RunCli({"--font", GetParam().face, "L\u888B", "-o", (dir / "out.dxf").string()});
    // Missing characters only warn: the run must still succeed.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The face stands twice, as requested and in parentheses as found; both are equal here because
    // each case asks for a family by its own name.
    EXPECT_NE(run.output.find(std::string("rimtext-cli: 警告: フォント '") + GetParam().face + "' (" + GetParam().face +
                              ") にない文字は, " + GetParam().said + ": \u888B (U+888B)"),
              std::string::npos)
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Faces, MissingCharacterWarning,
                         ::testing::Values(MissingCase{"Box", "RimtextQuad", "フォントの欠けた文字の形 (□) で描きます"},
                                           MissingCase{"EmptyBox", "RimtextTwice",
                                                       "フォントの欠けた文字の形が空なので, 何も描きません"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
