// The settings file as the program reads and writes it itself (UTF-8,
// SimpleIni): the bytes it writes, and what only it keeps.
#include <gtest/gtest.h>

#include <string>

#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"
#include "tests/settings/SettingsFiles.h"
#include "tests/support/TestSupport.h"

namespace rimtext {

namespace test {

std::string NewFileBytes(std::string_view lines) { return std::string(lines); }

}  // namespace test

namespace {

using test::ReadFileBytes;
using test::ReadFrom;
using test::SettingsValueTest;
using test::TempDir;
using test::ValueCase;
using test::WriteFileBytes;

INSTANTIATE_TEST_SUITE_P(Utf8Files, SettingsValueTest,
                         ::testing::Values(ValueCase{"TextNotUtf8", "Text=\xff\xfe bad\nTextB=3\n", 3, false,
                                                     "AutoCAD"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SettingsFileTest, OtherSectionsKeysAndCommentsAreKept) {
    TempDir dir;
    const std::string before =
        "; written by hand\n"
        "\n"
        "[Other]\n"
        "Key=\xff raw bytes\n"
        "\n"
        "; the window's settings\n"
        "[Rimkit]\n"
        "Font=IPAGothic\n"
        "Extra=kept\n"
        "TextH=50\n";
    WriteFileBytes(dir / "rimtext.ini", before);
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    RimkitSettings s = ReadRimkitSettings(file);
    EXPECT_EQ(s.Font, "IPAGothic");
    EXPECT_EQ(s.TextH, "50");
    s.TextH = "60";
    WriteRimkitSettings(file, s);
    file.Save();
    EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini"),
              "; written by hand\n"
              "\n"
              "\n"
              "[Other]\n"
              "Key=\xff raw bytes\n"
              "\n"
              "\n"
              "; the window's settings\n"
              "[Rimkit]\n"
              "Font=IPAGothic\n"
              "Extra=kept\n"
              "TextH=60\n"
              "TextW=1.0\nTextO=0.0\nTextB=5\nHatchP=2.0\nHatchR=0.0\n"
              "NoOutLine=0\nHaatch=0\nDxfOut=0\nText=AutoCAD\n");
}

// A line that opens a section without closing it stays in the file and
// takes none of the keys after it: the file saved twice is the file saved
// once, and those keys stay in the section before it.
TEST(SettingsFileTest, UnclosedSectionLineIsKeptAndGrowsNothing) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", "\xEF\xBB\xBF[Rimkit]\nTextH=50\n  [Other\nTextB=7\n[\nText=abc\n");
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    EXPECT_EQ(file.ReadString("Rimkit", "TextH", ""), "50");
    EXPECT_EQ(file.ReadInteger("Rimkit", "TextB", 0), 7);
    EXPECT_EQ(file.ReadString("Rimkit", "Text", ""), "abc");
    file.Save();
    const std::string saved = ReadFileBytes(dir / "rimtext.ini");
    EXPECT_NE(saved.find("  [Other\n"), std::string::npos) << saved;
    SettingsFile again(dir / "rimtext.ini");
    again.Load();
    EXPECT_EQ(again.ReadInteger("Rimkit", "TextB", 0), 7);
    again.Save();
    EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini"), saved);
}

TEST(SettingsFileTest, ByteOrderMarkIsKept) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", "\xEF\xBB\xBF[Rimkit]\nText=ＡＢ\n");
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    EXPECT_EQ(file.ReadString("Rimkit", "Text", ""), "ＡＢ");
    file.Save();
    EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini").rfind("\xEF\xBB\xBF[Rimkit]", 0), 0u);
}

TEST(SettingsFileTest, LinkedFileStaysALink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "dotfiles");
    WriteFileBytes(dir / "dotfiles" / "rimtext.ini", "[Rimkit]\nTextB=7\n");
    std::filesystem::create_symlink("dotfiles/rimtext.ini", dir / "rimtext.ini");
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    RimkitSettings s = ReadRimkitSettings(file);
    EXPECT_EQ(s.TextB, 7);
    s.TextB = 8;
    WriteRimkitSettings(file, s);
    file.Save();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "rimtext.ini"));
    EXPECT_NE(ReadFileBytes(dir / "dotfiles" / "rimtext.ini").find("TextB=8\n"), std::string::npos);
}

}  // namespace
}  // namespace rimtext
