#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"
#include "base/UserError.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << "'" << c.text << "' -> ";
    if (c.value) {
        *os << *c.value;
    } else {
        *os << "none";
    }
}

class SettingsIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(SettingsIntegerTest, FollowsTheIntegerRule) {
    EXPECT_EQ(ParseSettingsInteger(GetParam().text), GetParam().value) << "'" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsIntegerTest,
    ::testing::Values(IntegerCase{"5", 5}, IntegerCase{"10", 10}, IntegerCase{"-3", -3}, IntegerCase{"+7", 7},
                      IntegerCase{"0x0A", 10}, IntegerCase{"0X1f", 31}, IntegerCase{"0x0", 0},
                      IntegerCase{"0xFFFFFFFF", -1},
                      IntegerCase{"0x", std::nullopt},  // two characters: decimal, and not a number
                      IntegerCase{"0x1FFFFFFFF", std::nullopt}, IntegerCase{"0xG", std::nullopt},
                      IntegerCase{"0x-1", std::nullopt}, IntegerCase{"abc", std::nullopt},
                      IntegerCase{"yes", std::nullopt}, IntegerCase{"", std::nullopt}, IntegerCase{"-", std::nullopt},
                      IntegerCase{"12a", std::nullopt}, IntegerCase{"1.5", std::nullopt},
                      IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", -2147483647 - 1},
                      IntegerCase{"2147483648", std::nullopt}, IntegerCase{"99999999999999999999", std::nullopt}),
    [](const auto& row) { return "Text" + test::TestNameOf(std::string_view(row.param.text)); });

RimkitSettings ReadFrom(const std::filesystem::path& path) {
    SettingsFile file(path);
    file.Load();
    return ReadRimkitSettings(file);
}

void ExpectDefaults(const RimkitSettings& s) {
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

TEST(SettingsFileTest, MissingFileGivesTheDefaults) {
    TempDir dir;
    ExpectDefaults(ReadFrom(dir / "rimtext.ini"));
}

TEST(SettingsFileTest, FirstSaveWritesTheElevenKeysInOrder) {
    TempDir dir;
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    WriteRimkitSettings(file, RimkitSettings{});
    file.Save();
    EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini"),
              "[Rimkit]\nTextH=200.0\nTextW=1.0\nTextO=0.0\nTextB=5\nHatchP=2.0\nHatchR=0.0\n"
              "NoOutLine=0\nHaatch=0\nDxfOut=0\nText=AutoCAD\nFont=ＭＳ Ｐ明朝\n");
}

TEST(SettingsFileTest, UserTextsReadBackUnchanged) {
    TempDir dir;
    RimkitSettings written;
    written.TextH = "abc";
    written.TextW = "-1.5";
    written.TextB = 9;
    written.HatchR = "";
    written.NoOutLine = true;
    written.Haatch = true;
    written.DxfOut = true;
    written.Text = "  袋文字 \"Ａ\" ; [x] = 1 😀 ";
    written.Font = "ＭＳ Ｐゴシック";
    {
        SettingsFile file(dir / "rimtext.ini");
        file.Load();
        WriteRimkitSettings(file, written);
        file.Save();
    }
    const RimkitSettings read = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(read.TextH, written.TextH);
    EXPECT_EQ(read.TextW, written.TextW);
    EXPECT_EQ(read.TextB, 9);
    EXPECT_EQ(read.HatchR, "");
    EXPECT_TRUE(read.NoOutLine);
    EXPECT_TRUE(read.Haatch);
    EXPECT_TRUE(read.DxfOut);
    EXPECT_EQ(read.Text, written.Text);
    EXPECT_EQ(read.Font, written.Font);
}

TEST(SettingsFileTest, QuotedTextsSurviveARoundTrip) {
    TempDir dir;
    SettingsFile file(dir / "rimtext.ini");
    for (const char* text : {"\"quoted\"", "'single'", "\"", " x", "x\t"}) {
        file.WriteString("Rimkit", "Text", text);
        file.Save();
        SettingsFile read(dir / "rimtext.ini");
        read.Load();
        EXPECT_EQ(read.ReadString("Rimkit", "Text", "?"), text);
    }
}

