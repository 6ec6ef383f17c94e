#pragma once
// The system's reasons for a failed call, in the program's language: the C
// library's own texts are English whatever the user reads.

#include <string>

namespace rimtext {

// "ファイルまたはフォルダがありません" for ENOENT, and so on; an error number
// without a text of its own is given as its number.
std::string SystemErrorText(int error);

}  // namespace rimtext
