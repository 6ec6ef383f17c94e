// Where the program keeps its own files: beside the executable where that
// folder can be written, else in the user's folders (an installed program).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>

#include "base/UserError.h"
#include "platform/files/ExecutablePath.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

using test::ScopedVariable;

TEST(ProgramFilePath, BesideTheExecutableWhereItsFolderCanBeWritten) {
    EXPECT_EQ(ProgramFilePath("/opt/rimtext/bin/rimtext", ".ini", UserFolder::Config, true),
              fs::path("/opt/rimtext/bin/rimtext.ini"));
    const test::TempDir dir;
    EXPECT_EQ(ProgramFilePath(dir / "rimtext", ".dxf", UserFolder::Runtime), dir / "rimtext.dxf");
}

struct FolderCase {
    const char* name;
    UserFolder folder;
    const char* variable;  // set to the test's folder
    const char* extension;
    const char* expected;  // below the test's folder
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class UserFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserFolders, TakeTheFileWhereTheExecutablesFolderCannotBeWritten) {
    const FolderCase& c = GetParam();
    const test::TempDir dir;
    const ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    const ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedVariable home("HOME", std::nullopt);
    const ScopedVariable chosen(c.variable, dir.Path().string());
    const fs::path file = ProgramFilePath("/usr/bin/rimtext", c.extension, c.folder, false);
    EXPECT_EQ(file, dir / c.expected);
    struct stat info {};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);  // made private
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserFolders,
    ::testing::Values(FolderCase{"ConfigHome", UserFolder::Config, "XDG_CONFIG_HOME", ".ini", "rimtext/rimtext.ini"},
                      FolderCase{"Home", UserFolder::Config, "HOME", ".ini", ".config/rimtext/rimtext.ini"},
                      FolderCase{"Runtime", UserFolder::Runtime, "XDG_RUNTIME_DIR", ".dxf", "rimtext/rimtext.dxf"}),
    [](const auto& row) { return std::string(row.param.name); });

// A folder others may write to could hold a file that stands in for ours.
TEST(ProgramFilePath, RefusesAUserFolderOthersMayWriteTo) {
    const test::TempDir dir;
    const ScopedVariable runtime("XDG_RUNTIME_DIR", dir.Path().string());
    fs::create_directory(dir / "rimtext");
    ::chmod((dir / "rimtext").c_str(), 0777);
    EXPECT_THROW(ProgramFilePath("/usr/bin/rimtext", ".dxf", UserFolder::Runtime, false), UserError);
    fs::remove(dir / "rimtext");
    fs::create_directory_symlink(dir.Path(), dir / "rimtext");
    EXPECT_THROW(ProgramFilePath("/usr/bin/rimtext", ".dxf", UserFolder::Runtime, false), UserError);
}

}  // namespace
}  // namespace rimtext
