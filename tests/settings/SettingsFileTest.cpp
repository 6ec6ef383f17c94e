// The settings file as every system keeps it: the same keys, values and
// rules whoever reads the file (the program itself, or Windows' profile
// calls). What each system writes in its own way is tested beside it
// (SimpleIniSettingsFileTest.cpp, ProfileSettingsFileTest.cpp).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "base/UserError.h"
#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"
#include "tests/settings/SettingsFiles.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using test::ExpectDefaults;
using test::NewFileBytes;
using test::PathText;
using test::ReadFileBytes;
using test::ReadFrom;
using test::SettingsValueTest;
using test::TempDir;
using test::ValueCase;
using test::WriteFileBytes;
using test::WriteTo;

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

TEST(SettingsFileTest, MissingFileGivesTheDefaults) {
    TempDir dir;
    ExpectDefaults(ReadFrom(dir / "rimtext.ini"));
}

// Reading makes no file and changes none, whatever its form.
TEST(SettingsFileTest, ReadingChangesNothing) {
    TempDir dir;
    ExpectDefaults(ReadFrom(dir / "rimtext.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "rimtext.ini"));
    for (const std::string& bytes :
         {std::string("[Rimkit]\nTextB=7\n"), std::string("\xEF\xBB\xBF[Rimkit]\nTextB=7\nText=袋\n"),
          std::string("[Rimkit]\r\nTextB=7\r\nText=\x91\xdc\r\n"), NewFileBytes("[Rimkit]\nTextB=7\nText=袋\n")}) {
        WriteFileBytes(dir / "rimtext.ini", bytes);
        EXPECT_EQ(ReadFrom(dir / "rimtext.ini").TextB, 7);
        EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini"), bytes);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
}

// A file as the Windows build writes it, carried to another system or
// read on Windows: its values read the same, and a save keeps its other
// sections and comments (whatever form it is saved in).
TEST(SettingsFileTest, AFileAsTheWindowsBuildWritesItKeepsItsValuesAndLines) {
    TempDir dir;
    const std::filesystem::path path = dir / "rimtext.ini";
    WriteFileBytes(path, test::Utf16FileBytes("; 手で書いた注釈\n"
                                              "[Other]\n"
                                              "Key=値 ＡＢ\n"
                                              "[Rimkit]\n"
                                              "TextH=50\n"
                                              "DxfOut=1\n"
                                              "Text=袋文字 😀\n"
                                              "Font=ＭＳ Ｐゴシック\n"));
    SettingsFile file(path);
    file.Load();
    RimkitSettings s = ReadRimkitSettings(file);
    EXPECT_EQ(s.TextH, "50");
    EXPECT_TRUE(s.DxfOut);
    EXPECT_EQ(s.Text, "袋文字 😀");
    EXPECT_EQ(s.Font, "ＭＳ Ｐゴシック");
    EXPECT_EQ(file.ReadString("Other", "Key", ""), "値 ＡＢ");
    s.TextH = "60";
    WriteRimkitSettings(file, s);
    file.Save();

    const RimkitSettings read = ReadFrom(path);
    EXPECT_EQ(read.TextH, "60");
    EXPECT_EQ(read.Text, "袋文字 😀");
    EXPECT_EQ(read.Font, "ＭＳ Ｐゴシック");
    SettingsFile again(path);
    again.Load();
    EXPECT_EQ(again.ReadString("Other", "Key", ""), "値 ＡＢ");
    const std::string text = test::TextOfFile(ReadFileBytes(path));
    EXPECT_NE(text.find("; 手で書いた注釈"), std::string::npos) << text;
    EXPECT_NE(text.find("[Other]"), std::string::npos) << text;
}

TEST(SettingsFileTest, FirstSaveWritesTheElevenKeysInOrder) {
    TempDir dir;
    WriteTo(dir / "rimtext.ini", RimkitSettings{});
    EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini"),
              NewFileBytes("[Rimkit]\nTextH=200.0\nTextW=1.0\nTextO=0.0\nTextB=5\nHatchP=2.0\nHatchR=0.0\n"
                           "NoOutLine=0\nHaatch=0\nDxfOut=0\nText=AutoCAD\nFont=ＭＳ Ｐ明朝\n"));
    ExpectDefaults(ReadFrom(dir / "rimtext.ini"));
}

// The host CAD's class: BricsCAD's where the file names none, another
// host's once written, in a section of its own after the window's keys.
TEST(SettingsFileTest, HostProgIdHasASectionOfItsOwn) {
    TempDir dir;
    const std::filesystem::path path = dir / "rimtext.ini";
    {
        SettingsFile file(path);
        file.Load();
        EXPECT_EQ(ReadHostProgId(file, "BricscadApp.AcadApplication"), "BricscadApp.AcadApplication");
    }
    WriteFileBytes(path, "[Rimkit]\nTextH=12.5\n[Host]\nProgID=\n");
    {
        SettingsFile file(path);
        file.Load();
        EXPECT_EQ(ReadHostProgId(file, "BricscadApp.AcadApplication"), "BricscadApp.AcadApplication");
        WriteRimkitSettings(file, RimkitSettings{});
        WriteHostProgId(file, "AutoCAD.Application");
        file.Save();
    }
    SettingsFile file(path);
    file.Load();
    EXPECT_EQ(ReadHostProgId(file, "BricscadApp.AcadApplication"), "AutoCAD.Application");
    ExpectDefaults(ReadRimkitSettings(file));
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
    WriteTo(dir / "rimtext.ini", written);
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

// Face names and texts in every script a user may choose, beyond the BMP
// too: none of them is replaced by a near letter or "?".
struct TextCase {
    const char* name;
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SettingsTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SettingsTextTest, ComesBackUnchanged) {
    TempDir dir;
    RimkitSettings written;
    written.Font = GetParam().text;
    written.Text = std::string(GetParam().text) + " 袋";
    WriteTo(dir / "rimtext.ini", written);
    const RimkitSettings read = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(read.Font, written.Font);
    EXPECT_EQ(read.Text, written.Text);
}

INSTANTIATE_TEST_SUITE_P(Texts, SettingsTextTest,
                         ::testing::Values(TextCase{"MsMincho", "ＭＳ Ｐ明朝"}, TextCase{"MsGothic", "ＭＳ Ｐゴシック"},
                                           TextCase{"Euro", "€uro"}, TextCase{"Omega", "Ω"}, TextCase{"Emoji", "😀"},
                                           TextCase{"BeyondTheBmp", "𠮷野家"}, TextCase{"Thai", "TH Sarabun ใหม่"},
                                           TextCase{"Korean", "맑은 고딕"}, TextCase{"Greek", "Ελληνικά"},
                                           TextCase{"German", "Müller ß"}, TextCase{"HalfWidthKana", "ﾊﾝｶｸ"}),
                         [](const auto& row) { return std::string(row.param.name); });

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

TEST(SettingsFileTest, LineBreaksInATextBecomeBlanks) {
    TempDir dir;
    SettingsFile file(dir / "rimtext.ini");
    file.WriteString("Rimkit", "Text", "one\r\ntwo\nTextB=9");
    file.Save();
    SettingsFile read(dir / "rimtext.ini");
    read.Load();
    EXPECT_EQ(read.ReadString("Rimkit", "Text", "?"), "one  two TextB=9");
    EXPECT_EQ(read.ReadInteger("Rimkit", "TextB", 5), 5);
}

TEST_P(SettingsValueTest, ReadsAsTheProfileCallsWould) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", std::string("[Rimkit]\n") + GetParam().body);
    const RimkitSettings s = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(s.TextB, GetParam().textB);
    EXPECT_EQ(s.DxfOut, GetParam().dxfOut);
    EXPECT_EQ(s.Text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsValueTest,
                         ::testing::Values(ValueCase{"HexadecimalNumber", "TextB=0x0A\n", 10, false, "AutoCAD"},
                                           ValueCase{"NotANumber", "TextB=abc\n", 5, false, "AutoCAD"},
                                           ValueCase{"EmptyNumber", "TextB=\n", 5, false, "AutoCAD"},
                                           ValueCase{"SwitchTwo", "DxfOut=2\n", 5, true, "AutoCAD"},
                                           ValueCase{"SwitchYes", "DxfOut=yes\n", 5, false, "AutoCAD"},
                                           ValueCase{"SwitchMinusOne", "DxfOut=-1\n", 5, true, "AutoCAD"},
                                           // present but empty: not the default
                                           ValueCase{"EmptyText", "Text=\n", 5, false, ""},
                                           ValueCase{"BlanksCaseAndCrLf", "  text =  ABC  \r\ntextb = 7\r\n", 7, false,
                                                     "ABC"},
                                           ValueCase{"QuotedText", "Text=\" ABC \"\n", 5, false, " ABC "},
                                           ValueCase{"EqualsInText", "Text = a=b \n", 5, false, "a=b"},
                                           ValueCase{"Utf8Text", "Text=袋文字 😀\nTextB=3\n", 3, false, "袋文字 😀"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A line that opens a section without closing it takes none of the keys
// after it, and a file saved twice is the file saved once.
TEST(SettingsFileTest, UnclosedSectionLineTakesNoKeys) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", "\xEF\xBB\xBF[Rimkit]\nTextH=50\n  [Other\nTextB=7\n[\nText=abc\n");
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    EXPECT_EQ(file.ReadString("Rimkit", "TextH", ""), "50");
    EXPECT_EQ(file.ReadInteger("Rimkit", "TextB", 0), 7);
    EXPECT_EQ(file.ReadString("Rimkit", "Text", ""), "abc");
    file.WriteString("Rimkit", "TextH", "60");
    file.Save();
    const std::string saved = ReadFileBytes(dir / "rimtext.ini");
    SettingsFile again(dir / "rimtext.ini");
    again.Load();
    EXPECT_EQ(again.ReadString("Rimkit", "TextH", ""), "60");
    EXPECT_EQ(again.ReadInteger("Rimkit", "TextB", 0), 7);
    EXPECT_EQ(again.ReadString("Rimkit", "Text", ""), "abc");
    again.WriteString("Rimkit", "TextH", "60");
    again.Save();
    EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini"), saved);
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

TEST(SettingsFileTest, LongTextsWrittenReadBackCut) {
    TempDir dir;
    RimkitSettings written;
    written.Text = std::string(2040, 'x') + std::string(3, 'a') + "袋" + std::string(100, 'z');
    written.Font = std::string(2046, 'f') + "😀";
    WriteTo(dir / "rimtext.ini", written);
    const RimkitSettings read = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(read.Text, std::string(2040, 'x') + "aaa袋zzz");
    EXPECT_EQ(read.Font, std::string(2046, 'f'));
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

TEST(SettingsFileTest, UnwritableFolderIsReportedWithThePath) {
    TempDir dir;
    // A regular file where the folder should be: not writable, even as root.
    WriteFileBytes(dir / "not-a-folder", "x");
    for (const char* name : {"rimtext.ini", "設定.ini"}) {
        const std::filesystem::path path =
            dir / "not-a-folder" / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
        SettingsFile file(path);
        file.Load();
        WriteRimkitSettings(file, RimkitSettings{});
        try {
            file.Save();
            FAIL() << "saved into a file";
        } catch (const UserError& error) {
            EXPECT_EQ(std::string(error.what()).rfind(PathText(path) + " に書き込めません (", 0), 0u) << error.what();
        }
    }
    EXPECT_EQ(ReadFileBytes(dir / "not-a-folder"), "x");
}

TEST(SettingsFileTest, FailedSaveLeavesTheOldFile) {
    TempDir dir;
    // The target is a folder: nothing can replace it, and nothing is left
    // beside it.
    std::filesystem::create_directory(dir / "rimtext.ini");
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    WriteRimkitSettings(file, RimkitSettings{});
    EXPECT_THROW(file.Save(), UserError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "rimtext.ini"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "a temporary file was left behind";
}

TEST(SettingsFileTest, JapaneseFolderAndFileName) {
    TempDir dir;
    const std::filesystem::path folder = dir.Path() / std::filesystem::path(u8"袋文字の設定");
    std::filesystem::create_directory(folder);
    const std::filesystem::path path = folder / std::filesystem::path(u8"袋.ini");
    RimkitSettings written;
    written.Text = "袋文字";
    written.TextB = 8;
    WriteTo(path, written);
    const RimkitSettings read = ReadFrom(path);
    EXPECT_EQ(read.Text, "袋文字");
    EXPECT_EQ(read.TextB, 8);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

}  // namespace
}  // namespace rimtext
