// The program as `cmake --install` lays it out in a prefix: it finds its
// alias file, and the stand-in host its package, from its own place, and
// where it may not write beside itself (a system folder) it keeps its
// CAD-mode file in the user's runtime folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNobody = "65534";

class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(temp_.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const test::CommandResult install =
            test::RunCommand({"/usr/bin/cmake", "--install", test::BinaryDir().string(), "--prefix", prefix_.string()});
        ASSERT_EQ(install.exitCode, 0) << install.output;
    }
    fs::path Cli() const { return prefix_ / "bin" / "rimtext-cli"; }

    test::TempDir temp_;
    fs::path prefix_ = temp_ / "prefix";
};

TEST_F(InstalledProgram, FindsItsAliasFileFromItsOwnPlace) {
    ASSERT_TRUE(fs::exists(prefix_ / "share/rimtext/rimtext-fonts.conf"));
    ASSERT_FALSE(fs::exists(prefix_ / "bin/rimtext-fonts.conf"));
    const fs::path installed = temp_ / "installed.dxf";
    const fs::path built = temp_ / "built.dxf";
    const test::CommandResult result = test::RunCommand({Cli().string(), "袋", "-o", installed.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;  // "ＭＳ Ｐ明朝" resolved through the aliases
    ASSERT_EQ(test::RunCommand({(test::BinaryDir() / "bin/rimtext-cli").string(), "袋", "-o", built.string()}).exitCode,
              0);
    EXPECT_EQ(test::ReadFileBytes(installed), test::ReadFileBytes(built));
}

// The stand-in host as installed: the launcher in bin/, its package in
// share/rimtext/, found from the launcher's own place.
TEST_F(InstalledProgram, HostFindsItsPackageFromItsOwnPlace) {
    ASSERT_TRUE(fs::exists(prefix_ / "share/rimtext/standin_host/server.py"));
    ASSERT_FALSE(fs::exists(prefix_ / "bin/standin_host"));
    const fs::path hosts = temp_ / "hosts";
    const fs::path launcher = prefix_ / "bin/rimtext-host";
    const test::CommandResult result =
        test::RunCommand({"/usr/bin/env", "RIMTEXT_HOST_DIR=" + hosts.string(), launcher.string(), "--register"});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(test::ReadFileBytes(hosts / "BricscadApp.AcadApplication.registration"), launcher.string() + "\n");
}

// A user who may not write in the program's folder still gets the
// CAD-mode file, in a private folder of their own.
TEST_F(InstalledProgram, KeepsTheCadModeFileInTheUsersRuntimeFolder) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv (util-linux)";
    const fs::path runtime = temp_ / "runtime";
    const fs::path hosts = temp_ / "hosts";
    for (const fs::path& folder : {runtime, hosts}) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    // The host is installed (registered) but not running: the file is
    // written, nothing is inserted, and the tool says so.
    test::WriteFileBytes(hosts / "BricscadApp.AcadApplication.registration", "stand-in\n");
    ASSERT_EQ(::chown((hosts / "BricscadApp.AcadApplication.registration").c_str(), 65534, 65534), 0);
    const test::CommandResult result =
        test::RunCommand({"/usr/bin/setpriv", std::string("--reuid=") + kNobody, std::string("--regid=") + kNobody,
                          "--clear-groups", "--", "/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime.string(),
                          "RIMTEXT_HOST_DIR=" + hosts.string(), Cli().string(), "--cad", "AB"});
    ASSERT_EQ(result.exitCode, 3) << result.output;
    const fs::path cadFile = runtime / "rimtext" / "rimtext-cli.dxf";
    EXPECT_EQ(result.output, cadFile.string() +
                                 "\nrimtext-cli: ホスト CAD が起動していないので, "
                                 "袋文字は図面に入れていません. ファイル " +
                                 cadFile.string() + " に書きました. \n");
    EXPECT_TRUE(fs::exists(cadFile));
    EXPECT_FALSE(fs::exists(prefix_ / "bin/rimtext-cli.dxf"));
}

}  // namespace
}  // namespace rimtext
