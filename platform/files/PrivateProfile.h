#pragma once
// INI files as Windows reads and writes them itself, key by key (the
// private-profile calls), for the settings file there. The calls keep a
// file in UTF-16LE when it begins with that byte order mark, else in the
// system's ANSI code page; they never make a file Unicode of their own
// accord (the caller writes the mark, through WriteFileAtomically). Texts
// are UTF-16, as the calls take them. Only the Windows twin has these
// calls; elsewhere settings/ reads the file itself.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rimtext {

// The buffer a value is read into: at most one less reaches the caller.
inline constexpr std::size_t kProfileBufferUnits = 2048;

// The value of `key` in `section` as the calls read it (blanks around it
// and one pair of enclosing quotes removed; cut to kProfileBufferUnits - 1
// code units, even inside a surrogate pair), or nullopt when the file, the
// section or the key is missing. A key present with an empty value is "".
std::optional<std::u16string> ReadProfileValue(const std::filesystem::path& file, std::u16string_view section,
                                               std::u16string_view key);

// Sets `key` in `section`, making the file, the section or the key where
// missing; every other line of the file stays. Returns nullopt when done,
// else the system's reason for the refusal, in the program's language.
std::optional<std::string> WriteProfileValue(const std::filesystem::path& file, std::u16string_view section,
                                             std::u16string_view key, std::u16string_view value);

// The calls keep what they last read of a file; after this they read the
// file as it is now.
void ForgetCachedProfile(const std::filesystem::path& file);

// The text that the calls read from a file of these bytes without a byte
// order mark (in the ANSI code page, as the system decodes it).
std::u16string ProfileAnsiText(std::string_view bytes);

// The bytes of `text` in such a file, or nullopt when it would not come
// back unchanged: the calls would put the code page's nearest characters
// or "?" in its place.
std::optional<std::string> ProfileAnsiBytes(std::u16string_view text);

}  // namespace rimtext
