// A TEXT's string value as a drawing holds it: its bytes through the
// drawing's code page (one of those a drawing names, or UTF-8 as from
// R2007 on, chosen by the first byte) with the \U+ and \M+ escapes, then
// its %% codes. The reading keeps no control character, and a text the
// code page can write back reads the same.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/Utf.h"
#include "convert/TextReading.h"
#include "dxf/DxfStrings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/files/TextEncoding.h"

namespace {

using rimtext::fuzz::Expect;

// The drawings' code pages of each kind: double-byte (with 0x5C as a
// trailing byte), single-byte, and one iconv reads without a round trip.
constexpr std::string_view kCodePages[] = {"ANSI_932",  "ANSI_936",  "ANSI_949", "ANSI_950", "ANSI_1361", "ANSI_1252",
                                           "ANSI_1251", "ANSI_1256", "DOS850",   "DOS864",   "MAC-ROMAN"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rimtext::fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.Byte();
    const std::string_view value = input.RestText();

    const std::size_t pages = std::size(kCodePages);
    const bool utf8 = choice % (pages + 1) == pages;
    const rimtext::CodePage* codePage = rimtext::DwgCodePage(kCodePages[utf8 ? 0 : choice % (pages + 1)]);
    Expect(codePage != nullptr, "a code page of the list is unknown");
    const rimtext::DxfStringDecoder decoder =
        utf8 ? rimtext::DxfStringDecoder() : rimtext::DxfStringDecoder(*codePage, rimtext::DwgCodePage);

    const std::optional<std::u16string> decoded = decoder.Decode(value);
    if (!decoded) return 0;
    // The string as CAD users edit it: a lone surrogate (\U+D800) has no
    // UTF-8 and is shown as U+FFFD.
    (void)rimtext::Utf16ToUtf8(*decoded);

    const std::optional<rimtext::TextStringReading> reading = rimtext::ReadTextString(*decoded, *codePage);
    if (!reading) return 0;
    for (const char16_t c : reading->text) Expect(c >= u' ' && c != u'\x7F', "a control character was kept");
    Expect(reading->underlineOverlineCodes >= 0, "a negative count of %%u and %%o");
    (void)rimtext::WithDiameterSignOfFace(reading->text, false);

    // Text without escapes or codes that the code page writes reads back
    // as it was.
    if (!utf8 && decoded->find(u'\\') == std::u16string::npos) {
        char32_t unencodable = 0;
        if (const std::optional<std::string> bytes = codePage->Encode(*decoded, &unencodable)) {
            const std::optional<std::u16string> again = decoder.Decode(*bytes);
            Expect(again && *again == *decoded, "text written in its code page does not read the same");
        }
    }
    return 0;
}
