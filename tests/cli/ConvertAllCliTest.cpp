// rimtext-cli --convert-all end to end: drawings made with ezdxf, the
// result read back with ezdxf (its audit, and where its text2path puts each
// TEXT) and compared with the drawing before, pair by pair.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::Cli;
using test::RunCli;

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The placement cases of make_convert_all_drawing.py, one layer each, and
// their height (the shape-font case is lettered in another face than
// ezdxf's, so it is not compared).
const std::vector<std::pair<std::string, double>> kPlacedCases = {
    {"left", 10.0},       {"mirrored", 8.0},   {"center", 10.0},    {"right", 10.0},
    {"middle", 10.0},     {"topright", 10.0},  {"backright", 10.0}, {"fit", 10.0},
    {"aligned", 10.0},    {"tophh", 10.0},     {"topace", 10.0},    {"bottom", 10.0},
    {"middleleft", 10.0}, {"upsidetop", 10.0}, {"extruded", 10.0},  {"extrudedright", 10.0}};

std::string Script(const std::string& name) { return (test::SourceDir() / "tests/cli" / name).string(); }

class ConvertAll : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(temp_ / "tmp"); }
    void MakeDrawing(const std::string& release, int copies = 0) {
        const test::CommandResult made = test::RunCommand({test::Python3(), Script("make_convert_all_drawing.py"),
                                                           drawing_.string(), release, std::to_string(copies)});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        original_ = test::ReadFileBytes(drawing_);
    }
    void MakeFaultDrawing(const std::string& name) {
        const test::CommandResult made =
            test::RunCommand({test::Python3(), Script("make_fault_drawing.py"), name, drawing_.string()});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        original_ = test::ReadFileBytes(drawing_);
    }
    // The tool with its scratch files under our own TMPDIR, so that we see
    // what it leaves behind.
    test::CommandResult Run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"/usr/bin/env", "TMPDIR=" + (temp_ / "tmp").string(), Cli()});
        return test::RunCommand(args);
    }
    // The drawing before (its original bytes) against `after`.
    Json Check(const fs::path& after) const {
        const fs::path before = temp_ / "before.dxf";
        test::WriteFileBytes(before, original_);
        const test::CommandResult checked =
            test::RunCommand({test::Python3(), Script("check_convert_all.py"), before.string(), after.string()});
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        // matplotlib may say which fonts it lacks before the report.
        return Json::parse(checked.output.substr(checked.output.find('{')));
    }
    // What a sound conversion leaves in every case.
    static void ExpectSound(const Json& report) {
        EXPECT_TRUE(report["untouched"]) << report["changed"].dump(1);
        EXPECT_TRUE(report["handseed"]);
        EXPECT_EQ(report["audit"]["errors"], Json::array()) << report["audit"].dump(1);
        EXPECT_EQ(report["audit"]["fixes"], Json::array()) << report["audit"].dump(1);
    }
    std::vector<std::string> Folder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(temp_.Path()))
            if (entry.path().filename() != "tmp" && entry.path().filename() != "before.dxf")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool NothingLeftInTmp() const { return fs::is_empty(temp_ / "tmp"); }

    test::TempDir temp_;
    fs::path drawing_ = temp_ / "図面.dxf";
    std::string original_;
};

// How a run is asked for, and what it must leave.
struct RunCase {
    std::string name;
    std::string release;
    bool toOutput;       // -o OUT instead of in place
    std::string answer;  // the shape-font question
    std::string summary;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name << " (" << c.release << (c.toOutput ? ", -o" : ", in place") << ", --answer " << c.answer << ")";
}

// ezdxf's audit drops the SEQEND of every POLYLINE in an R12 block, its
// own as well (ezdxf.new("R12") with a polyline in a block, saved and read
// again): that finding alone is let through.
void LetThroughR12BlockSeqends(Json& report) {
    Json& fixes = report["audit"]["fixes"];
    Json kept = Json::array();
    for (const Json& fix : fixes) {
        const std::string message = fix.get<std::string>();
        if (message.rfind("Deleted SEQEND(", 0) != 0 || message.find("invalid owner handle #None") == std::string::npos)
            kept.push_back(fix);
    }
    fixes = kept;
}

class ConvertAllRuns : public ConvertAll, public ::testing::WithParamInterface<RunCase> {};

