#pragma once
// UTF-8 and UTF-16, the two forms texts take in this program: UTF-8 in
// files, messages and on the command line, UTF-16 in the window's boxes and
// the host's automation. One decoder of each serves every caller.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rimtext {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character of UTF-16 text.
struct Utf16Character {
    char32_t code = 0;
    std::size_t units = 1;  // code units it takes: 2 for a surrogate pair
    bool lone = false;      // a surrogate without its partner (code is U+FFFD)
};

// The character at `at` (< text.size()).
Utf16Character DecodeUtf16(std::u16string_view text, std::size_t at);

// The character at `at` (< text.size()) and its length in bytes, or nullopt
// when no valid sequence starts there (overlong forms, surrogates and code
// points past U+10FFFF included).
struct Utf8Character {
    char32_t code = 0;
    std::size_t bytes = 1;
};
std::optional<Utf8Character> DecodeUtf8(std::string_view text, std::size_t at);

bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Conversions; invalid sequences and lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::u32string Utf16ToUtf32(std::u16string_view text);

// A code point as messages name it: "U+888B".
std::string CodePointName(char32_t codePoint);

// Text for a message: as it is, but control characters as "<U+000D>", so
// that a name holding them stays on one line and shows what it holds.
std::string TextForMessage(std::u16string_view text);

}  // namespace rimtext
