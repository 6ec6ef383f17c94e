// rimtext-cli --convert-all on MTEXT: one small MTEXT a code or value
// (make_mtext_drawing.py), its lettering line by line against ezdxf's
// MTEXT lay-out on the same font file, or against the rule where ezdxf
// lays out otherwise than a CAD does (check_mtext.py says where).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string Script(const std::string& name) { return (test::SourceDir() / "tests/cli" / name).string(); }

struct MtextRun {
    std::string output;  // the tool's
    Json cases;          // make_mtext_drawing.py's
    Json report;         // check_mtext.py's
};

// The drawing of `release` made, converted in place and checked, once.
const MtextRun& ConvertedDrawing(const std::string& release) {
    static std::map<std::string, MtextRun> runs;
    static test::TempDir temp;
    if (const auto found = runs.find(release); found != runs.end()) return found->second;
    MtextRun& run = runs[release];
    const fs::path drawing = temp / ("mtext-" + release + ".dxf");
    const fs::path before = temp / ("before-" + release + ".dxf");
    const test::CommandResult made =
        test::RunCommand({test::Python3(), Script("make_mtext_drawing.py"), drawing.string(), release});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    if (made.exitCode != 0) return run;
    run.cases = Json::parse(made.output.substr(made.output.find('[')));
    fs::copy_file(drawing, before);
    const fs::path cases = temp / ("cases-" + release + ".json");
    test::WriteFileBytes(cases, run.cases.dump());
    const test::CommandResult converted = test::RunCommand({test::Cli(), "--convert-all", drawing.string()});
    EXPECT_EQ(converted.exitCode, 0) << converted.output;
    run.output = converted.output;
    const test::CommandResult checked = test::RunCommand(
        {test::Python3(), Script("check_mtext.py"), before.string(), drawing.string(), cases.string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    // matplotlib may say which fonts it lacks before the report.
    const std::size_t json = checked.output.find("{\"");
    if (checked.exitCode == 0 && json != std::string::npos) run.report = Json::parse(checked.output.substr(json));
    return run;
}

const Json* CaseOf(const MtextRun& run, const std::string& layer) {
    for (const Json& c : run.cases)
        if (c["layer"] == layer) return &c;
    return nullptr;
}

class MtextCodes : public ::testing::TestWithParam<std::string> {};

// Each line where ezdxf (or the rule) puts it: every side of its extents
// within a tenth of its tallest character's height.
TEST_P(MtextCodes, AreLetteredLineByLineWhereACadDrawsThem) {
    const MtextRun& run = ConvertedDrawing("R2010");
    ASSERT_TRUE(run.report.is_object());
    const Json* c = CaseOf(run, GetParam());
    ASSERT_NE(c, nullptr) << GetParam();
    const Json& lines = run.report["cases"][GetParam()];
    ASSERT_EQ(lines.size(), (*c)["lines"].get<std::size_t>()) << lines.dump(1);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Json& line = lines[k];
        ASSERT_TRUE(line["lettering"].is_array()) << GetParam() << " line " << k << ": nothing lettered";
        const double height = line["height"].get<double>();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(line["lettering"][i].get<double>(), line["expected"][i].get<double>(), 0.1 * height)
                << GetParam() << " line " << k << ": " << line.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MtextCodes,
                         ::testing::Values("plain", "paragraphs", "rotation", "direction", "spacing", "height",
                                           "relative", "widthcode", "oblique", "braces", "escapes", "percent", "wrap",
                                           "japanese", "mincho", "extruded", "unicode", "backslashunicode", "tracking",
                                           "exactly", "topleft", "topcenter", "topright", "middleleft", "middlecenter",
                                           "middleright", "bottomleft", "bottomcenter", "bottomright"),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

class MtextDrawings : public ::testing::TestWithParam<std::string> {};

// The whole drawing in each release that has MTEXT: every MTEXT the lay-out
// draws converted, the rest kept and counted by reason, every other byte
// kept, ezdxf's audit clean.
TEST_P(MtextDrawings, ConvertWholeAndKeepWhatTheyCannotDraw) {
    const MtextRun& run = ConvertedDrawing(GetParam());
    ASSERT_TRUE(run.report.is_object());
    // R2000 has no background fill (ezdxf writes none): that MTEXT is lettered.
    const bool background = GetParam() != "R2000";
    EXPECT_NE(run.output.find(background ? "TEXT 0 件を変換, MTEXT 29 件を変換, MTEXT 3 件はそのまま (重ね文字 \\S 1, "
                                           "背景マスク 1, \\f のフォントがない 1)\n"
                                         : "TEXT 0 件を変換, MTEXT 30 件を変換, MTEXT 2 件はそのまま (重ね文字 \\S 1, "
                                           "\\f のフォントがない 1)\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(run.report["untouched"]) << run.report["changed"].dump(1);
    EXPECT_EQ(run.report["audit"]["errors"], Json::array()) << run.report["audit"].dump(1);
    EXPECT_EQ(run.report["audit"]["fixes"], Json::array()) << run.report["audit"].dump(1);
    EXPECT_EQ(run.report["mtexts"], background ? 3 : 2);
    for (const Json& c : run.cases) {
        const std::string layer = c["layer"];
        if (c.contains("kept") && (background || layer != "background")) {
            EXPECT_EQ(run.report["cases"][layer], 0) << layer;
            continue;
        }
        if (c.contains("kept")) continue;
        for (const Json& line : run.report["cases"][layer]) {
            ASSERT_TRUE(line["lettering"].is_array()) << layer << ": a line not lettered";
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(line["lettering"][i].get<double>(), line["expected"][i].get<double>(),
                            0.1 * line["height"].get<double>())
                    << layer << ": " << line.dump();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, MtextDrawings, ::testing::Values("R2000", "R2010", "R2018"),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

}  // namespace
}  // namespace rimtext
