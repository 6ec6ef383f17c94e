// Fonts installed while the program runs. fontconfig reinitialises its
// default configuration when a font folder changes (after its rescan
// interval), and any lookup on that configuration, the toolkit's or a face
// list of our own, may set it off: a configuration that carried the alias
// file then loses it, and "ＭＳ Ｐ明朝" quietly resolves to another face.
// This executable runs on a configuration with a font folder of its own and
// a rescan interval of one second.

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/linux/fonts/FontResolver.h"
#include "tests/support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// Reloading its configuration (FcInitReinitialize, as the toolkit has it
// done) leaks fontconfig's own parser allocations; tests/support/lsan.supp
// names that function. fontconfig is built without frame pointers, so only
// the slow unwinder sees through it to the name.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace rimtext {
namespace {

const std::filesystem::path kConf = RIMTEXT_RESCAN_CONF;
const std::filesystem::path kFolder = RIMTEXT_RESCAN_FONT_DIR;

class RescanEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::filesystem::remove_all(kFolder);
        std::filesystem::create_directories(kFolder);
        setenv("FONTCONFIG_FILE", kConf.c_str(), 1);
    }
};

[[maybe_unused]] ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new RescanEnvironment);

bool Lists(const std::string& family) {
    const std::vector<FontFaceEntry> faces = ListFontFaces();
    return std::any_of(faces.begin(), faces.end(), [&](const FontFaceEntry& f) { return f.family == family; });
}

TEST(FontRescan, AliasesOutliveAFontFolderAddedAtRunTime) {
    EXPECT_EQ(ResolveFont("ＭＳ Ｐ明朝", false, false).family, "IPAPMincho");
    // The toolkit's default configuration is in use too.
    ASSERT_TRUE(FcInit());
    EXPECT_FALSE(Lists("RimtextQuad"));

    // Changes within the second of a configuration's birth go unseen;
    // the rescan interval is one second as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::filesystem::create_directories(kFolder / "added");
    std::filesystem::copy_file(test::BinaryDir() / "tests/platform/fixture-fonts/RimtextQuad.ttf",
                               kFolder / "added" / "RimtextQuad.ttf");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    // The font dialog lists the faces and the toolkit brings its own
    // configuration up to date, as Qt does when fonts change.
    EXPECT_TRUE(Lists("RimtextQuad"));
    FcInitBringUptoDate();
    EXPECT_EQ(ResolveFont("ＭＳ Ｐ明朝", false, false).family, "IPAPMincho");
    EXPECT_EQ(ResolveFont("RimtextQuad", false, false).file, kFolder / "added" / "RimtextQuad.ttf");
}

}  // namespace
}  // namespace rimtext
