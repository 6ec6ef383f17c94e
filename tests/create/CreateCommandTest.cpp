#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "create/CreateCommand.h"
#include "platform/files/OutputFile.h"
#include "platform/files/ScratchFile.h"
#include "platform/files/TextEncoding.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "fixtures/OutlineBuilder.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::OutlineBuilder;

// A font of a few hand-built glyphs: "A" is a triangle 150 units high.
class FakeGlyphs final : public GlyphSource {
public:
    FakeGlyphs() {
        outlines_[U'A'] = OutlineBuilder().Contour({0, 0}).Line({{50, 150}, {100, 0}}).Bytes();
        const auto square = OutlineBuilder().Contour({0, 0}).Line({{0, 100}, {80, 100}, {80, 0}}).Bytes();
        for (char32_t c : {U'B', U'Z', char32_t{0x8140}, char32_t{0x1F600}}) outlines_[c] = square;
        widths_[U'A'] = 100;
        widths_[U'B'] = 90;
        widths_[U' '] = 50;
        widths_[U'Z'] = 0;
    }
    std::vector<std::uint8_t> GetGlyphOutline(char32_t c) override {
        outlined.push_back(c);
        auto it = outlines_.find(c);
        return it == outlines_.end() ? std::vector<std::uint8_t>{} : it->second;
    }
    int GetCharWidth(char32_t c) override {
        auto it = widths_.find(c);
        return it == widths_.end() ? 60 : it->second;
    }
    void Remove(char32_t c) { outlines_.erase(c); }
    void Set(char32_t c, std::vector<std::uint8_t> outline) { outlines_[c] = std::move(outline); }

    std::vector<char32_t> outlined;

private:
    std::map<char32_t, std::vector<std::uint8_t>> outlines_;
    std::map<char32_t, int> widths_;
};

class FakeUi final : public CreateUi {
public:
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string& preset) override {
        presets.push_back(preset);
        return answer;
    }
    void ShowMessage(const std::string& message) override { messages.push_back(message); }
    void SetProgress(int position) override { progress.push_back(position); }

    std::optional<std::filesystem::path> answer;
    std::vector<std::u16string> presets;
    std::vector<std::string> messages;
    std::vector<int> progress;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find("\r\n", begin);
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 2;
    }
    return lines;
}

// Vertices of every POLYLINE, in file order.
std::vector<std::vector<test::DxfPoint>> Polylines(const std::string& text) {
    return test::ReadDxfShapes(text).polylines;
}

std::string LastVertexYText(const std::string& text) {
    std::string best;
    double top = -1e300;
    const std::vector<std::string> lines = Lines(text);
    for (std::size_t i = 0; i + 7 < lines.size(); ++i) {
        if (lines[i] == "VERTEX" && std::stod(lines[i + 6]) > top) {
            top = std::stod(lines[i + 6]);
            best = lines[i + 6];
        }
    }
    return best;
}

class CreateCommandTest : public ::testing::Test {
protected:
    CreateCommandTest() {
        ui.answer = dir / "out.dxf";
        state.Mode = OutputMode::Dxf;
        fields.text = u"A";
    }
    CreateEnvironment Environment() {
        CreateEnvironment environment(glyphs, host, ui);
        environment.executablePath = dir / "rimtext";
        environment.faceName = "Fake";
        environment.openOutput = OpenOutputFile;
        environment.codePage = &ShiftJis();
        environment.openScratch = OpenScratchFile;
        return environment;
    }
    CreateResult Run() {
        CreateEnvironment environment = Environment();
        return RunCreateCommand(state, fields, NumberFormat{}, environment);
    }
    CreateResult RunHidden() {
        CreateEnvironment environment = Environment();
        return RunHiddenCreateCommand(state, fields, NumberFormat{}, environment);
    }
    std::string Output() { return test::ReadFileBytes(dir / "out.dxf"); }

    test::TempDir dir;
    FakeGlyphs glyphs;
    NotRunningHostConnector host;
    FakeUi ui;
    RimtextState state;
    CreateFields fields;
};

TEST_F(CreateCommandTest, TopOfAIsTheTextHeight) {
    for (const auto& [height, expected] :
         std::vector<std::pair<std::string, std::string>>{{"200.0", "200.000000"}, {"50", "50.000000"}}) {
        fields.height = height;
        const CreateResult result = Run();
        EXPECT_EQ(result.end, CreateEnd::Written);
        EXPECT_EQ(result.file, dir / "out.dxf");
        EXPECT_EQ(LastVertexYText(Output()), expected) << "height '" << height << "'";
    }
    // The caller tells the user: the run itself says nothing.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.presets.front(), u"A.DXF");
    EXPECT_TRUE(state.Building);
    EXPECT_EQ(state.LayerName, u"0");
    EXPECT_EQ(test::EzdxfAuditErrors(dir / "out.dxf"), "");
}