struct ValueCase {
    const char* name;
    const char* body;  // lines of the Rimkit section
    std::int32_t textB;
    bool dxfOut;
    std::string text;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class SettingsValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SettingsValueTest, ReadsAsTheProfileCallsWould) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", std::string("[Rimkit]\n") + GetParam().body);
    const RimkitSettings s = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(s.TextB, GetParam().textB);
    EXPECT_EQ(s.DxfOut, GetParam().dxfOut);
    EXPECT_EQ(s.Text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsValueTest,
    ::testing::Values(ValueCase{"HexadecimalNumber", "TextB=0x0A\n", 10, false, "AutoCAD"},
                      ValueCase{"NotANumber", "TextB=abc\n", 5, false, "AutoCAD"},
                      ValueCase{"EmptyNumber", "TextB=\n", 5, false, "AutoCAD"},
                      ValueCase{"SwitchTwo", "DxfOut=2\n", 5, true, "AutoCAD"},
                      ValueCase{"SwitchYes", "DxfOut=yes\n", 5, false, "AutoCAD"},
                      ValueCase{"SwitchMinusOne", "DxfOut=-1\n", 5, true, "AutoCAD"},
                      // present but empty: not the default
                      ValueCase{"EmptyText", "Text=\n", 5, false, ""},
                      ValueCase{"BlanksCaseAndCrLf", "  text =  ABC  \r\ntextb = 7\r\n", 7, false, "ABC"},
                      ValueCase{"QuotedText", "Text=\" ABC \"\n", 5, false, " ABC "},
                      ValueCase{"TextNotUtf8", "Text=\xff\xfe bad\nTextB=3\n", 3, false, "AutoCAD"}),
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

TEST(SettingsFileTest, LongTextsAreCutTo2047Units) {
    TempDir dir;
    // 2046 units, then a surrogate pair that would straddle the limit.
    const std::string text = std::string(2046, 'x') + "😀" + std::string(3'000'000, 'y');
    WriteFileBytes(dir / "rimtext.ini", "[Rimkit]\nText=" + text + "\nTextB=7\n");
    const RimkitSettings s = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(s.Text, std::string(2046, 'x'));
    EXPECT_EQ(s.TextB, 7);

    WriteFileBytes(dir / "rimtext.ini", "[Rimkit]\nFont=" + std::string(2047, 'f') + "g\n");
    EXPECT_EQ(ReadFrom(dir / "rimtext.ini").Font, std::string(2047, 'f'));
}

TEST(SettingsFileTest, BinaryFilesGiveDefaultsWithoutCrashing) {
    TempDir dir;
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(4096, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        if (round % 2 == 0) bytes = "[Rimkit]\nTextB=" + bytes;
        WriteFileBytes(dir / "rimtext.ini", bytes);
        SettingsFile file(dir / "rimtext.ini");
        file.Load();
        const RimkitSettings s = ReadRimkitSettings(file);
        EXPECT_EQ(s.TextB, 5);
        WriteRimkitSettings(file, s);
        file.Save();
        ExpectDefaults(ReadFrom(dir / "rimtext.ini"));
    }
}

TEST(SettingsFileTest, OversizedFileIsNotRead) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", "[Rimkit]\nTextB=7\n" + std::string(17 * 1024 * 1024, ';'));
    EXPECT_EQ(ReadFrom(dir / "rimtext.ini").TextB, 5);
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

TEST(SettingsFileTest, UnwritableFolderIsReportedWithThePath) {
    TempDir dir;
    // A regular file where the folder should be: not writable, even as root.
    WriteFileBytes(dir / "not-a-folder", "x");
    const std::filesystem::path path = dir / "not-a-folder" / "rimtext.ini";
    SettingsFile file(path);
    file.Load();
    WriteRimkitSettings(file, RimkitSettings{});
    try {
        file.Save();
        FAIL() << "saved into a file";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(path.string() + " に書き込めません", 0), 0u) << error.what();
    }
}

TEST(SettingsFileTest, FailedSaveLeavesTheOldFile) {
    TempDir dir;
    // The target is a folder: the rename over it fails after the content
    // was written in full to the temporary file.
    std::filesystem::create_directory(dir / "rimtext.ini");
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    WriteRimkitSettings(file, RimkitSettings{});
    EXPECT_THROW(file.Save(), UserError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "rimtext.ini"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "a temporary file was left behind";
}

}  // namespace
}  // namespace rimtext
