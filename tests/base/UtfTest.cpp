#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Utf.h"

namespace rimtext {
namespace {

TEST(Utf8ToUtf16, RoundTripsAndReplacesInvalidBytes) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("ＭＳ Ｐ明朝 \xF0\x9F\x98\x80")), "ＭＳ Ｐ明朝 \xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xE6\x97"), u"\uFFFD\uFFFD");                      // truncated sequence
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");                      // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");            // an encoded surrogate
    EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");  // past U+10FFFF
}

TEST(DecodeUtf16, PairsLoneHalvesAndPlainUnits) {
    const char16_t text[] = {u'A', 0xD83D, 0xDE00, 0xDC00, 0xD800, 0};
    const std::u16string_view view(text);
    EXPECT_EQ(DecodeUtf16(view, 0).code, U'A');
    const Utf16Character pair = DecodeUtf16(view, 1);
    EXPECT_EQ(pair.code, U'\U0001F600');
    EXPECT_EQ(pair.units, 2u);
    EXPECT_FALSE(pair.lone);
    EXPECT_TRUE(DecodeUtf16(view, 3).lone);  // a low half first
    EXPECT_TRUE(DecodeUtf16(view, 4).lone);  // a high half at the end
    EXPECT_EQ(Utf16ToUtf32(view), (std::u32string{U'A', U'\U0001F600', 0xFFFD, 0xFFFD}));
}

TEST(DecodeUtf8, TellsValidSequencesFromInvalidOnes) {
    EXPECT_TRUE(IsValidUtf8("ＭＳ Ｐ明朝 \xF0\x9F\x98\x80"));
    for (const char* bad : {"\xFF", "\xC0\xAF", "\xE6\x97", "\xED\xA0\x80", "\x80"})
        EXPECT_FALSE(IsValidUtf8(bad)) << static_cast<int>(static_cast<unsigned char>(bad[0]));
    const std::optional<Utf8Character> c = DecodeUtf8("\xE6\x98\x8E", 0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->code, U'明');
    EXPECT_EQ(c->bytes, 3u);
}

}  // namespace
}  // namespace rimtext