// A plus sign drawn as two crossing bars, and a pentagram drawn as one
// contour crossing itself: under the nonzero rule both are one solid
// shape, and that is what is written and hatched.
TEST_F(CreateCommandTest, OverlappingContoursAreWrittenAsTheirUnion) {
    glyphs.Set(U'+', OutlineBuilder()
                         .Contour({40, 0})
                         .Line({{40, 150}, {60, 150}, {60, 0}})
                         .Contour({0, 65})
                         .Line({{0, 85}, {100, 85}, {100, 65}})
                         .Bytes());
    const double pi = std::acos(-1.0);
    const auto fixed = [](double v) { return std::round(v * 65536) / 65536; };  // as outlines hold them
    test::Points star;
    for (int k = 1; k <= 4; ++k)
        star.push_back({fixed(50 + 50 * std::sin(k * 4 * pi / 5)), fixed(75 + 50 * std::cos(k * 4 * pi / 5))});
    glyphs.Set(U'*', OutlineBuilder().Contour({50, 125}).Line(star).Bytes());
    struct Case {
        char16_t character;
        std::size_t asRead;  // polylines and their vertices, read contour by contour
        std::size_t asReadVertices;
        std::size_t unionVertices;
    };
    for (const Case& c : {Case{u'+', 2, 8, 12}, Case{u'*', 1, 5, 10}}) {
        fields.text = std::u16string(1, c.character);
        fields.hatch = true;
        fields.pitch = "1";
        fields.keepOverlaps = true;
        Run();
        const auto asRead = Polylines(Output());
        ASSERT_EQ(asRead.size(), c.asRead);
        std::size_t vertices = 0;
        for (const auto& polyline : asRead) vertices += polyline.size();
        EXPECT_EQ(vertices, c.asReadVertices);

        fields.keepOverlaps = false;
        Run();
        const std::string merged = Output();
        const auto outline = Polylines(merged);
        ASSERT_EQ(outline.size(), 1u) << char(c.character);
        EXPECT_EQ(outline[0].size(), c.unionVertices) << char(c.character);
        // Every hatch line through the middle is one piece: no hole where
        // the contours overlap.
        const test::DxfShapes shapes = test::ReadDxfShapes(merged);
        const double middle = 75 * 200.0 / 150.0;
        std::size_t piecesThroughTheMiddle = 0;
        for (const test::DxfSegment& line : shapes.lines)
            if (std::fabs(line.from.y - middle) < 0.5) ++piecesThroughTheMiddle;
        EXPECT_EQ(piecesThroughTheMiddle, 1u) << char(c.character);
        EXPECT_EQ(test::EzdxfAuditErrors(dir / "out.dxf"), "");
    }
}

// Two blocks drawn against each other, as fonts draw an ogonek against its
// letter: one outline without the seam between them, which a cutter would
// cut, and the hatch line along the seam is drawn like every other.
TEST_F(CreateCommandTest, ContoursSharingAnEdgeAreWrittenWithoutTheSeam) {
    glyphs.Set(U'A', OutlineBuilder().Contour({0, 0}).Line({{50, 200}, {100, 0}}).Bytes());  // S = 1
    glyphs.Set(U'=', OutlineBuilder()
                         .Contour({0, 0})
                         .Line({{0, 60}, {80, 60}, {80, 0}})
                         .Contour({0, 60})
                         .Line({{0, 100}, {80, 100}, {80, 60}})
                         .Bytes());
    fields.text = u"=";
    fields.hatch = true;
    fields.pitch = "1";  // lines at whole y: one lies on the seam at y = 60
    auto linesAt = [](const test::DxfShapes& shapes, double y) {
        std::vector<test::DxfSegment> found;
        for (const test::DxfSegment& line : shapes.lines)
            if (line.from.y == y) found.push_back(line);
        return found;
    };
    fields.keepOverlaps = true;
    Run();
    const test::DxfShapes asRead = test::ReadDxfShapes(Output());
    EXPECT_EQ(asRead.polylines.size(), 2u);
    EXPECT_TRUE(linesAt(asRead, 60).empty());  // the gap this mends

    fields.keepOverlaps = false;
    Run();
    const test::DxfShapes joined = test::ReadDxfShapes(Output());
    ASSERT_EQ(joined.polylines.size(), 1u);
    const std::vector<test::DxfPoint>& outline = joined.polylines[0];
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const test::DxfPoint& p = outline[i];
        const test::DxfPoint& q = outline[(i + 1) % outline.size()];
        EXPECT_FALSE(p.y == 60 && q.y == 60) << "an edge along the seam from x " << p.x << " to " << q.x;
    }
    const std::vector<test::DxfSegment> seamLine = linesAt(joined, 60);
    ASSERT_EQ(seamLine.size(), 1u);
    EXPECT_EQ(std::fabs(seamLine[0].to.x - seamLine[0].from.x), 80.0);
    EXPECT_EQ(linesAt(joined, 59).size(), 1u);
    EXPECT_EQ(linesAt(joined, 61).size(), 1u);
}

// The IntelliCAD probe: CAD mode asks it before every glyph it outlines (on
// a desktop with IntelliCAD it brings that window forward); DXF mode never
// asks. Its answer changes no record.
class CountingProbe final : public IcadProbe {
public:
    explicit CountingProbe(bool found) : found_(found) {}
    bool ProbeIntelliCad() override {
        ++asked;
        EXPECT_EQ(held, 0) << "what the last glyph's probe attached is let go before the next asks";
        if (found_) ++held;
        return found_;
    }
    void ReleaseIntelliCad() override { --held; }
    int asked = 0;
    int held = 0;  // attached and not let go

private:
    bool found_;
};

TEST_F(CreateCommandTest, CadModeAsksTheIntelliCadProbeBeforeEveryGlyph) {
    fields.text = u"AB A";
    for (const bool found : {false, true}) {
        CountingProbe probe(found);
        CreateEnvironment environment = Environment();
        environment.icadProbe = &probe;
        state.Mode = OutputMode::Dxf;
        RunCreateCommand(state, fields, NumberFormat{}, environment);
        EXPECT_EQ(probe.asked, 0) << "DXF mode";

        state.Mode = OutputMode::Cad;
        const CreateResult result = RunCreateCommand(state, fields, NumberFormat{}, environment);
        EXPECT_EQ(result.end, CreateEnd::HostNotRunning);
        EXPECT_EQ(probe.asked, 3) << "one question for each of A, B and A; none for the blank";
        EXPECT_EQ(probe.held, 0) << "IntelliCAD's object is held for one glyph only";
        EXPECT_EQ(Polylines(test::ReadFileBytes(result.file)), Polylines(Output())) << "found " << found;
    }
}

