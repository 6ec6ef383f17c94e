// The system's reasons in the program's words, never the C library's
// English.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/SystemError.h"

namespace rimtext {
namespace {

TEST(SystemErrorText, SaysTheCommonReasonsInJapanese) {
    EXPECT_EQ(SystemErrorText(ENOENT), "ファイルまたはフォルダがありません");
    EXPECT_EQ(SystemErrorText(EACCES), "アクセスが許可されていません");
    EXPECT_EQ(SystemErrorText(ENOSPC), "ディスクの空きがありません");
    EXPECT_EQ(SystemErrorText(ELOOP), "シンボリックリンクが循環しています");
    for (int error = 1; error < 140; ++error) {
        const std::string text = SystemErrorText(error);
        EXPECT_NE(text, std::strerror(error)) << error;
        for (unsigned char c : text) EXPECT_FALSE(c >= 'a' && c <= 'z') << error << ": " << text;
    }
}

}  // namespace
}  // namespace rimtext
