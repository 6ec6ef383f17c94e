#include "dxf/DxfStrings.h"

#include <array>

#include "base/Utf.h"

namespace rimtext {

namespace {

// The value of `count` hexadecimal digits at `at`, if there are as many.
std::optional<unsigned> HexDigits(std::u16string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char16_t c = text[i];
        unsigned digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = static_cast<unsigned>(c - u'0');
        } else if (c >= u'A' && c <= u'F') {
            digit = static_cast<unsigned>(c - u'A' + 10);
        } else if (c >= u'a' && c <= u'f') {
            digit = static_cast<unsigned>(c - u'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool EscapeAt(std::u16string_view text, std::size_t at, char16_t letter) {
    return text[at] == u'\\' && at + 2 < text.size() && text[at + 1] == letter && text[at + 2] == u'+';
}

}  // namespace

std::string_view DxfMultibyteCodePageName(int index) {
    static constexpr std::array<std::string_view, 5> kNames{"ANSI_932", "ANSI_950", "ANSI_949", "ANSI_1361",
                                                            "ANSI_936"};
    if (index < 1 || index > 5) return {};
    return kNames[static_cast<std::size_t>(index - 1)];
}

DxfStringDecoder::DxfStringDecoder(const CodePage& codePage, CodePageByName byName)
    : codePage_(&codePage), byName_(std::move(byName)) {}

// The bytes are decoded first and the escapes read in the text: a backslash
// byte may be the second byte of a double-byte character (0x5C trails in
// CP932, CP936, CP949 and CP950), which only the code page can tell.
std::optional<std::u16string> DxfStringDecoder::Decode(std::string_view value) const {
    return DecodeEscapes(value, false);
}

std::optional<std::u16string> DxfStringDecoder::DecodeMtext(std::string_view value) const {
    return DecodeEscapes(value, true);
}

std::optional<std::u16string> DxfStringDecoder::DecodeEscapes(std::string_view value, bool mtext) const {
    std::u16string text;
    if (codePage_ == nullptr) {
        if (!IsValidUtf8(value)) return std::nullopt;
        text = Utf8ToUtf16(value);
    } else {
        std::optional<std::u16string> decoded = codePage_->Decode(value);
        if (!decoded) return std::nullopt;
        text = std::move(*decoded);
    }
    if (text.find(u'\\') == std::u16string::npos) return text;

    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (mtext && text[at] == u'\\' && at + 1 < text.size() && text[at + 1] == u'\\') {
            out.append(u"\\\\");
            at += 2;
            continue;
        }
        if (EscapeAt(text, at, u'U')) {
            if (const std::optional<unsigned> code = HexDigits(text, at + 3, 4)) {
                if (mtext && (*code == u'\\' || *code == u'{' || *code == u'}')) out.push_back(u'\\');
                out.push_back(static_cast<char16_t>(*code));
                at += 7;
                continue;
            }
        } else if (codePage_ != nullptr && EscapeAt(text, at, u'M')) {
            const std::optional<unsigned> index = HexDigits(text, at + 3, 1);
            const std::optional<unsigned> code = HexDigits(text, at + 4, 4);
            const CodePage* multibyte =
                index && code && byName_ ? byName_(DxfMultibyteCodePageName(static_cast<int>(*index))) : nullptr;
            if (multibyte != nullptr) {
                const char bytes[2] = {static_cast<char>(*code >> 8), static_cast<char>(*code & 0xFF)};
                const std::string_view character =
                    *code > 0xFF ? std::string_view(bytes, 2) : std::string_view(bytes + 1, 1);
                const std::optional<std::u16string> decoded = multibyte->Decode(character);
                if (!decoded) return std::nullopt;
                out += *decoded;
                at += 8;
                continue;
            }
        }
        out.push_back(text[at]);
        ++at;
    }
    return out;
}

}  // namespace rimtext