TEST_F(CreateCommandTest, BlankTextDoesNothingAtAll) {
    fields.text = u" \t\r\n";
    EXPECT_EQ(Run().end, CreateEnd::NothingWritten);
    EXPECT_TRUE(ui.presets.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(state.Building);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dxf"));
}

// A text that is not blank but whose glyphs are all empty (an ideographic
// space, characters of a font whose glyphs and missing-glyph box are
// empty) draws nothing: no file without an entity is written, in either
// format or variant, and the result says why.
TEST_F(CreateCommandTest, TextWhoseGlyphsDrawNothingWritesNothing) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    for (const bool hidden : {false, true}) {
        for (const OutputFormat format : {OutputFormat::Dxf, OutputFormat::Svg}) {
            for (const std::u16string& text : {std::u16string(u"\u3000"), std::u16string(u"\u3000\u3000 ")}) {
                fields.text = text;
                CreateEnvironment environment = Environment();
                environment.format = format;
                const CreateResult result = hidden ? RunHiddenCreateCommand(state, fields, NumberFormat{}, environment)
                                                   : RunCreateCommand(state, fields, NumberFormat{}, environment);
                EXPECT_EQ(result.end, CreateEnd::NothingWritten);
                EXPECT_TRUE(result.nothingDrawn);
                EXPECT_EQ(Output(), "keep me");
            }
        }
    }
    // A blank text is not "nothing drawn": it is never laid out.
    fields.text = u" ";
    EXPECT_FALSE(Run().nothingDrawn);
    // One entity is enough.
    fields.text = u"\u3000A";
    EXPECT_EQ(Run().end, CreateEnd::Written);
    EXPECT_EQ(Polylines(Output()).size(), 1u);
}

TEST_F(CreateCommandTest, GlyphsFollowTheAdvancesAndSpacesOnlyMoveThePen) {
    fields.text = u"A B";
    Run();
    const auto polylines = Polylines(Output());
    ASSERT_EQ(polylines.size(), 2u);
    const double scale = 200.0 / 150.0;
    EXPECT_NEAR(polylines[1][0].x, (100 + 50) * scale, 1e-6);
    EXPECT_EQ(std::count(glyphs.outlined.begin(), glyphs.outlined.end(), U' '), 0);
}

TEST_F(CreateCommandTest, AZeroAdvanceTakesTheWidthOfA) {
    fields.text = u"ZB";
    Run();
    const auto polylines = Polylines(Output());
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_NEAR(polylines[1][0].x, 100 * 200.0 / 150.0, 1e-6);
}

TEST_F(CreateCommandTest, NegativeHeightTurnsTheTextUpsideDownAndKeepsItsDirection) {
    fields.height = "-200";
    fields.text = u"AB";
    Run();
    const auto polylines = Polylines(Output());
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_EQ(LastVertexYText(Output()), "0.000000");
    EXPECT_NEAR(polylines[0][1].y, -200.0, 1e-6);
    EXPECT_GT(polylines[1][0].x, 0.0);  // runs to the right: S and W both negative
    fields.widthFactor = "-1";          // turned by 180 degrees, runs left
    Run();
    EXPECT_LT(Polylines(Output())[1][0].x, 0.0);
}

// The 255 units are the window's text box's: the command letters every unit
// it is given, as a text of the command line or a drawing has no box.
TEST_F(CreateCommandTest, EveryCodeUnitIsLaidOut) {
    fields.text = std::u16string(300, u'B');
    Run();
    EXPECT_EQ(Polylines(Output()).size(), 300u);
    // 100 div 300 is 0: the bar does not move until it jumps to full and back.
    ASSERT_GE(ui.progress.size(), 2u);
    EXPECT_TRUE(std::all_of(ui.progress.begin(), ui.progress.end() - 2, [](int p) { return p == 0; }));
    EXPECT_EQ(ui.progress[ui.progress.size() - 2], 100);
    EXPECT_EQ(ui.progress.back(), 0);
}

TEST_F(CreateCommandTest, ProgressMovesPerCharacterAndStaysInRange) {
    fields.text = u"AB";
    Run();
    EXPECT_EQ(ui.progress, (std::vector<int>{50, 100, 100, 100, 0}));
}

TEST_F(CreateCommandTest, SurrogatePairsAreOutlinedAsTheirCodePointAndLoneOnesSkipped) {
    fields.text = u"\U0001F600";
    Run();
    EXPECT_EQ(glyphs.outlined.back(), char32_t{0x1F600});
    EXPECT_EQ(Polylines(Output()).size(), 1u);

    glyphs.outlined.clear();
    const char16_t lone[] = {0xD800, u'B', 0};
    fields.text = lone;
    Run();
    EXPECT_EQ(glyphs.outlined, (std::vector<char32_t>{U'A', U'B'}));
    EXPECT_NEAR(Polylines(Output())[0][0].x, 0.0, 1e-9);  // the lone unit takes no room
}

TEST_F(CreateCommandTest, Ideograph8140IsOutlined) {
    fields.text = u"\u8140";
    Run();
    EXPECT_EQ(Polylines(Output()).size(), 1u);
}

TEST_F(CreateCommandTest, CancelledDialogWritesNothing) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    ui.answer.reset();
    EXPECT_EQ(Run().end, CreateEnd::Cancelled);
    EXPECT_EQ(Output(), "keep me");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CreateCommandTest, FontWithoutAFailsClearlyAndKeepsTheOldFile) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    glyphs.Remove(U'A');
    try {
        Run();
        FAIL();
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find("\"A\""), std::string::npos) << error.what();
    }
    EXPECT_EQ(Output(), "keep me");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "a temporary file was left behind";
}

