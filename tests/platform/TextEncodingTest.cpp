#include <gtest/gtest.h>

#ifndef _WIN32
#include <iconv.h>
#endif

#include <optional>
#include <ostream>
#include <string>

#include "base/Utf.h"
#include "platform/files/TextEncoding.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

TEST(ToShiftJis, AsciiPassesUnchanged) { EXPECT_EQ(ToShiftJis(u"0"), "0"); }

TEST(ToShiftJis, JapaneseBecomesCp932Bytes) {
    EXPECT_EQ(ToShiftJis(u"図面"), "\x90\x7d\x96\xca");
    EXPECT_EQ(ToShiftJis(u"層A"),
              "\x91\x77"
              "A");
    EXPECT_EQ(ToShiftJis(u"ﾊｯﾁ"), "\xca\xaf\xc1");  // half-width kana: one byte each
    EXPECT_EQ(ToShiftJis(u"①"), "\x87\x40");        // NEC row 13, CP932 only
}

// A character the code page lacks is not replaced by "?" (which no CAD
// takes in a layer name): the caller hears which one it was.
TEST(ToShiftJis, CharactersOutsideTheCodePageAreReported) {
    char32_t missing = 0;
    EXPECT_EQ(ToShiftJis(u"a\U0001F600b", &missing), std::nullopt);
    EXPECT_EQ(missing, char32_t{0x1F600});  // a pair counts as one character
    EXPECT_EQ(ToShiftJis(u"\u00e9", &missing), std::nullopt);
    EXPECT_EQ(missing, char32_t{0xE9});
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_EQ(ToShiftJis(lone, &missing), std::nullopt);
    EXPECT_EQ(missing, char32_t{0xFFFD});
}

TEST(ShiftJisCodePage, DecodesWhatItEncodes) {
    EXPECT_EQ(ShiftJis().Decode("\x90\x7d\x96\xca\xca\xaf\xc1\x87\x40"
                                "A"),
              u"図面ﾊｯﾁ①A");
    EXPECT_EQ(ShiftJis().Decode("\x90"), std::nullopt);
}

// ---- The code pages that drawings name ----

struct DecodeCase {
    const char* label;
    const char* codePage;  // as the drawing's header spells it
    std::string bytes;
    std::u16string text;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.codePage << " " << Utf16ToUtf8(c.text); }

class DwgCodePages : public ::testing::TestWithParam<DecodeCase> {};

// Each decodes its own bytes and encodes the text back to them.
TEST_P(DwgCodePages, DecodeAndEncodeTheirOwnBytes) {
    const DecodeCase& c = GetParam();
    const CodePage* codePage = DwgCodePage(c.codePage);
    ASSERT_NE(codePage, nullptr);
    EXPECT_EQ(codePage->Decode(c.bytes), c.text);
    char32_t missing = 0;
    EXPECT_EQ(codePage->Encode(c.text, &missing), c.bytes) << CodePointName(missing);
}