// Every TEXT becomes lettering where a CAD draws it (within 0.08 of its
// height of where ezdxf's text2path puts it), the rest of the file stays
// byte for byte, and ezdxf's audit finds nothing.
TEST_P(ConvertAllRuns, EveryTextBecomesLetteringWhereACadDrawsIt) {
    const RunCase& c = GetParam();
    MakeDrawing(c.release);
    const fs::path out = temp_ / "out.dxf";
    std::vector<std::string> args = {"--convert-all", drawing_.string(), "--answer", c.answer};
    if (c.toOutput) args.insert(args.end(), {"-o", out.string()});
    const test::CommandResult result = Run(args);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(c.summary + "\n"), std::string::npos) << result.output;
    EXPECT_TRUE(NothingLeftInTmp());

    const fs::path bak = temp_ / "図面.bak";
    if (c.toOutput) {
        EXPECT_TRUE(test::ReadFileBytes(drawing_) == original_);
        EXPECT_EQ(Folder(), (std::vector<std::string>{"out.dxf", "図面.dxf"}));
    } else {
        EXPECT_TRUE(test::ReadFileBytes(bak) == original_);
        EXPECT_EQ(Folder(), (std::vector<std::string>{"図面.bak", "図面.dxf"}));
    }
    Json report = Check(c.toOutput ? out : drawing_);
    if (c.release == "R12") LetThroughR12BlockSeqends(report);
    ExpectSound(report);
    const bool shapeFontKept = c.answer == "no";
    EXPECT_EQ(report["texts"], shapeFontKept ? 1 : 0) << report.dump(1);
    // The MTEXT (R2000 and later) becomes lettering too, in its style's
    // face whatever the answer, within a tenth of its height (2.5) of
    // where ezdxf's MTEXT lay-out draws it.
    EXPECT_EQ(report["mtexts"], 0);
    if (c.release != "R12") {
        const Json& mtext = report["layers"]["mtext"];
        ASSERT_TRUE(mtext["lettering"].is_array()) << "mtext: no lettering";
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(mtext["lettering"][i].get<double>(), mtext["ezdxf"][i].get<double>(), 0.1 * 2.5)
                << "mtext extents " << mtext.dump();
    }
    EXPECT_EQ(report["block_texts"], 0);  // lettered inside the block
    EXPECT_EQ(report["layers"]["shx"]["entities"].get<int>() > 0, !shapeFontKept);
    for (const auto& [name, height] : kPlacedCases) {
        const Json& layer = report["layers"][name];
        ASSERT_TRUE(layer["lettering"].is_array()) << name << ": no lettering";
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(layer["lettering"][i].get<double>(), layer["ezdxf"][i].get<double>(), 0.08 * height)
                << name << " extents " << layer.dump();
    }
}

const std::string kAllConverted =
    "TEXT 18 件を変換 (うちブロック定義の中 1 件), MTEXT 1 件を変換, MTEXT 0 件はそのまま, SHX フォントは "
    "handmade.shx → IPAPMincho で変換";

INSTANTIATE_TEST_SUITE_P(
    Modes, ConvertAllRuns,
    ::testing::Values(
        RunCase{"R2010InPlace", "R2010", false, "yes", kAllConverted},
        RunCase{"R2018ToOutputKeepingShapeFontText", "R2018", true, "no",
                "TEXT 17 件を変換 (うちブロック定義の中 1 件), MTEXT 1 件を変換, MTEXT 0 件はそのまま, SHX フォントの "
                "TEXT 1 件はそのまま (--answer yes で袋文字にします. フォントは --font FACE で選べます)"},
        RunCase{"R2000InPlace", "R2000", false, "yes", kAllConverted},
        RunCase{"R12InPlace", "R12", false, "yes",
                "TEXT 18 件を変換 (うちブロック定義の中 1 件), MTEXT 0 件はそのまま, SHX フォントは handmade.shx → "
                "IPAPMincho で変換"}),
    [](const ::testing::TestParamInfo<RunCase>& row) { return row.param.name; });

TEST_F(ConvertAll, LeftTextIsTheSameLetteringAsTheCreateCommandMakes) {
    // "left" is AB袋文字 in ipag.ttf, 10 high, width factor 1: the Create
    // command on those values makes as many contours.
    MakeDrawing("R2010");
    const fs::path single = temp_ / "single.dxf";
    ASSERT_EQ(RunCli({"AB袋文字", "--font", "ipag.ttf", "--height", "10", "-o", single.string()}).exitCode, 0);
    ASSERT_EQ(Run({"--convert-all", drawing_.string(), "--answer", "no"}).exitCode, 0);
    const Json report = Check(drawing_);
    EXPECT_EQ(report["layers"]["left"]["entities"].get<std::size_t>(),
              test::ReadDxfShapes(test::ReadFileBytes(single)).polylines.size());
}

