// The settings file's name: the executable's with ".ini", beside it where
// its folder can be written (the build tree's is).
#include <gtest/gtest.h>

#include "base/Paths.h"
#include "platform/files/ExecutablePath.h"
#include "settings/SettingsFile.h"

namespace rimtext {
namespace {

TEST(SettingsPath, TheExecutablesPathWithIni) {
    const std::filesystem::path path = DefaultSettingsPath();
    EXPECT_EQ(path, WithExtension(ExecutablePath(), ".ini"));
    EXPECT_EQ(path.extension(), ".ini");
}

}  // namespace
}  // namespace rimtext