INSTANTIATE_TEST_SUITE_P(Names, DwgCodePages,
                         ::testing::Values(DecodeCase{"Japanese", "ANSI_932", "\x90\x7d\x96\xca \x87\x40", u"図面 ①"},
                                           DecodeCase{"WesternLowerCase", "ansi_1252", "caf\xe9 \x80", u"café €"},
                                           DecodeCase{"Greek", "ANSI_1253", "\xc1\xe8\xde\xed\xe1", u"Αθήνα"},
                                           DecodeCase{"Cyrillic", "ANSI_1251", "\xcf\xf0\xe8\xe2\xe5\xf2", u"Привет"},
                                           DecodeCase{"Hebrew", "ANSI_1255", "\xf9\xec\xe5\xed", u"שלום"},
                                           DecodeCase{"Thai", "ANSI_874", "\xe4\xb7\xc2", u"ไทย"},
                                           DecodeCase{"Korean", "ANSI_949", "\xc7\xd1\xb1\xb9\xbe\xee", u"한국어"},
                                           DecodeCase{"SimplifiedChinese", "ANSI_936", "\xd6\xd0\xce\xc4", u"中文"},
                                           DecodeCase{"TraditionalChinese", "ANSI_950", "\xa4\xa4\xa4\xe5", u"中文"},
                                           DecodeCase{"Johab", "ANSI_1361", "\xd0\x65\x8b\x69", u"한글"},
                                           DecodeCase{"AsciiOnly", "ANSI_932", "Layer-1 %%d", u"Layer-1 %%d"},
                                           DecodeCase{"IsoWithHyphen", "ISO8859-7", "\xd9\xec\xdd\xe3\xe1", u"Ωμέγα"},
                                           DecodeCase{"IsoWithUnderscore", "iso8859_1", "\xe9", u"é"},
                                           DecodeCase{"DosWestern", "DOS850", "\x92\x72\x9b", u"Ærø"},
                                           DecodeCase{"DosRussian", "dos866", "\x8f\xe0\xa8\xa2\xa5\xe2", u"Привет"},
                                           DecodeCase{"DosJapanese", "DOS932", "\x90\x7d", u"図"},
                                           DecodeCase{"MacRoman", "MAC-ROMAN", "caf\x8e", u"café"},
                                           DecodeCase{"Macintosh", "Macintosh", "caf\x8e", u"café"},
                                           DecodeCase{"Big5", "BIG5", "\xa4\xa4", u"中"},
                                           DecodeCase{"Wansung", "KSC5601", "\xc7\xd1", u"한"},
                                           DecodeCase{"Gb2312", "GB2312", "\xd6\xd0", u"中"},
                                           DecodeCase{"JohabByName", "JOHAB", "\xd0\x65", u"한"},
                                           DecodeCase{"Empty", "ANSI_1252", "", u""}),
                         [](const ::testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.label); });

// Where glibc's tables and Windows' own differ, each system reads a drawing
// as its own CADs do.
struct SystemCase {
    const char* label;
    const char* codePage;
    std::string bytes;
    std::u16string linuxText;
    std::u16string windowsText;
    bool windowsEncodesBack;  // Windows writes the text back to the bytes
};
void PrintTo(const SystemCase& c, std::ostream* os) { *os << c.codePage << " " << c.label; }

class DwgCodePageSystems : public ::testing::TestWithParam<SystemCase> {};

TEST_P(DwgCodePageSystems, ReadAsTheSystemReadsThem) {
    const SystemCase& c = GetParam();
    const CodePage* codePage = DwgCodePage(c.codePage);
    ASSERT_NE(codePage, nullptr);
#ifdef _WIN32
    const std::u16string& text = c.windowsText;
    const bool encodesBack = c.windowsEncodesBack;
#else
    const std::u16string& text = c.linuxText;
    const bool encodesBack = true;
#endif
    EXPECT_EQ(codePage->Decode(c.bytes), text);
    char32_t missing = 0;
    if (encodesBack) {
        EXPECT_EQ(codePage->Encode(text, &missing), c.bytes) << CodePointName(missing);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, DwgCodePageSystems,
                         ::testing::Values(
                             // Johab's 0x5C is the won sign to glibc (no shortcut may take it for
                             // "\"); Windows' table has the backslash.
                             SystemCase{"JohabWonSign", "ANSI_1361", "1\x5c", u"1\u20a9", u"1\\", true},
                             // A base letter waits for a following accent until the end and the
                             // two are read as one letter; Windows reads the accent on its own
                             // and it is composed after, but cannot write the letter back.
                             SystemCase{"VietnameseComposed", "ANSI_1258", "Vi\xea\xf2t \xe2", u"Vi\u1ec7t \u00e2",
                                        u"Vi\u1ec7t \u00e2", false}),
                         [](const ::testing::TestParamInfo<SystemCase>& row) { return std::string(row.param.label); });

struct InvalidCase {
    const char* label;
    const char* codePage;
    std::string bytes;
};
void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.codePage << " " << c.label; }

