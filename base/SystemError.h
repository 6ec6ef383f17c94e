#pragma once
// The system's reasons for a failed call, in the program's language: the C
// library's own texts are English whatever the user reads.

#include <string>

namespace rimtext {

// "ファイルまたはフォルダがありません" for ENOENT, and so on; an error number
// without a text of its own is given as its number.
std::string SystemErrorText(int error);

// The same for the error codes of the Windows calls (GetLastError), which
// are numbered apart from errno: "ほかのプログラムがファイルを使用しています"
// for ERROR_SHARING_VIOLATION (32), and so on. The codes are written here as
// numbers, so that the text is there on every system (and its test with
// it); the Windows build checks them against the system's header.
std::string WindowsErrorText(unsigned long error);

}  // namespace rimtext
