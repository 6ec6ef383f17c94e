#pragma once
// What the settings file's tests share, on every system.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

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
