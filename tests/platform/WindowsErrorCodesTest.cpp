// The Windows calls' codes that base/ names by number, set against the
// system's own header: a wrong number would give a user the wrong reason.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/SystemError.h"

namespace rimtext {
namespace {

// The code holds the header macro's value and the text the whole reason expected for it, so a
// wrong number and a changed wording both fail the row.
struct CodeCase {
    const char* name;
    DWORD code;
    const char* text;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in CodeCase's namespace;
// without it a failing row would be printed as raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class WindowsErrorCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(WindowsErrorCodes, HaveTheirReason) { EXPECT_EQ(WindowsErrorText(GetParam().code), GetParam().text); }

// The # operator takes its argument before macro expansion, so ROW(ERROR_DISK_FULL, ...) gives the
// name "ERROR_DISK_FULL" and the code 112.
#define ROW(code, text) \
    CodeCase { #code, code, text }

// Test names have to be unique and made of letters, digits and underscores, which the macro names
// are. Two codes may share a text, as ERROR_FILE_EXISTS and ERROR_ALREADY_EXISTS do, so the text
// could not name a row; listing one code twice would clash.
INSTANTIATE_TEST_SUITE_P(
    Codes, WindowsErrorCodes,
    ::testing::Values(
        ROW(ERROR_FILE_NOT_FOUND, "ファイルがありません"), ROW(ERROR_PATH_NOT_FOUND, "フォルダがありません"),
        ROW(ERROR_ACCESS_DENIED, "アクセスが許可されていません"),
        ROW(ERROR_WRITE_PROTECT, "ディスクが書き込み禁止です"),
        ROW(ERROR_SHARING_VIOLATION, "ほかのプログラムがファイルを使用しています"),
        ROW(ERROR_LOCK_VIOLATION, "ほかのプログラムがファイルをロックしています"),
        ROW(ERROR_HANDLE_DISK_FULL, "ディスクの空きがありません"), ROW(ERROR_DISK_FULL, "ディスクの空きがありません"),
        ROW(ERROR_NOT_SUPPORTED, "その操作はできません"), ROW(ERROR_BAD_NETPATH, "ネットワークのパスが見つかりません"),
        ROW(ERROR_NETNAME_DELETED, "ネットワークの接続が切れました"),
        ROW(ERROR_FILE_EXISTS, "同じ名前がすでにあります"), ROW(ERROR_ALREADY_EXISTS, "同じ名前がすでにあります"),
        ROW(ERROR_BROKEN_PIPE, "読み手が閉じています"), ROW(ERROR_NO_DATA, "読み手が閉じています"),
        ROW(ERROR_INVALID_NAME, "名前に使えない文字があります"), ROW(ERROR_FILENAME_EXCED_RANGE, "名前が長すぎます"),
        ROW(ERROR_DIRECTORY, "フォルダ名が正しくありません"),
        ROW(ERROR_DELETE_PENDING, "ファイルは削除されるところです"),
        ROW(ERROR_TOO_MANY_LINKS, "ハードリンクが多すぎます"),
        ROW(ERROR_UNABLE_TO_REMOVE_REPLACED,
            "元のファイルを置き換えられません. ほかのプログラムが開いていないか確かめてください"),
        ROW(ERROR_UNABLE_TO_MOVE_REPLACEMENT, "新しいファイルを元の名前にできません"),
        ROW(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, "新しいファイルを元の名前にできません"),
        ROW(ERROR_USER_MAPPED_FILE, "ほかのプログラムがファイルをメモリに割り当てています"),
        ROW(ERROR_PRIVILEGE_NOT_HELD, "必要な特権がありません"),
        ROW(ERROR_NOT_ENOUGH_QUOTA, "ディスクの割り当て量を超えました"),
        ROW(ERROR_CANT_RESOLVE_FILENAME, "シンボリックリンクが循環しています"),
        ROW(ERROR_FILE_OFFLINE, "ファイルがオフラインです")),
    [](const ::testing::TestParamInfo<CodeCase>& row) { return std::string(row.param.name); });

#undef ROW

}  // namespace
}  // namespace rimtext
