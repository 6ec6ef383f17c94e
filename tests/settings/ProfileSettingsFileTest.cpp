// The settings file through Windows' profile calls: the forms the file
// takes (UTF-16LE for a new file, the ANSI code page for an older one while
// it can hold what is written, a UTF-8 copy from another system read as
// UTF-8), and refusals. Built in the Windows build only; runs once in the
// prefix's code page and once in 932 (ctest's "cp932." tests).
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/UserError.h"
#include "base/Utf.h"
#include "platform/files/PrivateProfile.h"
#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"
#include "tests/settings/SettingsFiles.h"
#include "tests/support/TestSupport.h"

namespace rimtext {

namespace test {

// Builds a UTF-16LE file from UTF-8 lines: the mark, then each unit with its low byte first, and
// CR LF for each LF. "A\n" becomes FF FE 41 00 0D 00 0A 00. A letter past U+FFFF comes as two
// units and needs no special care.
std::string NewFileBytes(std::string_view lines) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : Utf8ToUtf16(lines)) {
        // The length is given because the literal holds a zero byte. Without it the string would
        // end after "\r", and the units that follow would be shifted by one byte.
        if (unit == u'\n') bytes += std::string("\r\0", 2);
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace test

namespace {

using test::PathText;
using test::ReadFileBytes;
using test::ReadFrom;
using test::TempDir;
using test::WriteFileBytes;

constexpr std::string_view kUtf16Mark = "\xFF\xFE";

// Searching backwards from position 0 can match at the start alone, so this is a prefix test that
// does not scan the file.
bool IsUnicodeFile(const std::string& bytes) { return bytes.rfind(kUtf16Mark, 0) == 0; }

// A UTF-16LE file's text, as UTF-8.
std::string TextOfUnicodeFile(const std::string& bytes) {
    std::u16string text;
    // Starts behind the mark without checking that it is there, so callers test IsUnicodeFile
    // first where the form is in doubt. An odd last byte is left out. The casts to unsigned char
    // keep a byte such as 0x88 from being sign-extended over the other half of the unit.
    for (std::size_t at = kUtf16Mark.size(); at + 1 < bytes.size(); at += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
    return Utf16ToUtf8(text);
}

// A text with letters past ASCII that the prefix's ANSI code page holds,
// and its bytes there.
struct AnsiSample {
    std::string text;
    std::string bytes;
};
std::optional<AnsiSample> SampleOfTheAnsiCodePage() {
    // The first text that ProfileAnsiBytes can turn into bytes wins, so the order matters where a
    // code page holds several of them: 932 also has Cyrillic and Greek letters, but gets the
    // Japanese sample.
    for (const char* text : {"ＭＳ Ｐ明朝 袋", "Café ÷ ü", "Привет", "Ελληνικά", "Łódź"})
        if (std::optional<std::string> bytes = ProfileAnsiBytes(Utf8ToUtf16(text))) return AnsiSample{text, *bytes};
    return std::nullopt;
}

// The sample stands in a section and key the settings do not use as well as in Font, so the tests
// can tell whether foreign lines survive a save.
std::string OlderFile(const AnsiSample& sample) {
    return "; an older version's file\r\n[Other]\r\nKey=" + sample.bytes + "\r\n[Rimkit]\r\nFont=" + sample.bytes +
           "\r\nTextB=7\r\n";
}

TEST(ProfileSettingsFile, AnsiFileIsReadAndStaysAnsi) {
    const std::optional<AnsiSample> sample = SampleOfTheAnsiCodePage();
    if (!sample) GTEST_SKIP() << "the prefix's ANSI code page holds none of the samples";
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", OlderFile(*sample));
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    RimkitSettings s = ReadRimkitSettings(file);
    EXPECT_EQ(s.Font, sample->text);
    EXPECT_EQ(s.TextB, 7);
    // TextH is not in the older file, so saving has to add a line. The new Text is one the code
    // page holds, which gives no cause to leave ANSI.
    s.TextH = "60";
    s.Text = sample->text;
    WriteRimkitSettings(file, s);
    file.Save();

    const std::string saved = ReadFileBytes(dir / "rimtext.ini");
    EXPECT_FALSE(IsUnicodeFile(saved));
    // Compares raw bytes: the foreign Key line and the comment must come through unchanged, and
    // the new Text must be written in the same code page. The order of the lines is not checked
    // here.
    for (const std::string& line :
         {std::string("; an older version's file\r\n"), "Key=" + sample->bytes + "\r\n",
          "Font=" + sample->bytes + "\r\n", "Text=" + sample->bytes + "\r\n", std::string("TextH=60\r\n")})
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    const RimkitSettings read = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(read.Font, sample->text);
    EXPECT_EQ(read.Text, sample->text);
    EXPECT_EQ(read.TextH, "60");
}

// An emoji is in no ANSI code page: the calls would write "?" for it.
TEST(ProfileSettingsFile, AnsiFileBecomesUnicodeForATextItCannotHold) {
    const std::optional<AnsiSample> sample = SampleOfTheAnsiCodePage();
    if (!sample) GTEST_SKIP() << "the prefix's ANSI code page holds none of the samples";
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", OlderFile(*sample));
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    RimkitSettings s = ReadRimkitSettings(file);
    s.Text = "😀 袋 €";
    WriteRimkitSettings(file, s);
    file.Save();

    const std::string saved = ReadFileBytes(dir / "rimtext.ini");
    // Stops the test here, since reading ANSI bytes as UTF-16 units below would only give
    // nonsense.
    ASSERT_TRUE(IsUnicodeFile(saved));
    const std::string text = TextOfUnicodeFile(saved);
    // The old lines are expected as text, not as their former bytes: the entire file has to be
    // converted, including the section the settings do not use.
    for (const std::string& line :
         {std::string("; an older version's file\r\n"), "[Other]\r\nKey=" + sample->text + "\r\n",
          "Font=" + sample->text + "\r\n", std::string("Text=😀 袋 €\r\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
    // A second object reads the file from disk, so the values cannot come from what the first one
    // still holds.
    SettingsFile again(dir / "rimtext.ini");
    again.Load();
    EXPECT_EQ(again.ReadString("Rimkit", "Text", ""), "😀 袋 €");
    EXPECT_EQ(again.ReadString("Rimkit", "Font", ""), sample->text);
    EXPECT_EQ(again.ReadString("Other", "Key", ""), sample->text);
}

// The file an older version left on a Japanese Windows: Shift_JIS.
TEST(ProfileSettingsFile, Cp932FileOfAnOlderVersion) {
    const std::string mincho = "\x82\x6c\x82\x72 \x82\x6f\x96\xbe\x92\xa9";
    // The same bytes mean other letters in another code page, so the decoded name itself tells
    // whether this run is in 932.
    if (ProfileAnsiText(mincho) != u"ＭＳ Ｐ明朝") GTEST_SKIP() << "the ANSI code page is not 932 here; cp932. runs it";
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", "[Rimkit]\r\nFont=" + mincho + "\r\nText=\x91\xdc\r\n");
    RimkitSettings s = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(s.Font, "ＭＳ Ｐ明朝");
    EXPECT_EQ(s.Text, "袋");
    // The new name is in code page 932 too, so the file has to stay ANSI. Text goes through UTF-8
    // and back and must end as the same two bytes, 91 DC.
    s.Font = "ＭＳ Ｐゴシック";
    test::WriteTo(dir / "rimtext.ini", s);
    const std::string saved = ReadFileBytes(dir / "rimtext.ini");
    EXPECT_FALSE(IsUnicodeFile(saved));
    EXPECT_NE(saved.find("Font=\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Text=\x91\xdc\r\n"), std::string::npos);
}

struct Utf8Case {
    const char* name;
    const char* bytes;
};
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class ProfileUtf8File : public ::testing::TestWithParam<Utf8Case> {};

// A copy of another system's file: read as UTF-8 (the calls would take it
// for ANSI, and Windows, unlike Wine, not even see a first section behind
// the mark), then kept in UTF-16LE with every line.
TEST_P(ProfileUtf8File, IsReadAsUtf8AndKeptInUnicode) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", GetParam().bytes);
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    RimkitSettings s = ReadRimkitSettings(file);
    EXPECT_EQ(s.Font, "ＭＳ Ｐ明朝");
    EXPECT_EQ(s.TextB, 7);
    EXPECT_EQ(file.ReadString("Other", "Key", ""), "袋 😀");
    s.Text = "Ω";
    WriteRimkitSettings(file, s);
    file.Save();
    const std::string saved = ReadFileBytes(dir / "rimtext.ini");
    ASSERT_TRUE(IsUnicodeFile(saved));
    const std::string text = TextOfUnicodeFile(saved);
    // TextOfUnicodeFile drops the UTF-16 mark, so EF BB BF here would be the old UTF-8 mark
    // carried over as a letter into the new file.
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << text;
    EXPECT_NE(text.find("; copied"), std::string::npos) << text;
    EXPECT_NE(text.find("Key=袋 😀"), std::string::npos) << text;
    SettingsFile again(dir / "rimtext.ini");
    again.Load();
    EXPECT_EQ(again.ReadString("Rimkit", "Font", ""), "ＭＳ Ｐ明朝");
    EXPECT_EQ(again.ReadString("Rimkit", "Text", ""), "Ω");
    EXPECT_EQ(again.ReadString("Other", "Key", ""), "袋 😀");
}

// The rows differ in what follows the mark: a comment, or the section's own header, which would
// not be recognised with the mark stuck to it. The hex escapes end at ";" and "["; a letter from A
// to F directly behind them would be taken into the last byte.
INSTANTIATE_TEST_SUITE_P(
    Files, ProfileUtf8File,
    ::testing::Values(Utf8Case{"WithoutMark", "; copied\n[Rimkit]\nFont=ＭＳ Ｐ明朝\nTextB=7\n[Other]\nKey=袋 😀\n"},
                      Utf8Case{"WithMark",
                               "\xEF\xBB\xBF; copied\n[Rimkit]\nFont=ＭＳ Ｐ明朝\nTextB=7\n[Other]\nKey=袋 😀\n"},
                      Utf8Case{"WithMarkBeforeTheSection",
                               "\xEF\xBB\xBF[Rimkit]\nFont=ＭＳ Ｐ明朝\nTextB=7\n; copied\n[Other]\nKey=袋 😀\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// Plain ASCII has the same bytes in UTF-8 and in the ANSI code page, so nothing calls for a
// conversion, and the new font name is ASCII as well.
TEST(ProfileSettingsFile, AsciiFileStaysAsItIs) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini", "; copied\n[Rimkit]\nTextB=7\n");
    RimkitSettings s = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(s.TextB, 7);
    s.Font = "Arial";
    test::WriteTo(dir / "rimtext.ini", s);
    const std::string saved = ReadFileBytes(dir / "rimtext.ini");
    EXPECT_FALSE(IsUnicodeFile(saved));
    EXPECT_NE(saved.find("; copied"), std::string::npos);
    EXPECT_EQ(ReadFrom(dir / "rimtext.ini").Font, "Arial");
}

TEST(ProfileSettingsFile, UnicodeFileKeepsEveryOtherLine) {
    TempDir dir;
    WriteFileBytes(dir / "rimtext.ini",
                   test::NewFileBytes("; written by hand 袋\n[Other]\nKey=値\n[Rimkit]\nFont=IPAGothic\nExtra=kept\n"));
    RimkitSettings s = ReadFrom(dir / "rimtext.ini");
    EXPECT_EQ(s.Font, "IPAGothic");
    s.TextH = "60";
    test::WriteTo(dir / "rimtext.ini", s);
    const std::string text = TextOfUnicodeFile(ReadFileBytes(dir / "rimtext.ini"));
    // Checks the start of the file in one piece, so order counts: the present lines keep their
    // places, and the missing keys follow the section's last line, TextH before TextW. What comes
    // after TextW is left open.
    EXPECT_EQ(text.rfind("; written by hand 袋\r\n[Other]\r\nKey=値\r\n[Rimkit]\r\nFont=IPAGothic\r\nExtra=kept\r\n"
                         "TextH=60\r\nTextW=1.0\r\n",
                         0),
              0u)
        << text;
}

// Past 16 MiB a file is no settings file: not read, and not written either.
TEST(ProfileSettingsFile, OversizedFileIsNotWritten) {
    TempDir dir;
    // The section at the front is well formed and 17 MiB of semicolons follow, so it is the size,
    // not the contents, that has to cause the refusal.
    const std::string bytes = "[Rimkit]\r\nTextB=7\r\n" + std::string(17 * 1024 * 1024, ';');
    WriteFileBytes(dir / "rimtext.ini", bytes);
    SettingsFile file(dir / "rimtext.ini");
    file.Load();
    WriteRimkitSettings(file, ReadRimkitSettings(file));
    try {
        file.Save();
        // ADD_FAILURE lets the test go on, so the comparison of the bytes below runs even when
        // Save did not throw.
        ADD_FAILURE() << "wrote into an oversized file";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()),
                  PathText(dir / "rimtext.ini") + " に書き込めません (ファイルが大きすぎます)");
    }
    EXPECT_EQ(ReadFileBytes(dir / "rimtext.ini"), bytes);
}

// Sets the folder of the system's temporary files for one scope.
class ScopedTemporaryFolder {
public:
    explicit ScopedTemporaryFolder(const std::filesystem::path& folder) {
        // The old value is copied before the variable is set, because the pointer from _wgetenv
        // need not stay valid after _wputenv. Windows looks at TMP before TEMP when asked for the
        // temporary folder, so setting this one is enough.
        if (const wchar_t* old = _wgetenv(L"TMP")) old_ = old;
        _wputenv((L"TMP=" + folder.wstring()).c_str());
    }
    // If TMP was not set, old_ is empty, and "TMP=" removes the variable again, which is the state
    // it was in.
    ~ScopedTemporaryFolder() { _wputenv((L"TMP=" + old_).c_str()); }

private:
    std::wstring old_;
};

TEST(ProfileSettingsFile, Utf8FilesCopyIsGoneWithTheSettingsFile) {
    TempDir dir;
    TempDir temporary;
    // Declared after the folder it points to, so TMP is put back before that folder is removed.
    const ScopedTemporaryFolder scope(temporary.Path());
    WriteFileBytes(dir / "rimtext.ini", "[Rimkit]\nFont=ＭＳ Ｐ明朝\n");
    {
        SettingsFile file(dir / "rimtext.ini");
        file.Load();
        EXPECT_EQ(ReadRimkitSettings(file).Font, "ＭＳ Ｐ明朝");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.Path()), {}), 1);
        // Loading again must not add a second copy: the count stays at 1 while the object lives,
        // and falls to 0 once the inner block has destroyed it.
        file.Load();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.Path()), {}), 1);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.Path()), {}), 0);
}

