/*
 * Runs ApplyRimkitSettings against a recording form and checks the calls it makes, their order and
 * the state the check boxes end in. CoupledForm logs a call first and then changes its state, and
 * a changed box may call the other box's setter, as a real form's handler would. One test compares
 * the whole log, the parameterized one looks at the final ticks, and the last one covers an empty
 * face name. A new form is made for each test, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/RimkitSettings.h"

namespace rimtext {
namespace {

// The controls as a window holds them, with the check boxes' handlers as
// the form has them: ticking no-outline ticks hatching, unticking hatching
// unticks no-outline. Every call is recorded.
class CoupledForm final : public RimkitSettingsTarget {
public:
    // Holds the calls in the order they arrive, including those one check box makes on the other.
    std::vector<std::string> calls;
    bool noOutline = false;
    bool hatch = false;
    bool dxf = false;
    // The face the form shows before settings are applied; the empty-face test expects to find it
    // unchanged.
    std::string face = "ＭＳ Ｐ明朝";

    void SetHeightText(const std::string& text) override { calls.push_back("Edit1=" + text); }
    void SetWidthFactorText(const std::string& text) override { calls.push_back("Edit2=" + text); }
    void SetObliqueText(const std::string& text) override { calls.push_back("Edit3=" + text); }
    void SetSubdivisions(std::int32_t position) override { calls.push_back("UpDown1=" + std::to_string(position)); }
    void SetPitchText(const std::string& text) override { calls.push_back("Edit6=" + text); }
    void SetHatchAngleText(const std::string& text) override { calls.push_back("Edit7=" + text); }
    void SetNoOutline(bool ticked) override {
        calls.push_back(std::string("CheckBox3=") + (ticked ? "1" : "0"));
        // A box already in the wanted state fires no handler. The call is logged above this line,
        // so the log shows it even when nothing changes.
        if (ticked == noOutline) return;
        noOutline = ticked;
        if (noOutline) SetHatch(true);
    }
    void SetHatch(bool ticked) override {
        calls.push_back(std::string("CheckBox2=") + (ticked ? "1" : "0"));
        if (ticked == hatch) return;
        hatch = ticked;
        // The new state is stored before the other box is called. Unticking hatching with both
        // ticked calls SetNoOutline(false), which changes only its own box, so the two setters
        // cannot call each other without end.
        if (!hatch) SetNoOutline(false);
    }
    void SetDxfOut(bool ticked) override {
        calls.push_back(std::string("CheckBox1=") + (ticked ? "1" : "0"));
        dxf = ticked;
    }
    void SetText(const std::string& text) override { calls.push_back("Edit4=" + text); }
    void SetFace(const std::string& name) override {
        calls.push_back("Face=" + name);
        face = name;
    }
};

// Both boxes start unticked and the settings leave them so, hence no handler adds a call and the
// log has exactly one entry for each setter. The values other than the face are the defaults of
// RimkitSettings.
TEST(ApplySettingsTest, ControlsAreSetInTheKeysOrder) {
    RimkitSettings settings;
    settings.Font = "IPAGothic";
    CoupledForm form;
    ApplyRimkitSettings(settings, form);
    EXPECT_EQ(form.calls, (std::vector<std::string>{"Edit1=200.0", "Edit2=1.0", "Edit3=0.0", "UpDown1=5", "Edit6=2.0",
                                                    "Edit7=0.0", "CheckBox3=0", "CheckBox2=0", "CheckBox1=0",
                                                    "Edit4=AutoCAD", "Face=IPAGothic"}));
}

// The order is what makes the couplings come out as the file says: the
// no-outline key before the hatching key.
struct CouplingCase {
    const char* name;
    bool noOutline, hatch;
    bool noOutlineAfter, hatchAfter;
};

void PrintTo(const CouplingCase& c, std::ostream* out) { *out << c.name; }

class ApplyCouplingTest : public ::testing::TestWithParam<CouplingCase> {};

TEST_P(ApplyCouplingTest, BoxesOpenAsTheCouplingsLeaveThem) {
    const CouplingCase& c = GetParam();
    RimkitSettings settings;
    settings.NoOutLine = c.noOutline;
    settings.Haatch = c.hatch;
    CoupledForm form;
    ApplyRimkitSettings(settings, form);
    EXPECT_EQ(form.noOutline, c.noOutlineAfter);
    EXPECT_EQ(form.hatch, c.hatchAfter);
}

// In NoOutlineWithoutHatch, SetNoOutline(true) ticks both boxes, then SetHatch(false) unticks
// both. In the opposite order SetHatch(false) would change nothing and both would end ticked.
INSTANTIATE_TEST_SUITE_P(Files, ApplyCouplingTest,
                         ::testing::Values(CouplingCase{"NoOutlineWithoutHatch", true, false, false, false},
                                           CouplingCase{"NoOutlineWithHatch", true, true, true, true},
                                           CouplingCase{"HatchOnly", false, true, false, true},
                                           CouplingCase{"Neither", false, false, false, false}),
                         [](const ::testing::TestParamInfo<CouplingCase>& row) { return std::string(row.param.name); });

TEST(ApplySettingsTest, EmptyFaceKeepsTheFormsFace) {
    RimkitSettings settings;
    settings.Font.clear();
    CoupledForm form;
    ApplyRimkitSettings(settings, form);
    EXPECT_EQ(form.face, "ＭＳ Ｐ明朝");
    // The text being the last call shows that SetFace is not called at all, rather than called
    // with an empty name.
    EXPECT_EQ(form.calls.back(), "Edit4=AutoCAD");
}

}  // namespace
}  // namespace rimtext