class DwgCodePageInvalidBytes : public ::testing::TestWithParam<InvalidCase> {};

// Bytes a code page does not define are an error for the caller to
// report, never a guessed or replaced character.
TEST_P(DwgCodePageInvalidBytes, AreRefused) {
    const CodePage* codePage = DwgCodePage(GetParam().codePage);
    ASSERT_NE(codePage, nullptr);
    EXPECT_EQ(codePage->Decode(GetParam().bytes), std::nullopt);
    // The converter is reset: the next text is read from a clean state.
    EXPECT_EQ(codePage->Decode("A"), u"A");
}

INSTANTIATE_TEST_SUITE_P(Bytes, DwgCodePageInvalidBytes,
                         ::testing::Values(InvalidCase{"LeadByteAtTheEnd", "ANSI_932", "A\x90"},
                                           InvalidCase{"UndefinedSingleByte", "ANSI_932", "\xa0"},
                                           InvalidCase{"UndefinedInWestern", "ANSI_1252", "x\x81y"},
                                           InvalidCase{"EightBitInAscii", "ASCII", "caf\xe9"},
                                           InvalidCase{"BadTrailByte", "ANSI_949", "\xc7\x20"},
                                           InvalidCase{"UndefinedInGreek", "ANSI_1253", "\xaa"}),
                         [](const ::testing::TestParamInfo<InvalidCase>& row) { return std::string(row.param.label); });

TEST(DwgCodePage, UnknownNamesAreNull) {
    for (const char* name : {"", "ANSI_1200", "ANSI_93", "ANSI_9320", "UTF-8", "Shift_JIS", "ANSI 932", "DOS437X"})
        EXPECT_EQ(DwgCodePage(name), nullptr) << "'" << name << "'";
}

TEST(DwgCodePage, OneCodePageWhateverTheCaseNamedAsDrawingsNameIt) {
    const CodePage* japanese = DwgCodePage("ANSI_932");
    ASSERT_NE(japanese, nullptr);
    EXPECT_EQ(DwgCodePage("ansi_932"), japanese);
    EXPECT_EQ(DwgCodePage("Ansi_932"), japanese);
    EXPECT_EQ(japanese->Name(), "ANSI_932");
    EXPECT_EQ(DwgCodePage("iso8859-1"), DwgCodePage("ISO8859_1"));
    EXPECT_EQ(DwgCodePage("ansi_1252")->Name(), "ANSI_1252");
}

TEST(DwgCodePage, CharactersOutsideTheCodePageAreReported) {
    char32_t missing = 0;
    EXPECT_EQ(DwgCodePage("ISO8859_1")->Encode(u"x€", &missing), std::nullopt);
    EXPECT_EQ(missing, char32_t{0x20AC});
    EXPECT_EQ(DwgCodePage("ANSI_1252")->Encode(u"ab\U0001F600", &missing), std::nullopt);
    EXPECT_EQ(missing, char32_t{0x1F600});
    const char16_t lone[] = {u'x', 0xDC00, 0};
    EXPECT_EQ(DwgCodePage("ANSI_1252")->Encode(lone, &missing), std::nullopt);
    EXPECT_EQ(missing, char32_t{0xFFFD});
}

#ifndef _WIN32  // iconv is glibc's
// ASCII text is taken as it stands, without iconv, for the code pages that
// hold ASCII as it is; each code page must say so exactly where iconv
// converts the 128 ASCII characters to themselves both ways.
struct AsciiCase {
    const char* codePage;   // as the drawing's header spells it
    const char* iconvName;  // glibc's name for it
};
void PrintTo(const AsciiCase& c, std::ostream* os) { *os << c.codePage; }