// Each case once made the run report success while it letters wrongly or
// leaves the drawing broken.
struct FaultCase {
    std::string name;  // make_fault_drawing.py's case
    std::string summary;
    void (*check)(const Json& report);
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class ConvertAllFaults : public ConvertAll, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ConvertAllFaults, AreLetteredAsACadDrawsThem) {
    const FaultCase& c = GetParam();
    MakeFaultDrawing(c.name);
    const test::CommandResult result = Run({"--convert-all", drawing_.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(c.summary + "\n"), std::string::npos) << result.output;
    const Json report = Check(drawing_);
    ExpectSound(report);
    c.check(report);
}

// Lettering as high as the TEXT, within a tenth of its height.
void ExpectHeight(const Json& layer, double height) {
    ASSERT_TRUE(layer["lettering"].is_array()) << layer.dump();
    EXPECT_NEAR(layer["lettering"][3].get<double>() - layer["ezdxf"][1].get<double>(),
                layer["ezdxf"][3].get<double>() - layer["ezdxf"][1].get<double>(), 0.1 * height)
        << layer.dump();
}

// Every entity of the lettering at the TEXT's elevation (the world's z:
// negated for an extrusion along -z) and thickness; the first holds the
// TEXT's extended data and hyperlink.
void ExpectElevated(const Json& r) {
    const Json& raised = r["layers"]["raised"];
    EXPECT_EQ(raised["z"], Json::array({12.5})) << raised.dump();
    EXPECT_EQ(raised["thickness"], Json::array({3.0})) << raised.dump();
    EXPECT_EQ(raised["xdata"], Json::array({"RIMTEST", "PE_URL"})) << raised.dump();
    EXPECT_EQ(raised["rimtest"], Json::parse(R"([[1000, "kept"], [1070, 7]])")) << raised.dump();
    EXPECT_EQ(raised["hyperlink"], "https://example.com/plan");
    EXPECT_EQ(r["layers"]["underneath"]["z"], Json::array({-12.5})) << r["layers"]["underneath"].dump();
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ConvertAllFaults,
    ::testing::Values(
        // R2007 and later are UTF-8 whatever the header says (here nothing):
        // read as CP932, 袋文字 gave nine characters of mojibake.
        FaultCase{"utf8", "TEXT 1 件を変換, MTEXT 0 件はそのまま",
                  [](const Json& r) { EXPECT_EQ(r["layers"]["japanese"]["entities"], 8); }},
        // \U+000A escapes once injected a CIRCLE; a kept MTEXT's escape
        // stays as the file has it (the bytes are compared). The MTEXT is
        // in a shape font no face stands in for: the question, answered No.
        FaultCase{"escapes", "TEXT 1 件を変換, MTEXT 1 件はそのまま (SHX フォント 1)",
                  [](const Json& r) {
                      EXPECT_EQ(r["circles"], 0);
                      EXPECT_EQ(r["mtexts"], 1);
                  }},
        // Heights rounded to 0.1 drew 0.25 as 0.2 and erased 0.04.
        FaultCase{"sizes", "TEXT 2 件を変換, MTEXT 0 件はそのまま",
                  [](const Json& r) {
                      ExpectHeight(r["layers"]["h025"], 0.25);
                      ExpectHeight(r["layers"]["h004"], 0.04);
                  }},
        // %%c, %%d, %%p drawn as their signs, not as letters; 300
        // characters, not 255.
        FaultCase{"codes", "TEXT 2 件を変換, MTEXT 0 件はそのまま",
                  [](const Json& r) {
                      // As many contours as rimtext-cli "Ø20 45° ±0.1" draws in
                      // IPAGothic, which lacks the sign ⌀ itself.
                      EXPECT_EQ(r["layers"]["codes"]["entities"], 19);
                      EXPECT_EQ(r["layers"]["long"]["entities"], 600);
                  }},
        // Colour, true colour, lineweight, linetype and its scale and
        // transparency stay with the lettering; a group holds it.
        FaultCase{"carried", "TEXT 3 件を変換, MTEXT 0 件はそのまま",
                  [](const Json& r) {
                      const Json& colored = r["layers"]["colored"]["attributes"];
                      EXPECT_EQ(colored["color"], 3);
                      EXPECT_EQ(colored["true_color"], 0xFF8000);
                      EXPECT_EQ(colored["lineweight"], 50);
                      EXPECT_EQ(colored["linetype"], "DASHED");
                      EXPECT_EQ(colored["ltscale"], 2.0);
                      EXPECT_FALSE(colored["transparency"].is_null());
                      EXPECT_EQ(r["groups"]["G"].size(), r["layers"]["grouped"]["entities"].get<std::size_t>());
                      EXPECT_EQ(r["layers"]["paper"]["attributes"]["paperspace"], 1);
                  }},
        // Windows font files that styles name stand for installed faces.
        FaultCase{"windows", "TEXT 3 件を変換, MTEXT 0 件はそのまま",
                  [](const Json& r) {
                      for (const char* style : {"gothic", "arial", "arialbd"})
                          EXPECT_GT(r["layers"][style]["entities"].get<int>(), 0) << style;
                  }},
        // One TEXT that is not a number no longer ends the run.
        FaultCase{"nan", "TEXT 1 件を変換, MTEXT 0 件はそのまま, 値が数でないか大きすぎる TEXT 1 件はそのまま",
                  [](const Json& r) {
                      EXPECT_EQ(r["texts"], 1);
                      EXPECT_EQ(r["layers"]["ordinary"]["entities"], 3);
                  }},
        // An R2000 drawing with a Japanese layer reads back in ezdxf.
        FaultCase{"japanese", "TEXT 1 件を変換, MTEXT 0 件はそのまま",
                  [](const Json& r) { EXPECT_EQ(r["layers"]["看板"]["entities"], 4); }},
        // Top alignment by the font: "ace" at the top of (0, 0) sits on the
        // baseline 10 below, as "ace" on that baseline does.
        FaultCase{"baseline", "TEXT 2 件を変換, MTEXT 0 件はそのまま",
                  [](const Json& r) { EXPECT_EQ(r["layers"]["top"]["lettering"], r["layers"]["base"]["lettering"]); }},
        // Lettering of a TEXT at z = 12.5 lay at 0; its thickness, extended
        // data and hyperlink were dropped.
        FaultCase{"elevated", "TEXT 2 件を変換, MTEXT 0 件はそのまま", ExpectElevated},
        FaultCase{"elevated12", "TEXT 2 件を変換, MTEXT 0 件はそのまま", ExpectElevated},
        // The text of dimensions and leaders stays, and the line says so
        // (a dimension's own block is not counted as block text).
        FaultCase{"dimensions",
                  "TEXT 1 件を変換, MTEXT 1 件を変換, MTEXT 0 件はそのまま, DIMENSION の文字 1 件はそのまま, "
                  "LEADER の文字 1 件はそのまま, SHX フォントは txt.shx → DejaVu Sans で変換",
                  [](const Json& r) { EXPECT_EQ(r["layers"]["plain"]["entities"], 5); }}),
    [](const ::testing::TestParamInfo<FaultCase>& row) { return row.param.name; });

// The number of contours the Create command draws for `text` in `face`.
std::size_t CreatedContours(const fs::path& folder, const std::string& text, const std::string& face) {
    const fs::path single = folder / "single.dxf";
    EXPECT_EQ(RunCli({text, "--font", face, "--height", "10", "-o", single.string()}).exitCode, 0);
    return test::ReadDxfShapes(test::ReadFileBytes(single)).polylines.size();
}

// A shape font that a face stands in for is lettered in it without the
// question (txt.shx in DejaVu Sans, the big font extfont2.shx in
// IPAGothic), the closing line names those faces, and only a shape font
// no face stands in for is asked about; --font letters them all.
TEST_F(ConvertAll, ShapeFontsAreLetteredInTheFacesThatStandInForThem) {
    MakeFaultDrawing("shapefonts");
    const fs::path out = temp_ / "out.dxf";
    test::CommandResult result = Run({"--convert-all", drawing_.string(), "--answer", "no", "-o", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("TEXT 2 件を変換, MTEXT 0 件はそのまま, SHX フォントの TEXT 1 件はそのまま, "
                                 "SHX フォントは extfont2.shx → IPAGothic, txt.shx → DejaVu Sans で変換"),
              std::string::npos)
        << result.output;
    Json report = Check(out);
    ExpectSound(report);
    EXPECT_EQ(report["texts"], 1);
    EXPECT_EQ(report["layers"]["txt"]["entities"].get<std::size_t>(),
              CreatedContours(temp_.Path(), "Ab", "DejaVu Sans"));
    EXPECT_EQ(report["layers"]["big"]["entities"].get<std::size_t>(),
              CreatedContours(temp_.Path(), "袋文字", "IPAGothic"));
    EXPECT_EQ(report["layers"]["hand"]["entities"], 0);

    result = Run({"--convert-all", drawing_.string(), "--answer", "yes", "--font", "IPAMincho", "-o", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("TEXT 3 件を変換, MTEXT 0 件はそのまま, SHX フォントは extfont2.shx → IPAMincho, "
                                 "handmade.shx → IPAMincho, txt.shx → IPAMincho で変換\n"),
              std::string::npos)
        << result.output;
    report = Check(out);
    ExpectSound(report);
    EXPECT_EQ(report["texts"], 0);
    EXPECT_EQ(report["layers"]["txt"]["entities"].get<std::size_t>(), CreatedContours(temp_.Path(), "Ab", "IPAMincho"));
}

// A TEXT of a block definition is lettered inside the block, owned by its
// block record as the block's other entities are, once however often the
// block is inserted; a dimension's own block keeps its TEXT, and a block's
// MTEXT stays, counted.
class ConvertAllBlocks : public ConvertAll, public ::testing::WithParamInterface<std::string> {};

TEST_P(ConvertAllBlocks, TextInsideABlockIsLetteredOnceInsideIt) {
    MakeFaultDrawing(GetParam());
    const bool r12 = GetParam() == "blocks12";
    const test::CommandResult result = Run({"--convert-all", drawing_.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(
        result.output.find(r12 ? "TEXT 2 件を変換 (うちブロック定義の中 1 件), MTEXT 0 件はそのまま\n"
                               : "TEXT 2 件を変換 (うちブロック定義の中 1 件), MTEXT 0 件はそのまま, ブロック内の "
                                 "MTEXT 1 件はそのまま\n"),
        std::string::npos)
        << result.output;
    Json report = Check(drawing_);
    if (r12) LetThroughR12BlockSeqends(report);
    ExpectSound(report);
    const Json& part = report["blocks"]["PART"];
    EXPECT_EQ(part["texts"], 0) << part.dump();
    EXPECT_EQ(part["lines"], 1) << part.dump();
    EXPECT_EQ(part["inserts"], 50) << part.dump();
    EXPECT_EQ(part["lettering"].get<std::size_t>(), CreatedContours(temp_.Path(), "AB", "IPAGothic")) << part.dump();
    if (!r12) {
        EXPECT_EQ(part["owners"], Json::array({part["record"]})) << part.dump();
    }
    // Only the model space's own TEXT was lettered there: the block's
    // lettering is not repeated per INSERT.
    EXPECT_EQ(report["lettering_in_layouts"].get<std::size_t>(), CreatedContours(temp_.Path(), "CD", "IPAGothic"));
    bool dimensionBlockSeen = false;
    for (const auto& [name, block] : report["blocks"].items()) {
        if (name.rfind("*D", 0) != 0) continue;
        dimensionBlockSeen = true;
        EXPECT_EQ(block["texts"], 1) << name;
        EXPECT_EQ(block["lettering"], 0) << name;
    }
    EXPECT_TRUE(dimensionBlockSeen);
    EXPECT_EQ(report["blocks"]["NOTE"]["mtexts"], r12 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Releases, ConvertAllBlocks, ::testing::Values("blocks", "blocks12"),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

// The attributes of a block reference are lettered where a CAD draws them
// (within 0.08 of their height of where ezdxf's text2path puts them), on
// their layer, in their colour and in the INSERT's layout, after the
// chain's SEQEND; the ATTRIB leaves the chain, an invisible one stays, and
// a chain left without attributes is an INSERT without them (no 66, no
// SEQEND). The block's ATTDEFs stay.
class ConvertAllAttributes : public ConvertAll, public ::testing::WithParamInterface<std::string> {};

TEST_P(ConvertAllAttributes, AreLetteredWhereTheyAreShownAndLeaveTheirChain) {
    MakeFaultDrawing(GetParam());
    const test::CommandResult result = Run({"--convert-all", drawing_.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("TEXT 1 件を変換, MTEXT 0 件はそのまま, ATTRIB 4 件を変換, 非表示の ATTRIB 1 "
                                 "件はそのまま\n"),
              std::string::npos)
        << result.output;
    const Json report = Check(drawing_);
    ExpectSound(report);
    for (const auto& [layer, height] : std::vector<std::pair<std::string, double>>{
             {"attr_a", 10.0}, {"attr_b", 5.0}, {"attr_only", 8.0}, {"attr_paper", 4.0}}) {
        const Json& lettered = report["layers"][layer];
        ASSERT_TRUE(lettered["lettering"].is_array()) << layer << ": no lettering";
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(lettered["lettering"][i].get<double>(), lettered["ezdxf"][i].get<double>(), 0.08 * height)
                << layer << " extents " << lettered.dump();
    }
    EXPECT_EQ(report["layers"]["attr_a"]["attributes"]["color"], 3);
    EXPECT_EQ(report["layers"]["attr_paper"]["attributes"]["paperspace"], 1);
    EXPECT_EQ(report["layers"]["attr_c"]["entities"], 0);
    int chains = 0;
    int plain = 0;
    for (const auto& [handle, insert] : report["inserts"].items()) {
        if (insert["follows"].get<bool>()) {
            ++chains;
            EXPECT_EQ(insert["attribs"], Json::parse(R"([["C", true]])")) << insert.dump();
            // The SEQEND stays as it was, with its owner.
            EXPECT_EQ(insert["seqend_owner"], report["inserts_before"][handle]["seqend_owner"]) << insert.dump();
            EXPECT_FALSE(insert["seqend_owner"].is_null());
        } else {
            ++plain;
            EXPECT_EQ(insert["attribs"], Json::array()) << insert.dump();
            EXPECT_TRUE(insert["seqend_owner"].is_null()) << insert.dump();
        }
    }
    EXPECT_EQ(chains, 1);
    EXPECT_EQ(plain, 2);
}

INSTANTIATE_TEST_SUITE_P(Releases, ConvertAllAttributes, ::testing::Values("attributes", "attributes12"),
                         [](const ::testing::TestParamInfo<std::string>& row) { return row.param; });

TEST_F(ConvertAll, StylesWithoutTheirFontsAreListedAndNothingIsWritten) {
    MakeFaultDrawing("missing");
    test::CommandResult result = Run({"--convert-all", drawing_.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("スタイル 'GONE' (フォント 'nofont.ttf', TEXT 2 件)"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("スタイル 'GONE2' (フォント 'alsogone.ttf', TEXT 1 件)"), std::string::npos);
    EXPECT_NE(result.output.find("--font"), std::string::npos);
    EXPECT_TRUE(test::ReadFileBytes(drawing_) == original_);
    EXPECT_EQ(Folder(), std::vector<std::string>{"図面.dxf"});

    // --font letters them in the face it names.
    result = Run({"--convert-all", drawing_.string(), "--font", "IPAMincho"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("TEXT 4 件を変換"), std::string::npos) << result.output;
}

// A run that cannot finish leaves the drawing, and no .bak, as they were.
struct FailureCase {
    std::string name;
    std::string drawingBytes;  // empty: the test drawing
    std::string output;        // relative to the test folder; empty: in place
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ConvertAllFailures : public ConvertAll, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConvertAllFailures, LeaveTheDrawingAsItWas) {
    const FailureCase& c = GetParam();
    if (c.drawingBytes.empty()) {
        MakeDrawing("R2010");
    } else {
        test::WriteFileBytes(drawing_, c.drawingBytes);
        original_ = c.drawingBytes;
    }
    std::vector<std::string> args = {"--convert-all", drawing_.string(), "--answer", "yes"};
    if (!c.output.empty()) args.insert(args.end(), {"-o", (temp_ / c.output).string()});
    const test::CommandResult result = Run(args);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_TRUE(test::ReadFileBytes(drawing_) == original_);
    EXPECT_FALSE(fs::exists(temp_ / "図面.bak"));
    EXPECT_TRUE(NothingLeftInTmp());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertAllFailures,
    ::testing::Values(
        FailureCase{"BrokenDrawing", "  0\nSECTION\n  2\nENTITIES\nnot a dxf\n", "", "DXF として読めません"},
        FailureCase{"BinaryDxf", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 25), "", "バイナリ DXF"},
        FailureCase{"Dwg", std::string("AC1032\0\0\0\0\0\0", 12), "", "DWG"},
        FailureCase{"UnknownCodePage",
                    "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$DWGCODEPAGE\n  3\nANSI_4242\n"
                    "  0\nENDSEC\n  0\nEOF\n",
                    "", "ANSI_4242"},
        FailureCase{"OutputFolderMissing", "", "missing/out.dxf", "missing/out.dxf"},
        FailureCase{"OutputIsAFolder", "", "tmp", "tmp"}),
    [](const ::testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

// A drawing cut short (a copy that stopped, a save that failed) was
// converted with half a TEXT lettered and everything after the cut lost:
// it is refused, and so is a file without a section.
TEST_F(ConvertAll, ADrawingCutShortOrEmptyIsRefused) {
    MakeDrawing("R2010");
    const std::string whole = original_;
    const std::size_t eof = whole.rfind("  0\nEOF");
    ASSERT_NE(eof, std::string::npos);
    const std::size_t text = whole.find("\nAcDbText\n", whole.find("  0\nTEXT\n"));
    ASSERT_NE(text, std::string::npos);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"without EOF", whole.substr(0, eof)},
        {"inside a TEXT", whole.substr(0, text + 1)},
        {"inside the ENTITIES section", whole.substr(0, whole.find("  0\nENDSEC", text))},
        {"empty", ""},
        {"only EOF", "  0\nEOF\n"}};
    for (const auto& [name, bytes] : cases) {
        test::WriteFileBytes(drawing_, bytes);
        const test::CommandResult result = Run({"--convert-all", drawing_.string(), "--answer", "yes"});
        EXPECT_EQ(result.exitCode, 1) << name << ": " << result.output;
        EXPECT_NE(result.output.find("図面 '" + drawing_.string() + "' を DXF として読めません"), std::string::npos)
            << name << ": " << result.output;
        EXPECT_TRUE(test::ReadFileBytes(drawing_) == bytes) << name;
        EXPECT_EQ(Folder(), std::vector<std::string>{"図面.dxf"}) << name;
    }
}

// -o naming the drawing itself, however spelled, is the run in place: the
// drawing is replaced only with its backup beside it.
TEST_F(ConvertAll, OutputNamingTheDrawingItselfKeepsTheBackup) {
    fs::create_directory(temp_ / "sub");
    const std::vector<std::pair<std::string, std::function<fs::path()>>> spellings = {
        {"the same path", [&] { return drawing_; }},
        {"another spelling", [&] { return temp_ / "sub" / ".." / "図面.dxf"; }},
        {"a symbolic link",
         [&] {
             fs::create_symlink("図面.dxf", temp_ / "link.dxf");
             return temp_ / "link.dxf";
         }},
        {"a hard link", [&] {
             fs::create_hard_link(drawing_, temp_ / "hard.dxf");
             return temp_ / "hard.dxf";
         }}};
    for (const auto& [name, spell] : spellings) {
        MakeDrawing("R2010");
        const fs::path output = spell();
        const test::CommandResult result =
            Run({"--convert-all", drawing_.string(), "-o", output.string(), "--answer", "yes"});
        EXPECT_EQ(result.exitCode, 0) << name << ": " << result.output;
        EXPECT_TRUE(test::ReadFileBytes(temp_ / "図面.bak") == original_) << name;
        EXPECT_FALSE(test::ReadFileBytes(drawing_) == original_) << name;
        fs::remove(temp_ / "図面.bak");
        fs::remove(temp_ / "link.dxf");
        fs::remove(temp_ / "hard.dxf");
    }
}

// A read-only drawing was replaced, since the rename needs only a writable
// folder. A CAD refuses to save over a file without write permission even
// for an administrator, so its mode bits decide here, also for root.
TEST_F(ConvertAll, AReadOnlyDrawingIsRefused) {
    MakeDrawing("R2010");
    ASSERT_EQ(chmod(drawing_.c_str(), 0444), 0);
    test::CommandResult result = Run({"--convert-all", drawing_.string(), "--answer", "yes"});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("図面 '" + drawing_.string() + "' は読み取り専用です"), std::string::npos)
        << result.output;
    EXPECT_TRUE(test::ReadFileBytes(drawing_) == original_);
    EXPECT_EQ(Folder(), std::vector<std::string>{"図面.dxf"});
    // -o naming it is the same run; -o elsewhere may read it.
    result = Run({"--convert-all", drawing_.string(), "-o", drawing_.string(), "--answer", "yes"});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    result = Run({"--convert-all", drawing_.string(), "-o", (temp_ / "out.dxf").string(), "--answer", "yes"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(test::ReadFileBytes(drawing_) == original_);
}

// The backup is a file of its own: never written through a link, never the
// drawing itself.
TEST_F(ConvertAll, BackupNeverGoesThroughALinkNorOntoTheDrawing) {
    MakeDrawing("R2010");
    const fs::path elsewhere = temp_ / "elsewhere.txt";
    test::WriteFileBytes(elsewhere, "keep me");
    fs::create_symlink(elsewhere, temp_ / "図面.bak");
    ASSERT_EQ(Run({"--convert-all", drawing_.string(), "--answer", "yes"}).exitCode, 0);
    EXPECT_EQ(test::ReadFileBytes(elsewhere), "keep me");
    EXPECT_FALSE(fs::is_symlink(temp_ / "図面.bak"));
    EXPECT_TRUE(test::ReadFileBytes(temp_ / "図面.bak") == original_);

    const fs::path named = temp_ / "x.bak";
    MakeDrawing("R2010");
    fs::rename(drawing_, named);
    ASSERT_EQ(Run({"--convert-all", named.string(), "--answer", "yes"}).exitCode, 0);
    EXPECT_TRUE(test::ReadFileBytes(temp_ / "x.bak.bak") == original_);
    EXPECT_FALSE(test::ReadFileBytes(named) == original_);
}

// A disk that fills up while the result is written: the drawing and the
// older backup stay as they were.
TEST_F(ConvertAll, AFullDiskLeavesTheDrawingAndTheOlderBackup) {
    MakeDrawing("R2010", 100);
    test::WriteFileBytes(temp_ / "図面.bak", "the older backup");
    // Files may grow to 1 MiB only (ulimit counts 512-byte blocks), and the
    // signal that would kill the writer is ignored: its writes fail as on
    // a full disk.
    const test::CommandResult result =
        test::RunCommand({"/bin/bash", "-c",
                          "trap '' XFSZ; ulimit -f 2048; exec /usr/bin/env TMPDIR=\"$1\" \"$2\" --convert-all \"$3\" "
                          "--answer yes --hatch --pitch 0.2",
                          "bash", (temp_ / "tmp").string(), Cli(), drawing_.string()});
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(test::ReadFileBytes(drawing_) == original_);
    EXPECT_EQ(test::ReadFileBytes(temp_ / "図面.bak"), "the older backup");
    EXPECT_EQ(Folder(), (std::vector<std::string>{"図面.bak", "図面.dxf"}));
    EXPECT_TRUE(NothingLeftInTmp());
}

// Characters the face lacks are drawn as its missing-glyph box; the run
// names them, once for the whole drawing.
TEST_F(ConvertAll, NamesTheCharactersAFaceLacksOnce) {
    const char* script = R"(
import sys, ezdxf
doc = ezdxf.new("R2010")
doc.styles.add("TTF", font="ipag.ttf")
# A drawing's TEXT has no 255-unit box: a lacking character past it is named too.
for i, text in enumerate(["A\u2708", "B\u2708", "OK", "x" * 300 + "\u2709"]):
    doc.modelspace().add_text(text, dxfattribs={"style": "TTF", "height": 5, "insert": (0, 10 * i)})
doc.saveas(sys.argv[1])
)";
    const test::CommandResult made = test::RunCommand({test::Python3(), "-c", script, drawing_.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const test::CommandResult result = Run({"--convert-all", drawing_.string(), "-o", (temp_ / "out.dxf").string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string named = "✈ (U+2708)";
    const std::size_t first = result.output.find(named);
    ASSERT_NE(first, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(named, first + 1), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("'ipag.ttf' (IPAGothic)"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("✉ (U+2709)"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("TEXT 4 件を変換"), std::string::npos) << result.output;
}

// Killed part way: the drawing as it was, and neither a backup nor a
// temporary file left behind.
TEST_F(ConvertAll, KilledPartWayLeavesTheDrawingAsItWas) {
    MakeDrawing("R2010", 3000);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        test::ChildProcess::Options options;
        options.environment = {{"TMPDIR", (temp_ / "tmp").string()}};
        test::ChildProcess run(
            {Cli(), "--convert-all", drawing_.string(), "--answer", "yes", "--hatch", "--pitch", "0.05"}, options);
        // The run's temporary file open beside the drawing (unnamed where
        // the file system allows): it is under way.
        const auto started = [&] { return Folder().size() >= 2 || test::WritesUnnamedFileIn(run.Pid(), temp_.Path()); };
        for (int polls = 0; polls < 60'000 && !started() && !run.HasEnded(); ++polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(started()) << "the run never started its file";
        run.Signal(signal);
        const int status = run.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
        EXPECT_TRUE(test::ReadFileBytes(drawing_) == original_);
        EXPECT_EQ(Folder(), std::vector<std::string>{"図面.dxf"});
        EXPECT_TRUE(NothingLeftInTmp());
    }
}

// A long temporary folder once made every run fail (a host's socket path
// grew too long for Unix sockets); the run needs no socket now.
TEST_F(ConvertAll, ALongTemporaryFolderIsNoMatter) {
    MakeDrawing("R2010");
    const fs::path deep = temp_ / "tmp" / std::string(120, 'd');
    fs::create_directories(deep);
    const test::CommandResult result = test::RunCommand(
        {"/usr/bin/env", "TMPDIR=" + deep.string(), Cli(), "--convert-all", drawing_.string(), "--answer", "yes"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(kAllConverted), std::string::npos) << result.output;
}

TEST_F(ConvertAll, WhatIsNotADrawingIsNamedAsWhatItIs) {
    test::CommandResult result = Run({"--convert-all", (temp_ / "nothing.dxf").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("nothing.dxf"), std::string::npos) << result.output;
    result = Run({"--convert-all", (temp_ / "tmp").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("フォルダ"), std::string::npos) << result.output;
}

// The stand-in host reads the lettering it inserts in CAD mode with a
// quick reader of its own: it must take the file as ezdxf does.
TEST_F(ConvertAll, HostReadsLetteringFilesAsEzdxfDoes) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--layer", "図面", "--oblique", "10"},
          std::vector<std::string>{"--hatch", "--pitch", "5"}, std::vector<std::string>{"--no-outline"}}) {
        const fs::path file = temp_ / "lettering.dxf";
        std::vector<std::string> args = {Cli(), "袋AB", "-o", file.string()};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(test::RunCommand(args).exitCode, 0);
        const test::CommandResult compared =
            test::RunCommand({test::Python3(), Script("compare_lettering_readers.py"),
                              (test::BinaryDir() / "bin" / "rimtext-host").string(), file.string()});
        EXPECT_EQ(compared.exitCode, 0) << options[0] << ": " << compared.output;
    }
}

// Drawings no one here wrote: two dozen of Debian's LibreCAD library, with
// TEXT added, converted; bytes, audit and LibreCAD's own print checked
// (convert_library_drawings.py says how).
TEST(LibraryDrawings, ConvertAndStayReadable) {
    if (!fs::is_directory("/usr/share/librecad/library") || !fs::exists("/usr/bin/librecad"))
        GTEST_SKIP() << "LibreCAD and its library (librecad, librecad-data) are not installed";
    test::TempDir folder;
    const test::CommandResult result = test::RunCommand({test::Python3(), Script("convert_library_drawings.py"), Cli(),
                                                         folder.Path().string(), "--count", "24", "--render", "3"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("releases: AC1015, AC1021"), std::string::npos) << result.output;
}

// The library's drawings that hold MTEXT (32 of them, LibreCAD's own
// sheets among them), converted whole as they are: bytes, audit and
// LibreCAD's print.
TEST(LibraryDrawings, WithMtextConvertWholeAndStayReadable) {
    if (!fs::is_directory("/usr/share/librecad/library") || !fs::exists("/usr/bin/librecad"))
        GTEST_SKIP() << "LibreCAD and its library (librecad, librecad-data) are not installed";
    test::TempDir folder;
    const test::CommandResult result = test::RunCommand({test::Python3(), Script("convert_library_drawings.py"), Cli(),
                                                         folder.Path().string(), "--mtext", "--render", "3"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("sheets/A4_2_text.dxf: ok TEXT 0 件を変換, MTEXT 24 件を変換"), std::string::npos)
        << result.output;
}

}  // namespace
}  // namespace rimtext
