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

// The Windows calls' codes are numbered apart from errno: 32 is a sharing
// violation there, EPIPE here.
TEST(WindowsErrorText, SaysTheReasonsUsersMeetInJapanese) {
    EXPECT_EQ(WindowsErrorText(2), "ファイルがありません");
    EXPECT_EQ(WindowsErrorText(3), "フォルダがありません");
    EXPECT_EQ(WindowsErrorText(5), "アクセスが許可されていません");
    EXPECT_EQ(WindowsErrorText(32), "ほかのプログラムがファイルを使用しています");
    EXPECT_EQ(WindowsErrorText(33), "ほかのプログラムがファイルをロックしています");
    EXPECT_EQ(WindowsErrorText(112), "ディスクの空きがありません");
    EXPECT_EQ(WindowsErrorText(123), "名前に使えない文字があります");
    EXPECT_EQ(WindowsErrorText(1175).rfind("元のファイルを置き換えられません", 0), 0u);
    EXPECT_EQ(WindowsErrorText(99999), "システムエラー 99999");
    for (unsigned long error = 1; error < 5000; ++error) {
        const std::string text = WindowsErrorText(error);
        for (unsigned char c : text) EXPECT_FALSE(c >= 'a' && c <= 'z') << error << ": " << text;
    }
}

}  // namespace
}  // namespace rimtext
