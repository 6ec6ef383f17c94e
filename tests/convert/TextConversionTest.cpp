// The conversion against an in-process host: which boxes it fills with
// what, what it asks, and that the window always comes back.

#include "convert/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "base/UserError.h"
#include "fixtures/BoxGlyphs.h"
#include "tests/convert/FakeHost.h"

namespace rimtext {
namespace {

using test::FakeConnector;
using test::FakeDrawing;
using test::FakeStyle;
using test::FakeText;

// The window's side, recording what the conversion did to it.
class RecordingWindow final : public ConversionWindow {
public:
    // Starting contents that differ from what a conversion writes for height and text, so a test
    // can tell an untouched box ("200.0", "IJCAD") from one filled from a TEXT (such as "2.5").
    std::string height = "200.0", width = "1.0", oblique = "0.0";
    std::u16string text = u"IJCAD", label = u"FontName : ＭＳ Ｐ明朝", face = u"ＭＳ Ｐ明朝";
    bool bold = false, italic = false;
    bool answerYes = true;
    // Questions are kept apart from events, so the expected event orders below hold no entry for
    // them.
    std::vector<std::string> questions;
    std::vector<std::string> events;
    // Copied while the create command runs, because the flag is already off again when
    // RunTextConversion returns and a later look would miss it.
    bool fromConversionAtCreate = false;
    // Not owned. SetUp points it at the fixture's state; while it is null, RunCreateCommand takes
    // no copies of the state.
    RimtextState* state = nullptr;
    bool createThrows = false;
    // The face to place the lettering with; none: at the insertion point.
    GlyphSource* placementGlyphs = nullptr;
    // The state's lettering as the create command sees it. It has to be copied at that moment,
    // since the conversion clears SourceLettering before it returns.
    std::optional<SourceLetteringValues> letteringAtCreate;

    // Each setter stores the value and logs its name in one comma expression, so a test can check
    // both the final contents and the order of the writes.
    void SetHeightText(const std::string& t) override { height = t, events.push_back("Height"); }
    void SetWidthFactorText(const std::string& t) override { width = t, events.push_back("Width"); }
    void SetObliqueText(const std::string& t) override { oblique = t, events.push_back("Oblique"); }
    void SetText(const std::u16string& t) override { text = t, events.push_back("Text"); }
    void SetFontLabel(const std::u16string& t) override { label = t, events.push_back("Label"); }
    void SetFontStyle(bool b, bool i) override { bold = b, italic = i, events.push_back("Style"); }
    void SetFontFace(const std::u16string& f) override { face = f, events.push_back("Face"); }
    bool AskYesNo(const std::string& message) override {
        questions.push_back(message);
        return answerYes;
    }
    void MinimizeMainWindow() override { events.push_back("Minimize"); }
    void RestoreMainWindow() override { events.push_back("Restore"); }
    // The handle becomes part of the event, so Count("Foreground") finds nothing: the full string,
    // such as "Foreground 4711", is needed.
    void BringWindowToForeground(std::int32_t handle) override {
        events.push_back("Foreground " + std::to_string(handle));
    }
    // Without glyphs the conversion gets no font and keeps the TEXT's insertion point. With them
    // the answer refers to the test's own glyph source, which must live until the run ends.
    std::optional<PlacementFont> FontForPlacement() override {
        if (placementGlyphs == nullptr) return std::nullopt;
        return PlacementFont{*placementGlyphs, "Box", 5};
    }
    // The event and the copies of the state come before the throw, so a failing create run still
    // leaves "Create" in the log.
    void RunCreateCommand() override {
        events.push_back("Create");
        fromConversionAtCreate = state && state->FromConversion;
        if (state) letteringAtCreate = state->SourceLettering;
        if (createThrows) throw std::runtime_error("create failed");
    }
    int Count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
};

// One degree in radians, for table rows that are easier to read as a multiple, such as -15 *
// kDegree.
constexpr double kDegree = 0.017453292519943295;

class TextConversionTest : public ::testing::Test {
protected:
    FakeDrawing drawing;
    RimtextState state;
    RecordingWindow window;

