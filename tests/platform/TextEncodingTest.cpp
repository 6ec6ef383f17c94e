#include <gtest/gtest.h>

#include "platform/TextEncoding.h"

namespace rimtext {
namespace {

TEST(ToShiftJis, AsciiPassesUnchanged) { EXPECT_EQ(ToShiftJis(u"0"), "0"); }

TEST(ToShiftJis, JapaneseBecomesCp932Bytes) {
    EXPECT_EQ(ToShiftJis(u"図面"), "\x90\x7d\x96\xca");
    EXPECT_EQ(ToShiftJis(u"層A"), "\x91\x77" "A");
    EXPECT_EQ(ToShiftJis(u"ﾊｯﾁ"), "\xca\xaf\xc1");  // half-width kana: one byte each
    EXPECT_EQ(ToShiftJis(u"①"), "\x87\x40");       // NEC row 13, CP932 only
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

}  // namespace
}  // namespace rimtext
