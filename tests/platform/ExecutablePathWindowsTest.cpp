// Where the program and its own files are on Windows: the executable's
// path, the user's folders from %APPDATA% and %LOCALAPPDATA% (Japanese
// ones too), the file beside the executable or in the user's folder.
// Windows build only, under Wine.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/UserError.h"
#include "platform/files/ExecutablePath.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

TEST(ExecutablePathOnWindows, IsThisProgramsFile) {
    const fs::path executable = ExecutablePath();
    EXPECT_TRUE(executable.is_absolute()) << executable;
    EXPECT_EQ(executable.filename(), fs::path(L"platform_tests.exe"));
    EXPECT_TRUE(fs::is_regular_file(executable));
    // Linked statically: the code is in the executable itself.
    EXPECT_EQ(ModulePath(), executable);
}

struct FolderCase {
    const char* name;
    UserFolder folder;
    const char* variable;  // set to the test's folder
    const wchar_t* below;  // what follows it
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class UserFoldersOnWindows : public ::testing::TestWithParam<FolderCase> {};

// The user's folder is taken as the system keeps it, in UTF-16: a user
// named in Japanese has a Japanese profile folder.
TEST_P(UserFoldersOnWindows, FollowTheVariablesAndAreMade) {
    const FolderCase& c = GetParam();
    const test::TempDir dir;
    const fs::path base = dir.Path() / u8"ユーザー" / L"AppData";
    const test::ScopedVariable chosen(c.variable, base.string());
    EXPECT_EQ(UserFolderPath(c.folder), base / c.below);
    EXPECT_FALSE(fs::exists(base / c.below)) << "only named";
    EXPECT_EQ(PrivateUserFolder(c.folder), base / c.below);
    EXPECT_TRUE(fs::is_directory(base / c.below));
    EXPECT_EQ(ProgramFilePath(L"C:\\Program Files\\Rimtext\\rimtext.exe", ".ini", c.folder, false),
              base / c.below / L"rimtext.ini");
}

INSTANTIATE_TEST_SUITE_P(Table, UserFoldersOnWindows,
                         ::testing::Values(FolderCase{"Config", UserFolder::Config, "APPDATA", L"Rimtext"},
                                           FolderCase{"Runtime", UserFolder::Runtime, "LOCALAPPDATA", L"Rimtext"},
                                           FolderCase{"Cache", UserFolder::Cache, "LOCALAPPDATA", L"Rimtext\\Cache"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Without the variables, where the shell keeps the user's folders.
TEST(UserFolderOnWindows, WithoutTheVariablesIsTheShellsFolder) {
    const test::ScopedVariable roaming("APPDATA", std::nullopt);
    const test::ScopedVariable local("LOCALAPPDATA", std::nullopt);
    const fs::path config = UserFolderPath(UserFolder::Config);
    EXPECT_TRUE(config.is_absolute()) << config;
    EXPECT_EQ(config.filename(), fs::path(L"Rimtext"));
    EXPECT_TRUE(UserFolderPath(UserFolder::Runtime).is_absolute());
}

TEST(UserFolderOnWindows, AFileWhereTheFolderShouldBeIsRefused) {
    const test::TempDir dir;
    const test::ScopedVariable chosen("APPDATA", dir.Path().string());
    test::WriteFileBytes(dir / "Rimtext", "not a folder");
    try {
        PrivateUserFolder(UserFolder::Config);
        FAIL() << "a file taken for a folder";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "フォルダ " + (dir.Path() / L"Rimtext").string() + " を使えません (フォルダではありません)");
    }
}

TEST(ProgramFilePathOnWindows, BesideTheExecutableWhereItsFolderCanBeWritten) {
    const test::TempDir dir;
    const fs::path executable = dir.Path() / u8"ツール" / L"rimtext.exe";
    fs::create_directory(executable.parent_path());
    EXPECT_EQ(ProgramFilePath(executable, ".ini", UserFolder::Config), executable.parent_path() / L"rimtext.ini");
    EXPECT_EQ(test::FolderListing(executable.parent_path()), std::vector<std::string>{})
        << "the check leaves nothing behind";
}

TEST(ProgramFilePathOnWindows, InTheUsersFolderWhereItCannotBeWritten) {
    const test::TempDir dir;
    const test::ScopedVariable chosen("APPDATA", dir.Path().string());
    // A folder that is not there cannot be written.
    const fs::path executable = dir.Path() / L"missing" / L"rimtext.exe";
    EXPECT_EQ(ProgramFilePath(executable, ".ini", UserFolder::Config), dir.Path() / L"Rimtext" / L"rimtext.ini");
}

}  // namespace
}  // namespace rimtext
