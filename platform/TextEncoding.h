#pragma once
// Conversions between UTF-8, UTF-16 and the DXF file's code page.

#include <optional>
#include <string>
#include <string_view>

namespace rimtext {

// CP932 (Shift_JIS) bytes, or nullopt when the code page cannot hold a
// character of the text (a lone surrogate included); the first such
// character is left in `unencodable`.
std::optional<std::string> ToShiftJis(std::u16string_view text, char32_t* unencodable = nullptr);

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Code points; a lone surrogate becomes U+FFFD.
std::u32string Utf16ToUtf32(std::u16string_view text);

}  // namespace rimtext
