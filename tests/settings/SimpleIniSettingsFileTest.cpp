// The settings file as the program reads and writes it itself (UTF-8,
// SimpleIni): the bytes it writes, and what only it keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"
#include "tests/settings/SettingsFiles.h"
#include "tests/support/TestSupport.h"

namespace rimtext {

namespace test {

std::string NewFileBytes(std::string_view lines) { return std::string(lines); }

}  // namespace test

namespace {

using test::PathText;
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

// `text` (UTF-8) in UTF-16BE after its mark, as some editors save it.
std::string BigEndianFileBytes(std::string_view text) {
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : Utf8ToUtf16(text)) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

// A file in UTF-16 with its mark (the Windows build's, or big-endian) is
// read as its UTF-8 text and saved back as UTF-8: every line it had is
// there, in the order it had them, without the mark.
TEST(SettingsFileTest, AUtf16FileIsSavedBackAsUtf8WithAllItsLines) {
    const std::string lines =
        "; 手で書いた注釈\n"
        "[Other]\n"
        "Key=値 ＡＢ\n"
        "[Rimkit]\n"
        "TextH=50\n"
        "Text=袋文字 😀\n";
    for (const std::string& bytes : {test::Utf16FileBytes(lines), BigEndianFileBytes(lines)}) {
        TempDir dir;
        WriteFileBytes(dir / "rimtext.ini", bytes);
        SettingsFile file(dir / "rimtext.ini");
        file.Load();
        RimkitSettings s = ReadRimkitSettings(file);
        EXPECT_EQ(s.Text, "袋文字 😀");
        s.TextH = "60";
        WriteRimkitSettings(file, s);
        file.Save();
        EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini"),
                  "; 手で書いた注釈\n"
                  "\n"
                  "\n"
                  "[Other]\n"
                  "Key=値 ＡＢ\n"
                  "\n"
                  "\n"
                  "[Rimkit]\n"
                  "TextH=60\n"
                  "Text=袋文字 😀\n"
                  "TextW=1.0\nTextO=0.0\nTextB=5\nHatchP=2.0\nHatchR=0.0\n"
                  "NoOutLine=0\nHaatch=0\nDxfOut=0\nFont=ＭＳ Ｐ明朝\n");
    }
}

// A file that begins with the bytes of a UTF-16 mark but is no UTF-16
// and holds no NUL is read as bytes, as any other file: every line of it
// is kept.
TEST(SettingsFileTest, AUtf16MarkBeforeBytesOfNoUtf16IsReadAsBytes) {
    TempDir dir;
    const std::string bytes = "\xFF\xFE=x\n[Rimkit]\n; \xFF kept\nTextB=7\n";
    WriteFileBytes(dir / "rimtext.ini", bytes);
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    EXPECT_EQ(file.ReadInteger("Rimkit", "TextB", 5), 7);
    file.WriteString("Rimkit", "TextH", "60");
    file.Save();
    const std::string saved = ReadFileBytes(dir / "rimtext.ini");
    for (const char* line : {"\xFF\xFE=x\n", "TextB=7\n", "; \xFF kept\n", "TextH=60\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
}

// Bytes that would pass for UTF-16 after such a mark, but hold no NUL, as
// text in UTF-16 always does (its ASCII has a zero byte): a file of bytes,
// as the program's own save can leave one whose first line began so.
TEST(SettingsFileTest, AUtf16MarkBeforeTextWithoutANulIsReadAsBytes) {
    TempDir dir;
    const std::string bytes = "\xFE\xFF=x\n[Rimkit]\nTextB=7\n";
    ASSERT_EQ(bytes.size() % 2, 0u);
    WriteFileBytes(dir / "rimtext.ini", bytes);
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    EXPECT_EQ(file.ReadInteger("Rimkit", "TextB", 5), 7);
}

// A file that is there but could not be read: a save would put the
// program's keys in place of lines it never saw, so it is refused in the
// words of a file that cannot be written, and the file stays as it was.
struct UnreadFileCase {
    const char* name;
    std::string bytes;
    const char* reason;
};
void PrintTo(const UnreadFileCase& c, std::ostream* os) { *os << c.name; }

class SettingsUnreadFile : public ::testing::TestWithParam<UnreadFileCase> {};

TEST_P(SettingsUnreadFile, IsNotReplacedByASave) {
    TempDir dir;
    const std::filesystem::path path = dir / "設定.ini";
    WriteFileBytes(path, GetParam().bytes);
    SettingsFile file(path);
    file.Load();
    EXPECT_EQ(ReadRimkitSettings(file).TextB, 5);
    WriteRimkitSettings(file, RimkitSettings{});
    try {
        file.Save();
        ADD_FAILURE() << "replaced a file it could not read";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()), PathText(path) + " に書き込めません (" + GetParam().reason + ")");
    }
    EXPECT_TRUE(ReadFileBytes(path) == GetParam().bytes);
    EXPECT_EQ(test::FolderListing(dir.Path()), std::vector<std::string>{"設定.ini file"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsUnreadFile,
    ::testing::Values(UnreadFileCase{"Oversized", "[Rimkit]\nTextB=7\n" + std::string(17 * 1024 * 1024, ';'),
                                     "ファイルが大きすぎます"},
                      UnreadFileCase{"Utf16WithAnOddByte", test::Utf16FileBytes("[Rimkit]\nTextB=7\n") + "x",
                                     "UTF-16 として読めないファイルです"},
                      UnreadFileCase{
                          "Utf16WithALoneSurrogate",
                          test::Utf16FileBytes("[Rimkit]\nTextB=7\n") + std::string("T\0=\0\x00\xD8\r\0\n\0", 10),
                          "UTF-16 として読めないファイルです"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