// Another program holds the file open and shares it with no one.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path) {
        // _SH_DENYRW makes other attempts to open the file for reading or writing fail until it is
        // closed. The permission bits would matter only if the file were created. A constructor
        // cannot use ASSERT_EQ, so a failure is noted and fd_ stays -1, which the destructor
        // checks.
        EXPECT_EQ(_wsopen_s(&fd_, path.c_str(), _O_RDWR | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE), 0);
    }
    ~HeldFile() {
        if (fd_ >= 0) _close(fd_);
    }
    // A copy would close the same descriptor a second time.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fd_ = -1;
};

struct HeldCase {
    const char* name;
    // A std::string, because UTF-16 text has zero bytes at which a plain C string would end.
    std::string bytes;
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class ProfileHeldFile : public ::testing::TestWithParam<HeldCase> {};

TEST_P(ProfileHeldFile, IsRefusedWithItsPathAndStaysAsItWas) {
    TempDir dir;
    const std::filesystem::path path = dir.Path() / std::filesystem::path(u8"袋.ini");
    WriteFileBytes(path, GetParam().bytes);
    SettingsFile file(path);
    file.Load();
    RimkitSettings s;
    s.Text = "😀";  // an ANSI file would have to become Unicode
    WriteRimkitSettings(file, s);
    {
        // The file is held only around Save: Load has to be able to read it before, and
        // ReadFileBytes after, and both would be refused while it is held.
        const HeldFile held(path);
        try {
            file.Save();
            FAIL() << "wrote into a file another program holds";
        } catch (const UserError& error) {
            // The reason is the system's, in the program's words.
            const std::string message = error.what();
            const std::string opening = PathText(path) + " に書き込めません (";
            EXPECT_EQ(message.rfind(opening, 0), 0u) << message;
            // The opening and ")" alone would make exactly opening.size() + 1 bytes, so a greater
            // size means that there is some reason between the brackets.
            EXPECT_GT(message.size(), opening.size() + 1) << message;
            EXPECT_EQ(message.back(), ')') << message;
        }
    }
    EXPECT_EQ(ReadFileBytes(path), GetParam().bytes);
    // Counts the folder's entries; the settings file itself is the one expected.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileHeldFile,
                         ::testing::Values(HeldCase{"Unicode", test::NewFileBytes("[Rimkit]\nTextB=7\n")},
                                           HeldCase{"Ansi", "[Rimkit]\r\nTextB=7\r\n"},
                                           HeldCase{"Utf8", "[Rimkit]\nText=袋\n"}),
                         [](const auto& row) { return std::string(row.param.name); });

class ProfileReadOnlyFile : public ::testing::TestWithParam<HeldCase> {};

TEST_P(ProfileReadOnlyFile, IsRefusedWithItsPathAndStaysAsItWas) {
    TempDir dir;
    const std::filesystem::path path = dir.Path() / std::filesystem::path(u8"袋.ini");
    WriteFileBytes(path, GetParam().bytes);
    // On Windows this sets the read-only attribute, which stops writing but not reading, so Load
    // and the check of TextB still have to succeed.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
    SettingsFile file(path);
    file.Load();
    RimkitSettings s = ReadRimkitSettings(file);
    EXPECT_EQ(s.TextB, 7);
    s.Text = "😀";
    WriteRimkitSettings(file, s);
    try {
        file.Save();
        ADD_FAILURE() << "wrote into a read-only file";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()), PathText(path) + " に書き込めません (読み取り専用のファイルです)");
    }
    // Windows does not delete a file marked read-only, so the mark is taken off before the folder
    // is cleaned up. The ADD_FAILURE above, unlike FAIL, does not return, so this line is reached
    // even when Save did not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    EXPECT_EQ(ReadFileBytes(path), GetParam().bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "a temporary file was left behind";
}

// Each row has TextB=7, the UTF-8 one too, because this test reads that value back before it
// saves.
INSTANTIATE_TEST_SUITE_P(Files, ProfileReadOnlyFile,
                         ::testing::Values(HeldCase{"Unicode", test::NewFileBytes("[Rimkit]\nTextB=7\n")},
                                           HeldCase{"Ansi", "[Rimkit]\r\nTextB=7\r\n"},
                                           HeldCase{"Utf8", "[Rimkit]\nText=袋\nTextB=7\n"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace rimtext
