#pragma once
// What the settings file's tests share, on every system.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "base/Utf.h"
#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"

namespace rimtext::test {

inline RimkitSettings ReadFrom(const std::filesystem::path& path) {
    SettingsFile file(path);
    file.Load();
    return ReadRimkitSettings(file);
}

inline void WriteTo(const std::filesystem::path& path, const RimkitSettings& settings) {
    SettingsFile file(path);
    file.Load();
    WriteRimkitSettings(file, settings);
    file.Save();
}

inline void ExpectDefaults(const RimkitSettings& s) {
    EXPECT_EQ(s.TextH, "200.0");
    EXPECT_EQ(s.TextW, "1.0");
    EXPECT_EQ(s.TextO, "0.0");
    EXPECT_EQ(s.TextB, 5);
    EXPECT_EQ(s.HatchP, "2.0");
    EXPECT_EQ(s.HatchR, "0.0");
    EXPECT_FALSE(s.NoOutLine);
    EXPECT_FALSE(s.Haatch);
    EXPECT_FALSE(s.DxfOut);
    EXPECT_EQ(s.Text, "AutoCAD");
    EXPECT_EQ(s.Font, "ＭＳ Ｐ明朝");
}

// The path as messages name it (UTF-8).
inline std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// `lines` (UTF-8, each ending in "\n") as the Windows build writes a file:
// UTF-16LE after its byte order mark, each line ending in "\r\n".
inline std::string Utf16FileBytes(std::string_view lines) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : Utf8ToUtf16(lines)) {
        if (unit == u'\n') bytes += std::string("\r\0", 2);
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A settings file's text in UTF-8, whichever form it was saved in (UTF-16LE
// after its mark, else UTF-8, with or without its mark).
inline std::string TextOfFile(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        std::u16string text;
        for (std::size_t at = 2; at + 1 < bytes.size(); at += 2)
            text += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                          (static_cast<unsigned char>(bytes[at + 1]) << 8));
        return Utf16ToUtf8(text);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return std::string(bytes);
}

// The bytes of a file that this system's settings file made new, holding
// `lines` (each ending in "\n"): defined by each system's own tests.
std::string NewFileBytes(std::string_view lines);

// A file of one Rimkit section whose lines the profile calls would read
// alike on every system, and what the window's keys read from it.
struct ValueCase {
    const char* name;
    const char* body;  // lines of the Rimkit section
    std::int32_t textB;
    bool dxfOut;
    std::string text;
};
inline void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class SettingsValueTest : public ::testing::TestWithParam<ValueCase> {};

}  // namespace rimtext::test