    // The order of the styles matters: the call log expected below shows the lookup reaching the
    // second style after two Item calls. "Standard" serves as the shape font, the other two as
    // TrueType styles.
    void SetUp() override {
        window.state = &state;
        drawing.styles = {FakeStyle{u"Standard", {u"", false, false, 0, 0}},
                          FakeStyle{u"明朝太斜", {u"ＭＳ 明朝", true, true, 128, 17}},
                          FakeStyle{u"Plain", {u"Arial", false, false, 0, 34}}};
    }
    // Makes a copy of the text the drawing's only entity and the one picked. Later changes to the
    // caller's own object do not reach the drawing; they must go through the returned reference,
    // which holds until the entities are replaced.
    FakeText& Picked(const FakeText& text) {
        drawing.entities = {text};
        drawing.pick = 0;
        return drawing.entities[0];
    }
    // The connector lives for one run only, while the log and the prompts stay in the drawing,
    // where the tests read them after the run, even one that ended with an exception.
    void Run(char32_t separator = U'.') {
        FakeConnector host(drawing);
        RunTextConversion(state, host, window, separator);
    }
};

// Inputs as the host gives them, with the oblique angle in radians, and the expected strings:
// edit1 is the height box, edit2 the width factor, edit3 the oblique angle in degrees.
struct BoxCase {
    const char* name;
    double height, widthFactor, obliqueRadians;
    std::int32_t flags;
    const char *edit1, *edit2, *edit3;
};

// GoogleTest finds this overload through the parameter's namespace and uses it to name the failing
// row; without it a struct is printed as raw bytes.
void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << "flags " << c.flags << " -> " << c.edit1 << " " << c.edit2 << " " << c.edit3;
}

// The fixture is a plain Test, so the parameter interface is added beside it rather than through
// TestWithParam.
class BoxFilling : public TextConversionTest, public ::testing::WithParamInterface<BoxCase> {};

// Mirroring shows only as a sign in the boxes: bit 4 negates the height and bit 2 the width
// factor. Flags 6 set both, so 2.5 and 0.8 come out as "-2.5" and "-0.80". Height and angle carry
// one decimal, the width factor two.
TEST_P(BoxFilling, FillsTheNumberBoxesFromTheText) {
    const BoxCase& c = GetParam();
    FakeText text;
    text.style = u"Plain";
    text.height = c.height;
    text.widthFactor = c.widthFactor;
    text.oblique = c.obliqueRadians;
    text.flags = c.flags;
    Picked(text);
    Run();
    EXPECT_EQ(window.height, c.edit1);
    EXPECT_EQ(window.width, c.edit2);
    EXPECT_EQ(window.oblique, c.edit3);
}

INSTANTIATE_TEST_SUITE_P(Flags, BoxFilling,
                         ::testing::Values(BoxCase{"Plain", 2.5, 0.8, 0.0, 0, "2.5", "0.80", "0.0"},
                                           BoxCase{"UpsideDown", 2.5, 0.8, 0.0, 4, "-2.5", "0.80", "0.0"},
                                           BoxCase{"Backward", 2.5, 0.8, 0.0, 2, "2.5", "-0.80", "0.0"},
                                           BoxCase{"BackwardUpsideDown", 2.5, 0.8, 0.0, 6, "-2.5", "-0.80", "0.0"},
                                           // 15 degrees comes back as 14.999999999999998.
                                           BoxCase{"Oblique", 10.0, 1.0, 0.2617993877991494, 0, "10.0", "1.00", "15.0"},
                                           BoxCase{"ObliqueBack", 10.0, 1.0, -15 * kDegree, 0, "10.0", "1.00", "-15.0"},
                                           // Other bits of group 71 do not mirror.
                                           BoxCase{"OtherFlagBit", 3.0, 1.25, 0.0, 1, "3.0", "1.25", "0.0"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(TextConversionTest, ReadsTheTextInOrderAndLeavesItsPlaceForTheCreateRun) {
    FakeText text;
    text.objectId = 0x1A2B;
    text.style = u"明朝太斜";
    text.layer = u"文字層";
    text.insertion = {10.0, 20.0, 5.0};
    text.rotation = 1.5707963267948966;
    Picked(text);
    Run();

    // The window offers no placement font here, so the insertion point passes unchanged into X and
    // Y, and the rotation of half pi radians arrives as 90 degrees.
    EXPECT_EQ(state.SourceObjectId, 0x1A2B);
    EXPECT_EQ(state.LayerName, u"文字層");
    EXPECT_EQ(state.SourceInsertX, 10.0L);
    EXPECT_EQ(state.SourceInsertY, 20.0L);
    EXPECT_EQ(state.SourceRotation, 90.0);
    // The create command has to see the flag set, and it must be off once the run is over.
    EXPECT_TRUE(window.fromConversionAtCreate);
    EXPECT_FALSE(state.FromConversion);

    // The whole sequence of host calls is compared, so an added, dropped or moved read fails here.
    // ClassName is asked before AsText, so another entity is turned away before it is read as a
    // TEXT. The style search stops at its match: two Item and StyleName pairs for the second of
    // three styles, then Font, with the third never asked for.
    const std::vector<std::string> expected = {
        "IsCadRunning", "GetApplication", "MainWindowHandle", "MainWindowHandle", "ActiveDocument", "Utility",
        "PickEntity", "AsEntity", "ClassName", "AsText", "ObjectId", "TextStyleName", "Layer", "InsertionPoint",
        "Rotation", "Height", "WidthFactor", "ObliqueAngle", "TextString", "TextGenerationFlags",
        // Where the CAD draws it, read after what the boxes show.
        "Alignment", "TextAlignmentPoint", "Normal", "TextStyles", "Count", "Item", "StyleName", "Item", "StyleName",
        "Font"};
    EXPECT_EQ(drawing.log, expected);
    ASSERT_EQ(drawing.prompts.size(), 1u);
    EXPECT_EQ(drawing.prompts[0], u"変換する TEXT を選択 : ");
}

TEST_F(TextConversionTest, TrueTypeStyleSetsFaceBoldItalicAndLabel) {
    FakeText text;
    text.style = u"明朝太斜";
    text.text = u"袋文字";
    Picked(text);
    Run();
    EXPECT_TRUE(window.bold);
    EXPECT_TRUE(window.italic);
    EXPECT_EQ(window.face, u"ＭＳ 明朝");
    EXPECT_EQ(window.label, u"FontName : ＭＳ 明朝");
    EXPECT_EQ(window.text, u"袋文字");
    EXPECT_TRUE(window.questions.empty());
    // The CAD comes forward before the window is minimised and once more after it. All boxes are
    // written before Create, which works from them, and Restore is last.
    const std::vector<std::string> expected = {"Foreground 4711", "Minimize", "Foreground 4711", "Style",
                                               "Height",          "Width",    "Oblique",         "Text",
                                               "Label",           "Face",     "Create",          "Restore"};
    EXPECT_EQ(window.events, expected);
}

TEST_F(TextConversionTest, PlainTrueTypeStyleClearsBoldAndItalic) {
    // Set beforehand, so the test fails if the conversion writes the style only when it is bold or
    // italic.
    window.bold = window.italic = true;
    FakeText text;
    text.style = u"Plain";
    Picked(text);
    Run();
    EXPECT_FALSE(window.bold);
    EXPECT_FALSE(window.italic);
    EXPECT_EQ(window.face, u"Arial");
}

// After a yes the text and the numbers come from the TEXT, including the sign for upside down
// (flags 4 turn 2.5 into "-2.5"), but the face, its label and bold and italic stay as the user had
// them.
TEST_F(TextConversionTest, ShapeFontAnsweredYesKeepsTheFaceAndConverts) {
    FakeText text;
    text.style = u"Standard";
    text.text = u"SHX";
    text.flags = 4;
    Picked(text);
    Run();
    ASSERT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.questions[0], "SHX ﾌｫﾝﾄです.TTF 袋文字に変換しますか？");
    EXPECT_EQ(window.text, u"SHX");
    EXPECT_EQ(window.height, "-2.5");
    EXPECT_EQ(window.face, u"ＭＳ Ｐ明朝");
    EXPECT_EQ(window.label, u"FontName : ＭＳ Ｐ明朝");
    EXPECT_EQ(window.Count("Style"), 0);
    EXPECT_EQ(window.Count("Create"), 1);
    EXPECT_EQ(window.events.back(), "Restore");
}

// The layer is read before the question is asked, so it is already in the state when the user
// declines. The boxes keep their starting contents, no create command runs, and the window is
// still restored.
TEST_F(TextConversionTest, ShapeFontAnsweredNoChangesNoBoxButTheLayer) {
    window.answerYes = false;
    FakeText text;
    text.style = u"Standard";
    text.layer = u"寸法";
    Picked(text);
    Run();
    EXPECT_EQ(window.questions.size(), 1u);
    EXPECT_EQ(window.height, "200.0");
    EXPECT_EQ(window.text, u"IJCAD");
    EXPECT_EQ(window.Count("Create"), 0);
    EXPECT_EQ(state.LayerName, u"寸法");
    EXPECT_EQ(window.events.back(), "Restore");
}

// "standard" matches none of the styles, and a style that is not found leads to the same question
// as a shape font instead of an error.
TEST_F(TextConversionTest, UnknownStyleIsTreatedAsShapeFont) {
    FakeText text;
    text.style = u"standard";  // names compare case-sensitively
    Picked(text);
    Run();
    EXPECT_EQ(window.questions.size(), 1u);
}

// One way for the command to stop without a word: a class that is not converted, a cancelled pick,
// or a host call, named by failingCall, that is made to fail.
struct QuietEnd {
    const char* name;
    std::u16string className;
    bool cancel;
    std::string failingCall;
};

void PrintTo(const QuietEnd& c, std::ostream* out) { *out << c.name; }

class QuietEnds : public TextConversionTest, public ::testing::WithParamInterface<QuietEnd> {};

// These ends come after the window was minimised, so Restore must follow although nothing was
// converted. The layer is still unset, which shows that the run stopped before reading the TEXT.
TEST_P(QuietEnds, EndWithoutMessageAndRestoreTheWindow) {
    const QuietEnd& c = GetParam();
    FakeText text;
    text.className = c.className;
    Picked(text);
    // Must follow Picked, which sets the pick to the first entity.
    if (c.cancel) drawing.pick.reset();
    drawing.failingCall = c.failingCall;
    Run();
    EXPECT_TRUE(window.questions.empty());
    EXPECT_EQ(window.Count("Create"), 0);
    EXPECT_EQ(window.Count("Height"), 0);
    EXPECT_EQ(window.Count("Minimize"), 1);
    EXPECT_EQ(window.events.back(), "Restore");
    EXPECT_EQ(state.LayerName, u"");
}

// The class name has to match exactly: AcDbMText and a lower-case acdbtext are both passed over. A
// refused Utility call also ends quietly, unlike a failure while the TEXT itself is read, which is
// thrown to the caller.
INSTANTIATE_TEST_SUITE_P(Picks, QuietEnds,
                         ::testing::Values(QuietEnd{"Line", u"AcDbLine", false, ""},
                                           QuietEnd{"Circle", u"AcDbCircle", false, ""},
                                           QuietEnd{"MText", u"AcDbMText", false, ""},
                                           QuietEnd{"LowerCaseClass", u"acdbtext", false, ""},
                                           QuietEnd{"Cancelled", u"AcDbText", true, ""},
                                           QuietEnd{"UtilityRefused", u"AcDbText", false, "Utility"}),
                         [](const auto& row) { return std::string(row.param.name); });

// The check for a running CAD is the first and only host call here. It comes before Minimize, so
// there is no window to restore.
TEST_F(TextConversionTest, HostNotRunningDoesNothingVisible) {
    drawing.running = false;
    Run();
    EXPECT_EQ(drawing.log, std::vector<std::string>{"IsCadRunning"});
    EXPECT_EQ(window.Count("Minimize"), 0);
    EXPECT_EQ(window.Count("Create"), 0);
}

// A lost host is not taken for a cancelled pick, although both end the same step: it reaches the
// caller as HostConnectionLost, and the window comes back first.
TEST_F(TextConversionTest, HostLostDuringThePickIsReportedAndTheWindowRestored) {
    Picked(FakeText{});
    drawing.failingCall = "PickEntity";
    drawing.failAsLost = true;
    EXPECT_THROW(Run(), HostConnectionLost);
    EXPECT_EQ(window.events.back(), "Restore");
}

// Height is read after the window was minimised but before any box is written, so the error must
// pass through the restore and leave no create run behind.
TEST_F(TextConversionTest, FailingHostCallAfterMinimisingRestoresTheWindow) {
    Picked(FakeText{});
    drawing.failingCall = "Height";
    EXPECT_THROW(Run(), HostError);
    EXPECT_EQ(window.events.back(), "Restore");
    EXPECT_EQ(window.Count("Create"), 0);
}

TEST_F(TextConversionTest, PickedObjectWithoutTheEntityInterfaceIsTheHostsError) {
    FakeText text;
    text.entityInterface = false;
    Picked(text);
    // FAIL returns from the test body, so the checks below the handlers run only when a HostError
    // was caught. The lost-host handler stands first to keep the two kinds of error apart.
    try {
        Run();
        FAIL() << "an object without the entity interface must end the command with the host's error";
    } catch (const HostConnectionLost&) {
        FAIL() << "a refused interface is not a lost host";
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("E_NOINTERFACE"), std::string::npos) << error.what();
    }
    EXPECT_EQ(drawing.log.back(), "AsEntity");  // nothing is read through it
    EXPECT_EQ(window.Count("Height"), 0);
    EXPECT_EQ(window.Count("Create"), 0);
    EXPECT_EQ(window.events.back(), "Restore");
}

// An exception from the window's own create command takes the same way out as a host error: the
// window is restored and FromConversion is cleared, so the flag does not outlast the failed run.
TEST_F(TextConversionTest, FailingCreateRunRestoresTheWindowAndClearsTheFlag) {
    FakeText text;
    text.style = u"Plain";
    Picked(text);
    window.createThrows = true;
    EXPECT_THROW(Run(), std::runtime_error);
    EXPECT_EQ(window.events.back(), "Restore");
    EXPECT_FALSE(state.FromConversion);
}

TEST_F(TextConversionTest, BoxesUseTheCallersDecimalSeparator) {
    FakeText text;
    text.style = u"Plain";
    Picked(text);
    // The separator is handed down to the box formatting: 2.5 is written as "2,5" and 0.8 as
    // "0,80".
    Run(U',');
    EXPECT_EQ(window.height, "2,5");
    EXPECT_EQ(window.width, "0,80");
}

// The arguments are the value, the number of decimals and the separator. The separator may lie
// outside ASCII and then takes several bytes in the result. Rounding carries into the whole part:
// 14.999999999999998 with one decimal gives "15,0".
TEST(FormatBoxNumber, WritesAnyDecimalSeparator) {
    EXPECT_EQ(FormatBoxNumber(-2.5, 1, U'.'), "-2.5");
    EXPECT_EQ(FormatBoxNumber(0.8, 2, U'.'), "0.80");
    EXPECT_EQ(FormatBoxNumber(0.8, 2, U'\u066B'), "0\u066B80");
    EXPECT_EQ(FormatBoxNumber(14.999999999999998, 1, U','), "15,0");
}

// EXPECT_EQ compares doubles exactly, so the last digit counts: a conversion that returned a round
// 15.0 for the second angle would fail. The rounding to 15.0 belongs to FormatBoxNumber.
TEST(RadiansToDegrees, UsesTheExtendedFactor) {
    EXPECT_EQ(RadiansToDegrees(1.5707963267948966), 90.0);
    EXPECT_EQ(RadiansToDegrees(0.2617993877991494), 14.999999999999998);
    EXPECT_EQ(RadiansToDegrees(0.0), 0.0);
}

// The picked TEXT's lettering sits where the CAD draws the TEXT, at its
// exact size, whatever the boxes show: "ABC" 10 high in the box face is 34
// wide (three squares of 10, two gaps of 2).
struct PickedPlacementCase {
    std::string name;
    // Horizontal mode first, then vertical: {2, 3} is right and top, {5, 0} is fit on the
    // baseline.
    HostTextAlignment alignment;
    std::array<double, 3> insertion;
    std::array<double, 3> alignmentPoint;
    std::array<double, 3> normal;
    double height;
    // What the state should hold at the create run. The rotation is in degrees, and letteringWidth
    // is a width factor, not a length; a negative one means mirrored.
    double x, y, rotation, letteringHeight, letteringWidth;
};

void PrintTo(const PickedPlacementCase& c, std::ostream* out) { *out << c.name; }

class PickedTextPlacement : public TextConversionTest, public ::testing::WithParamInterface<PickedPlacementCase> {};

TEST_P(PickedTextPlacement, FollowsTheTextsAlignmentAndExtrusion) {
    const PickedPlacementCase& c = GetParam();
    // The window keeps only a pointer to these glyphs, so they have to outlive the Run below.
    test::BoxGlyphs glyphs;
    window.placementGlyphs = &glyphs;
    FakeText text;
    text.style = u"Plain";
    text.height = c.height;
    text.widthFactor = 1.0;
    text.alignment = c.alignment;
    text.insertion = c.insertion;
    text.alignmentPoint = c.alignmentPoint;
    text.normal = c.normal;
    Picked(text);
    Run();
    EXPECT_NEAR(static_cast<double>(state.SourceInsertX), c.x, 1e-9);
    EXPECT_NEAR(static_cast<double>(state.SourceInsertY), c.y, 1e-9);
    EXPECT_NEAR(state.SourceRotation, c.rotation, 1e-9);
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(window.letteringAtCreate);
    EXPECT_DOUBLE_EQ(window.letteringAtCreate->height, c.letteringHeight);
    EXPECT_DOUBLE_EQ(window.letteringAtCreate->widthFactor, c.letteringWidth);
    // The boxes show the TEXT's own rounded values.
    EXPECT_EQ(window.height, FormatBoxNumber(c.height, 1, U'.'));
    // The exact values serve one create run only; afterwards the state holds none, so they cannot
    // leak into a later one.
    EXPECT_FALSE(state.SourceLettering);
}

// Fit stretches the 34 wide lettering over 100, a factor of 100/34. TopRight goes back from (100,
// 50) by the width and the height, to 100 - 34 = 66 and 50 - 10 = 40. A normal pointing down
// negates x, 5 to -5, and mirrors the width factor to -1. A height of 0.04 is too small for a box
// with one decimal, yet reaches the lettering unrounded.
INSTANTIATE_TEST_SUITE_P(
    Table, PickedTextPlacement,
    ::testing::Values(
        PickedPlacementCase{
            "FitFrom0To100", {5, 0}, {0, 0, 0}, {100, 0, 0}, {0, 0, 1}, 10.0, 0, 0, 0, 10.0, 100.0 / 34.0},
        PickedPlacementCase{"TopRight", {2, 3}, {0, 0, 0}, {100, 50, 0}, {0, 0, 1}, 10.0, 66, 40, 0, 10.0, 1.0},
        PickedPlacementCase{"ExtrudedDown", {0, 0}, {5, 6, 0}, {0, 0, 0}, {0, 0, -1}, 10.0, -5, 6, 0, 10.0, -1.0},
        // 0.04 high: no box's rounding reaches the lettering.
        PickedPlacementCase{"TinyHeight", {0, 0}, {1, 2, 0}, {0, 0, 0}, {0, 0, 1}, 0.04, 1, 2, 0, 0.04, 1.0}),
    [](const ::testing::TestParamInfo<PickedPlacementCase>& row) { return row.param.name; });

// The codes are resolved before the text reaches the box: %%c becomes U+2300, %%d the degree sign
// and %%p the plus-minus sign.
TEST_F(TextConversionTest, ControlCodesReachTheTextBoxAsTheCadDrawsThem) {
    FakeText text;
    text.style = u"Plain";
    text.text = u"%%c20 45%%d %%p0.1";
    Picked(text);
    Run();
    EXPECT_EQ(window.text, u"\u230020 45° ±0.1");
}

// ---- The main window's side ------------------------------------------------

TEST(WindowConversionTest, OnlyAMissingHostOrAnotherEntityNeedAWord) {
    using End = ConversionOutcome::End;
    ConversionOutcome outcome;
    outcome.end = End::HostNotRunning;
    EXPECT_EQ(WindowConversionMessage(outcome), "ホスト CAD が起動していないので, 何も変換しませんでした");
    outcome.end = End::NotAText;
    outcome.className = u"AcDbLine";
    // For another kind of entity the window passes on the general end message unchanged, and that
    // message names the class.
    EXPECT_EQ(WindowConversionMessage(outcome), ConversionEndMessage(outcome));
    EXPECT_NE(WindowConversionMessage(outcome).find("AcDbLine"), std::string::npos);
    // className still holds the value from the step above, so this also shows that the end alone
    // decides, not a class name left over.
    for (End quiet : {End::NothingPicked, End::Declined, End::Converted}) {
        outcome.end = quiet;
        EXPECT_EQ(WindowConversionMessage(outcome), "") << static_cast<int>(quiet);
    }
}

TEST(WindowConversionTest, PlacementFontTakesTheSubdivisionsBox) {
    test::BoxGlyphs glyphs;
    int asked = 0;
    // The explicit return type matters: a deduced one would return a copy of the glyphs, and the
    // address check below would fail.
    const auto source = [&]() -> GlyphSource& {
        ++asked;
        return glyphs;
    };
    // Spaces around the number are accepted, so " 3 " gives 3 subdivisions.
    const std::optional<PlacementFont> font = WindowPlacementFont(" 3 ", source, "Box");
    ASSERT_TRUE(font.has_value());
    // The font must refer to the very object the source returned, not to a copy.
    EXPECT_EQ(&font->glyphs, &glyphs);
    EXPECT_EQ(font->faceName, "Box");
    EXPECT_EQ(font->subdivisions, 3);
    // A box the Create command refuses places nothing: that run names it.
    for (const char* refused : {"0", "-2", "", "abc", "2.5"})
        EXPECT_FALSE(WindowPlacementFont(refused, source, "Box").has_value()) << "'" << refused << "'";
    // Six calls, but one request for the face: the subdivisions are checked first, and a refused
    // box returns before the source is called.
    EXPECT_EQ(asked, 1);
}

// The UserError thrown by the source does not escape; it becomes an empty result, the same as for
// a refused subdivisions box.
TEST(WindowConversionTest, FaceThatCannotBeHadPlacesNothing) {
    const auto missing = []() -> GlyphSource& { throw UserError("フォント 'NoSuchFace' がありません"); };
    EXPECT_FALSE(WindowPlacementFont("5", missing, "NoSuchFace").has_value());
}

}  // namespace
}  // namespace rimtext