TEST_F(CreateCommandTest, AFileThatCannotBeWrittenIsReportedBeforeAnyGlyphIsMade) {
    fields.text = u"AB";
    for (const std::filesystem::path& target : {dir / "missing" / "out.dxf", dir.Path()}) {
        ui.answer = target;
        glyphs.outlined.clear();
        try {
            Run();
            FAIL() << target;
        } catch (const UserError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(target.string() + " に書き込めません", 0), 0u) << error.what();
        }
        EXPECT_TRUE(glyphs.outlined.empty()) << target;
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(CreateCommandTest, BadFieldsNameTheirBoxAndWriteNothing) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    struct Case {
        std::string CreateFields::*field;
        const char* text;
        const char* label;
    };
    for (const Case& c :
         {Case{&CreateFields::height, "abc", "文字高さ"}, Case{&CreateFields::widthFactor, "1..0", "横幅係数"},
          Case{&CreateFields::oblique, "x", "傾斜角度"}, Case{&CreateFields::subdivisions, "2.5", "曲線分割数"}}) {
        CreateFields bad = fields;
        bad.*(c.field) = c.text;
        CreateEnvironment environment = Environment();
        try {
            RunCreateCommand(state, bad, NumberFormat{}, environment);
            FAIL() << c.text;
        } catch (const UserError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.label, 0), 0u) << error.what();
        }
    }
    EXPECT_TRUE(ui.presets.empty());
    EXPECT_EQ(Output(), "keep me");
}

// Numbers that parse but give no lettering: every point on one spot or one
// line, or curves without points between their ends. Both variants refuse
// them naming the box, before the dialog.
TEST_F(CreateCommandTest, ValuesThatGiveNoLetteringNameTheirBoxAndWriteNothing) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    struct Case {
        std::string CreateFields::*field;
        const char* text;
        const char* label;
    };
    for (const bool hidden : {false, true}) {
        for (const Case& c : {Case{&CreateFields::height, "0", "文字高さ: '0' "},
                              Case{&CreateFields::height, "-0.0", "文字高さ: '-0.0' "},
                              Case{&CreateFields::widthFactor, "0", "横幅係数: '0' "},
                              Case{&CreateFields::widthFactor, "-0", "横幅係数: '-0' "},
                              Case{&CreateFields::subdivisions, "0", "曲線分割数: '0' "},
                              Case{&CreateFields::subdivisions, "-1", "曲線分割数: '-1' "}}) {
            SCOPED_TRACE(std::string(hidden ? "hidden variant, " : "") + c.label);
            CreateFields bad = fields;
            bad.*(c.field) = c.text;
            CreateEnvironment environment = Environment();
            try {
                if (hidden) {
                    RunHiddenCreateCommand(state, bad, NumberFormat{}, environment);
                } else {
                    RunCreateCommand(state, bad, NumberFormat{}, environment);
                }
                FAIL() << "accepted";
            } catch (const UserError& error) {
                EXPECT_EQ(std::string(error.what()).rfind(c.label, 0), 0u) << error.what();
            }
        }
    }
    EXPECT_TRUE(ui.presets.empty());
    EXPECT_EQ(Output(), "keep me");
    // The smallest values that still give lettering pass: a glyph unit of
    // the fake "A" (150 units high) is then half the file's last decimal.
    fields.subdivisions = "1";
    fields.height = "0.001";
    fields.widthFactor = "-0.075";
    Run();
    EXPECT_EQ(Polylines(Output()).size(), 1u);
    fields.height = "0.000075";
    fields.widthFactor = "1";
    Run();
    EXPECT_EQ(Polylines(Output()).size(), 1u);
}

// Lettering so small that the file's six decimals cannot tell a glyph's
// points apart would be written as points of 0.000000: refused before the
// dialog, naming the box and the least magnitude that passes.
struct CollapseCase {
    const char* name;
    const char* height;
    const char* widthFactor;
    bool hidden;
    const char* message;
};
void PrintTo(const CollapseCase& c, std::ostream* os) { *os << c.name; }

class CollapsingLettering : public CreateCommandTest, public ::testing::WithParamInterface<CollapseCase> {};

