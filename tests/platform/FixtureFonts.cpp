/*
 * Makes the fixture fonts visible to fontconfig for the whole test executable, through an
 * environment that sets FONTCONFIG_FILE before the first test.
 */
#include "tests/platform/FixtureFonts.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace rimtext::test {
namespace {

// Runs before any test, so before fontconfig reads its configuration.
class FixtureFontEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::filesystem::path conf = FixtureFontDir() / "fonts.conf";
        ASSERT_TRUE(std::filesystem::is_regular_file(FixtureFontDir() / "RimtextQuad.ttf"))
            << "fixture fonts missing (built by the platform_fixture_fonts target)";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    }
};

// GoogleTest owns and deletes the environment; this variable exists only so that its initialiser
// registers it during static initialisation.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new FixtureFontEnvironment);

}  // namespace

std::filesystem::path FixtureFontDir() { return RIMTEXT_FIXTURE_FONT_DIR; }

}  // namespace rimtext::test
