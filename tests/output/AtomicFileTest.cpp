#include <gtest/gtest.h>

#include <filesystem>

#include "output/UserError.h"
#include "platform/AtomicFile.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

TEST(WriteFileAtomically, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const auto target = dir / "out.dxf";
    test::WriteFileBytes(target, "old");
    WriteFileAtomically(target, "new content");
    EXPECT_EQ(test::ReadFileBytes(target), "new content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WriteFileAtomically, AFailureNamesTheFileAndKeepsTheOldOne) {
    test::TempDir dir;
    // A regular file where the folder should be: refused even for root.
    test::WriteFileBytes(dir / "notafolder", "x");
    const auto target = dir / "notafolder" / "out.dxf";
    try {
        WriteFileAtomically(target, "data");
        FAIL();
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(target.string() + " に書き込めません"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "notafolder"), "x");
}

}  // namespace
}  // namespace rimtext