TEST_P(CollapsingLettering, IsRefusedNamingTheBox) {
    const CollapseCase& c = GetParam();
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    fields.height = c.height;
    fields.widthFactor = c.widthFactor;
    try {
        if (c.hidden) {
            RunHidden();
        } else {
            Run();
        }
        FAIL() << "accepted";
    } catch (const UserError& error) {
        EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_TRUE(ui.presets.empty());
    EXPECT_EQ(Output(), "keep me");
}

INSTANTIATE_TEST_SUITE_P(
    Values, CollapsingLettering,
    ::testing::Values(
        CollapseCase{"TenthOfAMillionth", "1e-7", "1", false,
                     "文字高さ: '1e-7' では文字の点がファイルの座標 (小数 6 桁) で重なり, 文字がつぶれます. "
                     "絶対値を 0.000075 以上にしてください"},
        CollapseCase{"NegativeTiny", "-1e-12", "1", false,
                     "文字高さ: '-1e-12' では文字の点がファイルの座標 (小数 6 桁) で重なり, 文字がつぶれます. "
                     "絶対値を 0.000075 以上にしてください"},
        CollapseCase{"JustBelowTheLeast", "0.000074", "1", false,
                     "文字高さ: '0.000074' では文字の点がファイルの座標 (小数 6 桁) で重なり, 文字がつぶれます. "
                     "絶対値を 0.000075 以上にしてください"},
        CollapseCase{"NarrowWidthFactor", "5", "1e-9", false,
                     "横幅係数: '1e-9' では (文字高さ '5' で) 文字の横の点がファイルの座標 (小数 6 桁) で重なり, "
                     "文字がつぶれます. 絶対値を 0.000015 以上にしてください"},
        CollapseCase{"HiddenVariant", "1e-7", "1", true,
                     "文字高さ: '1e-7' では文字の点がファイルの座標 (小数 6 桁) で重なり, 文字がつぶれます. "
                     "絶対値を 0.000069 以上にしてください"}),
    [](const auto& row) { return std::string(row.param.name); });

// Ordinary heights never measure the "A" for the check: the fake font's
// "A" is outlined once, by the run itself.
TEST_F(CreateCommandTest, OrdinaryHeightsAreNotMeasuredTwice) {
    for (const char* height : {"0.5", "1", "5", "12.5"}) {
        glyphs.outlined.clear();
        fields.height = height;
        Run();
        EXPECT_EQ(std::count(glyphs.outlined.begin(), glyphs.outlined.end(), U'A'), 2) << height;
        EXPECT_EQ(Polylines(Output()).size(), 1u) << height;
    }
}

// An empty number box shows nothing, so it gives no value either: the
// error names it as it names any text that is not a number, in both
// variants, with hatching or not (the height is read once, by one rule).
struct EmptyBoxCase {
    const char* name;
    std::string CreateFields::*field;
    bool hatch;
    const char* message;
};

void PrintTo(const EmptyBoxCase& c, std::ostream* out) { *out << c.name; }

class EmptyNumberBox : public CreateCommandTest, public ::testing::WithParamInterface<EmptyBoxCase> {};

TEST_P(EmptyNumberBox, IsAnErrorNamingTheBoxAndWritesNothing) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden variant" : "Create");
        CreateFields empty = fields;
        empty.hatch = GetParam().hatch;
        empty.*(GetParam().field) = "";
        CreateEnvironment environment = Environment();
        try {
            if (hidden) {
                RunHiddenCreateCommand(state, empty, NumberFormat{}, environment);
            } else {
                RunCreateCommand(state, empty, NumberFormat{}, environment);
            }
            FAIL() << "accepted";
        } catch (const UserError& error) {
            EXPECT_STREQ(error.what(), GetParam().message);
        }
    }
    EXPECT_TRUE(ui.presets.empty());
    EXPECT_EQ(Output(), "keep me");
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, EmptyNumberBox,
    ::testing::Values(EmptyBoxCase{"Height", &CreateFields::height, false, "文字高さ: '' は数値ではありません"},
                      EmptyBoxCase{"HeightHatched", &CreateFields::height, true, "文字高さ: '' は数値ではありません"},
                      EmptyBoxCase{"Width", &CreateFields::widthFactor, false, "横幅係数: '' は数値ではありません"},
                      EmptyBoxCase{"Oblique", &CreateFields::oblique, false, "傾斜角度: '' は数値ではありません"},
                      EmptyBoxCase{"Subdivisions", &CreateFields::subdivisions, false,
                                   "曲線分割数: '' は整数ではありません"},
                      EmptyBoxCase{"Pitch", &CreateFields::pitch, true, "ﾋﾟｯﾁ: '' は数値ではありません"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CreateCommandTest, HatchInputIsCheckedBeforeTheDialog) {
    fields.hatch = true;
    for (const char* pitch : {"0", "-0", "abc", "", "nan", "inf"}) {
        fields.pitch = pitch;
        EXPECT_THROW(Run(), UserError) << pitch;
    }
    // More than ten million hatch lines for the text: refused with the count.
    fields.pitch = "0.0001";
    fields.text = u"ABB";
    try {
        Run();
        FAIL();
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find("10500003"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(ui.presets.empty());
}

TEST_F(CreateCommandTest, NegativePitchWritesTheFileOfItsMagnitude) {
    fields.hatch = true;
    fields.text = u"AB";
    fields.pitch = "2";
    Run();
    const std::string positive = Output();
    EXPECT_NE(positive.find("LINE"), std::string::npos);
    fields.pitch = "-2";
    Run();
    EXPECT_EQ(Output(), positive);
}

// A contour cut at the reading limit loses the rest of its glyph: the run
// ends naming the box, its value and the character, and writes nothing.
TEST_F(CreateCommandTest, ContourCutAtTheReadingLimitEndsTheRun) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    test::Points zigzag;
    for (int i = 0; i < 1200; ++i) zigzag.push_back({static_cast<double>(i), static_cast<double>(i % 2)});
    glyphs.Set(U'B', OutlineBuilder().Contour({0, 0}).Line(zigzag).Contour({5, 5}).Line({{6, 6}}).Bytes());
    // A curve is flattened into as many points as the count asks for.
    glyphs.Set(U'Z', OutlineBuilder().Contour({0, 0}).QSpline({{50, 100}, {100, 0}}).Line({{50, -50}}).Bytes());
    struct Case {
        std::u16string text;
        const char* subdivisions;
        const char* expected;  // nullptr: the run succeeds
    };
    for (const Case& c : {Case{u"AB", "5", "'B' (U+0042)"}, Case{u"Z", "5", nullptr},
                          Case{u"Z", "1200", "曲線分割数: 1200 では文字 'Z' (U+005A)"},
                          Case{u"Z", "2147483647", "曲線分割数: 2147483647 では文字 'Z'"}}) {
        test::WriteFileBytes(dir / "out.dxf", "keep me");
        fields.text = c.text;
        fields.subdivisions = c.subdivisions;
        if (c.expected == nullptr) {
            EXPECT_NO_THROW(Run()) << c.subdivisions;
            continue;
        }
        try {
            Run();
            FAIL() << c.subdivisions;
        } catch (const UserError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("曲線分割数: ", 0), 0u) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        }
        EXPECT_EQ(Output(), "keep me");
    }
}

// Coordinates beyond what a DXF real can hold come from the height, the
// width and the slant together: the message names all three with their
// texts, and nothing is written, with or without outlines.
TEST_F(CreateCommandTest, CoordinatesTooLargeToWriteNameTheFields) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    struct Case {
        const char* height;
        const char* width;
        const char* oblique;
        bool noOutline;
    };
    for (const Case& c : {Case{"1e300", "1e10", "0", false}, Case{"1e19", "1", "0", false},
                          Case{"200", "1", "90", false}, Case{"1e300", "1e10", "0", true}}) {
        fields.height = c.height;
        fields.widthFactor = c.width;
        fields.oblique = c.oblique;
        fields.hatch = c.noOutline;
        fields.noOutline = c.noOutline;
        fields.pitch = "1e298";
        try {
            Run();
            FAIL() << c.height << " " << c.width << " " << c.oblique;
        } catch (const UserError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(std::string("文字高さ '") + c.height + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("横幅係数 '") + c.width + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("傾斜角度 '") + c.oblique + "'"), std::string::npos) << message;
        }
        EXPECT_EQ(Output(), "keep me");
    }
}