// iconv's own answer, with what it holds back to the end (CP1258 keeps a
// base letter); none when it refuses.
std::optional<std::string> IconvConvert(const char* to, const char* from, const std::string& in) {
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool converted = iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                           iconv(handle, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(handle);
    if (!converted) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

class DwgCodePageAscii : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(DwgCodePageAscii, IsTakenAsItStandsExactlyWhereIconvKeepsIt) {
    const CodePage* codePage = DwgCodePage(GetParam().codePage);
    ASSERT_NE(codePage, nullptr);
    std::string ascii;
    std::u16string wide;
    for (int c = 0; c < 0x80; ++c) {
        ascii.push_back(static_cast<char>(c));
        wide.push_back(static_cast<char16_t>(c));
    }
    const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    EXPECT_EQ(codePage->Encode(wide, nullptr), IconvConvert(GetParam().iconvName, "UTF-16LE", wideBytes));
    std::optional<std::u16string> decoded;
    if (const std::optional<std::string> units = IconvConvert("UTF-16LE", GetParam().iconvName, ascii))
        decoded = std::u16string(reinterpret_cast<const char16_t*>(units->data()), units->size() / 2);
    EXPECT_EQ(codePage->Decode(ascii), decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DwgCodePageAscii,
    ::testing::Values(AsciiCase{"ANSI_874", "CP874"}, AsciiCase{"ANSI_932", "CP932"}, AsciiCase{"ANSI_936", "CP936"},
                      AsciiCase{"ANSI_949", "CP949"}, AsciiCase{"ANSI_950", "CP950"}, AsciiCase{"ANSI_1250", "CP1250"},
                      AsciiCase{"ANSI_1251", "CP1251"}, AsciiCase{"ANSI_1252", "CP1252"},
                      AsciiCase{"ANSI_1253", "CP1253"}, AsciiCase{"ANSI_1254", "CP1254"},
                      AsciiCase{"ANSI_1255", "CP1255"}, AsciiCase{"ANSI_1256", "CP1256"},
                      AsciiCase{"ANSI_1257", "CP1257"}, AsciiCase{"ANSI_1258", "CP1258"},
                      AsciiCase{"ANSI_1361", "JOHAB"}, AsciiCase{"ASCII", "ASCII"},
                      AsciiCase{"ISO8859_1", "ISO-8859-1"}, AsciiCase{"ISO8859_2", "ISO-8859-2"},
                      AsciiCase{"ISO8859_3", "ISO-8859-3"}, AsciiCase{"ISO8859_4", "ISO-8859-4"},
                      AsciiCase{"ISO8859_5", "ISO-8859-5"}, AsciiCase{"ISO8859_6", "ISO-8859-6"},
                      AsciiCase{"ISO8859_7", "ISO-8859-7"}, AsciiCase{"ISO8859_8", "ISO-8859-8"},
                      AsciiCase{"ISO8859_9", "ISO-8859-9"}, AsciiCase{"DOS437", "CP437"}, AsciiCase{"DOS850", "CP850"},
                      AsciiCase{"DOS852", "CP852"}, AsciiCase{"DOS855", "CP855"}, AsciiCase{"DOS857", "CP857"},
                      AsciiCase{"DOS860", "CP860"}, AsciiCase{"DOS861", "CP861"}, AsciiCase{"DOS863", "CP863"},
                      AsciiCase{"DOS864", "CP864"}, AsciiCase{"DOS865", "CP865"}, AsciiCase{"DOS866", "CP866"},
                      AsciiCase{"DOS869", "CP869"}, AsciiCase{"DOS932", "CP932"}, AsciiCase{"MAC-ROMAN", "MACINTOSH"},
                      AsciiCase{"BIG5", "CP950"}, AsciiCase{"KSC5601", "CP949"}, AsciiCase{"JOHAB", "JOHAB"},
                      AsciiCase{"GB2312", "CP936"}),
    [](const ::testing::TestParamInfo<AsciiCase>& row) { return test::TestNameOf(row.param.codePage); });

#endif

}  // namespace
}  // namespace rimtext
