#pragma once
// The DXF file's code page: layer names go into the file in CP932
// (Shift_JIS), as a Japanese Windows writes them.

#include <optional>
#include <string>
#include <string_view>

namespace rimtext {

// CP932 (Shift_JIS) bytes, or nullopt when the code page cannot hold a
// character of the text (a lone surrogate included); the first such
// character is left in `unencodable`.
std::optional<std::string> ToShiftJis(std::u16string_view text, char32_t* unencodable = nullptr);

}  // namespace rimtext