struct LayerCase {
    const char* name;
    std::u16string layer;
    const char* why;  // part of the message; nullptr: the layer is written
};
void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }

class LayerNames : public CreateCommandTest, public ::testing::WithParamInterface<LayerCase> {};

// A layer name goes into group 8 of every entity as it stands: one that
// holds a line break ends the file early or adds records of its own, and
// one a CAD refuses makes the whole file unreadable there. Such a name
// ends the run naming the layer, before anything is written.
TEST_P(LayerNames, OnlyValidDxfLayerNamesReachTheFile) {
    test::WriteFileBytes(dir / "out.dxf", "keep me");
    CreateEnvironment environment = Environment();
    environment.dxfModeLayer = GetParam().layer;
    if (GetParam().why == nullptr) {
        RunCreateCommand(state, fields, NumberFormat{}, environment);
        EXPECT_EQ(test::EzdxfAuditErrors(dir / "out.dxf"), "");
        return;
    }
    try {
        RunCreateCommand(state, fields, NumberFormat{}, environment);
        FAIL() << "written";
    } catch (const UserError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("画層名 '", 0), 0u) << message;
        EXPECT_NE(message.find(GetParam().why), std::string::npos) << message;
    }
    EXPECT_EQ(Output(), "keep me");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayerNames,
    ::testing::Values(LayerCase{"Japanese", u"図面", nullptr}, LayerCase{"Zero", u"0", nullptr},
                      LayerCase{"Longest", std::u16string(255, u'x'), nullptr},
                      LayerCase{"LongestJapanese", std::u16string(127, u'層') + u"x", nullptr},
                      LayerCase{"RecordsInjected", u"0\r\n  0\r\nEOF", "制御文字 U+000D"},
                      LayerCase{"Tab", u"a\tb", "制御文字 U+0009"}, LayerCase{"Question", u"a?b", "文字 ?"},
                      LayerCase{"Less", u"<a", "文字 <"}, LayerCase{"Slash", u"a/b", "文字 /"},
                      LayerCase{"Backslash", u"a\\b", "文字 \\"}, LayerCase{"Quote", u"a\"b", "文字 \""},
                      LayerCase{"Colon", u"a:b", "文字 :"}, LayerCase{"Semicolon", u"a;b", "文字 ;"},
                      LayerCase{"Star", u"a*b", "文字 *"}, LayerCase{"Bar", u"a|b", "文字 |"},
                      LayerCase{"Equals", u"a=b", "文字 ="}, LayerCase{"Backtick", u"a`b", "文字 `"},
                      LayerCase{"NotInShiftJis", u"caf\u00e9", "(U+00E9) は Shift_JIS にありません"},
                      LayerCase{"Emoji", u"\U0001F600", "(U+1F600)"}, LayerCase{"Empty", u"", "空の名前"},
                      LayerCase{"TooLong", std::u16string(256, u'x'), "256 バイト"},
                      LayerCase{"TooLongJapanese", std::u16string(128, u'層'), "256 バイト"}),
    [](const auto& row) { return std::string(row.param.name); });

// The host's current layer is checked like any other source: nothing is
// written beside the executable and nothing is inserted.
TEST_F(CreateCommandTest, HostLayerThatBreaksTheFileIsRefusedBeforeTheInsertion) {
    class Document final : public HostDocument {
    public:
        std::u16string GetVariable(const std::u16string&) override { return u"0\r\n  0\r\nEOF"; }
        std::unique_ptr<HostObject> ObjectForId(std::int64_t) override { throw HostError("none"); }
        std::unique_ptr<HostUtility> Utility() override { throw HostError("none"); }
        std::unique_ptr<HostTextStyles> TextStyles() override { throw HostError("none"); }
        std::int32_t ModelSpaceCount() override { throw HostError("none"); }
    };
    class Application final : public HostApplication {
    public:
        explicit Application(int& commands) : commands_(commands) {}
        std::unique_ptr<HostDocument> ActiveDocument() override { return std::make_unique<Document>(); }
        std::int32_t MainWindowHandle() override { return 1; }
        void SendCommand(const std::u16string&) override { ++commands_; }
        std::unique_ptr<HostState> GetState() override { throw HostError("none"); }

    private:
        int& commands_;
    };
    class Connector final : public HostConnector {
    public:
        bool IsCadRunning() override { return true; }
        std::unique_ptr<HostApplication> GetApplication() override { return std::make_unique<Application>(commands); }
        int commands = 0;
    };
    Connector cad;
    state.Mode = OutputMode::Cad;
    CreateEnvironment environment = Environment();
    CreateEnvironment environmentWithHost(glyphs, cad, ui);
    environmentWithHost.executablePath = environment.executablePath;
    environmentWithHost.openOutput = environment.openOutput;
    environmentWithHost.codePage = environment.codePage;
    EXPECT_THROW(RunCreateCommand(state, fields, NumberFormat{}, environmentWithHost), UserError);
    EXPECT_EQ(cad.commands, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "rimtext.dxf"));
}

TEST_F(CreateCommandTest, FromConversionIsClearedWhicheverWayTheRunEnds) {
    state.FromConversion = true;
    Run();
    EXPECT_FALSE(state.FromConversion);
    state.FromConversion = true;
    fields.height = "bad";
    EXPECT_THROW(Run(), UserError);
    EXPECT_FALSE(state.FromConversion);
}

TEST_F(CreateCommandTest, CadModeWithoutAHostWritesBesideTheExecutableOnLayer0) {
    state.Mode = OutputMode::Cad;
    state.LayerName = u"old";
    const CreateResult result = Run();
    EXPECT_EQ(result.end, CreateEnd::HostNotRunning);
    EXPECT_EQ(result.file, dir / "rimtext.dxf");
    EXPECT_TRUE(ui.presets.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(state.DxfFileName, dir / "rimtext.dxf");
    EXPECT_EQ(state.LayerName, u"0");
    EXPECT_NE(test::ReadFileBytes(dir / "rimtext.dxf").find("POLYLINE\r\n  8\r\n0\r\n"), std::string::npos);
}

// The format is DXF mode's choice; the host inserts DXF only.
TEST_F(CreateCommandTest, SvgIsWrittenInDxfModeOnly) {
    for (const bool dxfMode : {true, false}) {
        SCOPED_TRACE(dxfMode ? "DXF mode" : "CAD mode");
        state.Mode = dxfMode ? OutputMode::Dxf : OutputMode::Cad;
        CreateEnvironment environment = Environment();
        environment.format = OutputFormat::Svg;
        RunCreateCommand(state, fields, NumberFormat{}, environment);
        const std::string written = test::ReadFileBytes(dxfMode ? dir / "out.dxf" : dir / "rimtext.dxf");
        EXPECT_EQ(written.rfind(dxfMode ? "<?xml" : "  0\r\nSECTION\r\n", 0), 0u) << written.substr(0, 40);
    }
}

// An SVG body past what is held in memory goes through the scratch file
// the caller hands in, once, and the file comes out whole.
TEST_F(CreateCommandTest, ALargeSvgBodyGoesThroughTheCallersScratchFile) {
    fields.text = u"BBBBB";  // about 20 MiB of hatch lines
    fields.hatch = true;
    fields.pitch = "0.001";
    CreateEnvironment environment = Environment();
    environment.format = OutputFormat::Svg;
    int opened = 0;
    environment.openScratch = [&opened] {
        ++opened;
        return OpenScratchFile();
    };
    EXPECT_EQ(RunCreateCommand(state, fields, NumberFormat{}, environment).end, CreateEnd::Written);
    EXPECT_EQ(opened, 1);
    const std::string written = Output();
    EXPECT_GT(written.size(), std::size_t{16} << 20);
    EXPECT_EQ(written.rfind("<?xml", 0), 0u);
    EXPECT_EQ(written.substr(written.size() - 12), "</g>\n</svg>\n");
}

TEST_F(CreateCommandTest, HiddenVariantScalesBy137AndUsesZeroAdvances) {
    fields.text = u"ZB";
    RunHidden();
    const std::string text = Output();
    EXPECT_NE(text.find("$IJcadVER"), std::string::npos);
    EXPECT_EQ(LastVertexYText(text), "145.454545");  // 100 units of the square at 200/137.5
    const auto polylines = Polylines(text);
    ASSERT_EQ(polylines.size(), 2u);
    EXPECT_NEAR(polylines[1][0].x, 0.0, 1e-9);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(test::EzdxfAuditErrors(dir / "out.dxf"), "");
}

TEST_F(CreateCommandTest, HiddenVariantNeedsEveryBoxAndOnlyWorksInDxfMode) {
    fields.height = "";
    EXPECT_THROW(RunHidden(), UserError);
    fields.height = "200";
    EXPECT_EQ(RunHidden().end, CreateEnd::Written);
    ui.presets.clear();
    state.Mode = OutputMode::Cad;
    EXPECT_EQ(RunHidden().end, CreateEnd::NothingWritten);
    EXPECT_TRUE(ui.presets.empty());
}

TEST_F(CreateCommandTest, DxfModeLayerIsWrittenInShiftJis) {
    CreateEnvironment environment = Environment();
    environment.dxfModeLayer = u"図面";
    RunCreateCommand(state, fields, NumberFormat{}, environment);
    EXPECT_NE(Output().find("POLYLINE\r\n  8\r\n\x90\x7d\x96\xca\r\n"), std::string::npos);
}

// The boxes as a plugin reads them: exactly what the Create command takes.
std::string ReadFieldsError(const CreateFields& fields, char32_t separator = U'.') {
    try {
        ReadCreateFields(fields, NumberFormat{separator});
    } catch (const UserError& error) {
        return error.what();
    }
    return "";
}

// The plugin's dialog reads its boxes so: an empty one is the same error.
TEST(ReadCreateFields, EmptyNumberBoxesAreErrorsNamingThem) {
    struct Case {
        std::string CreateFields::*field;
        const char* message;
    };
    for (const Case& c : {Case{&CreateFields::height, "文字高さ: '' は数値ではありません"},
                          Case{&CreateFields::widthFactor, "横幅係数: '' は数値ではありません"},
                          Case{&CreateFields::oblique, "傾斜角度: '' は数値ではありません"},
                          Case{&CreateFields::subdivisions, "曲線分割数: '' は整数ではありません"},
                          Case{&CreateFields::pitch, "ﾋﾟｯﾁ: '' は数値ではありません"}}) {
        CreateFields fields;
        fields.text = u"A";
        fields.hatch = true;
        fields.*(c.field) = "";
        EXPECT_EQ(ReadFieldsError(fields), c.message);
    }
}

// The run the values give is the one the command takes from the boxes: a
// negative height with a width of 1 turns the lettering upside down only,
// with a width of -1 half round.
TEST(ReadCreateFields, GiveTheRunTheCommandTakes) {
    struct Case {
        const char* width;
        double runWidthFactor;
    };
    for (const Case& c : {Case{"-1", 1.0}, Case{"1", -1.0}, Case{"-0.5", 0.5}}) {
        SCOPED_TRACE(c.width);
        CreateFields fields;
        fields.text = u"A";
        fields.height = "-200";
        fields.widthFactor = c.width;
        const std::optional<LetteringValues> values = ReadCreateFields(fields, NumberFormat{});
        ASSERT_TRUE(values);
        const LetteringRun run =
            StandardLetteringRun(values->height, values->widthFactor, values->obliqueDegrees, values->subdivisions);
        EXPECT_EQ(run.scale, -1.0);
        EXPECT_EQ(run.widthFactor, c.runWidthFactor);
    }
}

TEST(ReadCreateFields, ReadsTheBoxesInTheUsersNumberFormat) {
    CreateFields fields;
    fields.text = u"A";
    fields.height = "-12,5";
    fields.widthFactor = "0,75";
    fields.oblique = "15";
    fields.subdivisions = "3";
    fields.hatch = true;
    fields.noOutline = true;
    fields.pitch = "0,5";
    const std::optional<LetteringValues> values = ReadCreateFields(fields, NumberFormat{U','});
    ASSERT_TRUE(values);
    EXPECT_EQ(values->height, -12.5);
    EXPECT_EQ(values->widthFactor, 0.75);
    EXPECT_EQ(values->obliqueDegrees, 15.0);
    EXPECT_EQ(values->subdivisions, 3);
    EXPECT_TRUE(values->hatch);
    EXPECT_TRUE(values->noOutline);
    EXPECT_EQ(values->pitch, 0.5);
}

TEST(ReadCreateFields, NothingToLetterGivesNoValues) {
    CreateFields blank;
    blank.text = u" \t ";
    EXPECT_FALSE(ReadCreateFields(blank, NumberFormat{}));
    CreateFields neither;
    neither.text = u"A";
    neither.noOutline = true;  // without hatching: no entity at all
    EXPECT_FALSE(ReadCreateFields(neither, NumberFormat{}));
}

TEST(ReadCreateFields, BadBoxesGetTheCommandsMessages) {
    CreateFields height;
    height.text = u"A";
    height.height = "abc";
    EXPECT_EQ(ReadFieldsError(height), "文字高さ: 'abc' は数値ではありません");
    CreateFields subdivisions;
    subdivisions.text = u"A";
    subdivisions.subdivisions = "x";
    EXPECT_EQ(ReadFieldsError(subdivisions).rfind(kSubdivisionsLabel, 0), 0u);
    CreateFields pitch;
    pitch.text = u"A";
    pitch.hatch = true;
    pitch.pitch = "0";
    EXPECT_EQ(ReadFieldsError(pitch), "ﾋﾟｯﾁ: 0 は使えません（0 以外の数を入れてください）");
    // As in the command, a bad number box counts even for a blank text,
    // and the pitch only once there is something to hatch.
    height.text = u" ";
    EXPECT_EQ(ReadFieldsError(height), "文字高さ: 'abc' は数値ではありません");
    pitch.text = u" ";
    EXPECT_EQ(ReadFieldsError(pitch), "");
}

// A reader learns the layer names' code page from the header: ezdxf (and
// LibreCAD) read a Japanese name as it was given. Files whose layer is
// ASCII keep their header of one variable.
TEST_F(CreateCommandTest, NonAsciiLayerNamesTheCodePageInTheHeader) {
    for (const std::u16string& layer : {std::u16string(u"看板"), std::u16string(u"Layer-1")}) {
        const std::string name = Utf16ToUtf8(layer);
        SCOPED_TRACE(name);
        CreateEnvironment environment = Environment();
        environment.dxfModeLayer = layer;
        RunCreateCommand(state, fields, NumberFormat{}, environment);
        const std::string dxf = Output();
        const bool ascii = layer == u"Layer-1";
        EXPECT_EQ(dxf.find("  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_932\r\n") != std::string::npos, !ascii);
        EXPECT_EQ(dxf.find("$DWGCODEPAGE") != std::string::npos, !ascii);
        const test::CommandResult read =
            test::RunCommand({test::Python3(), "-c",
                              "import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); "
                              "print(' '.join(sorted({e.dxf.layer for e in d.modelspace()})))",
                              (dir / "out.dxf").string()});
        ASSERT_EQ(read.exitCode, 0) << read.output;
        EXPECT_EQ(read.output, name + "\n");
        EXPECT_EQ(test::EzdxfAuditErrors(dir / "out.dxf"), "");
    }
}

}  // namespace
}  // namespace rimtext
