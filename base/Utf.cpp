/*
 * Converts between UTF-8, UTF-16 and UTF-32 on top of two decoders, which read one character at an
 * index and report how far to advance. DecodeUtf16 always yields a character and flags a lone
 * surrogate, while DecodeUtf8 yields nullopt and leaves the replacement to its caller. Neither
 * checks the index, which must lie inside the text.
 */
#include "base/Utf.h"

#include <cstdio>

namespace rimtext {

namespace {

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The step is 1 or 2 units, so the loop always ends, and the sink receives U+FFFD in place of a
// lone surrogate.
template <typename Sink>
void ForEachUtf16(std::u16string_view text, Sink sink) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf16Character c = DecodeUtf16(text, at);
        sink(c.code);
        at += c.units;
    }
}

}  // namespace

Utf16Character DecodeUtf16(std::u16string_view text, std::size_t at) {
    const char16_t unit = text[at];
    if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        const char32_t code =
            0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(text[at + 1]) - 0xDC00);
        return {code, 2, false};
    }
    // Only one unit is consumed, so whatever follows an unpaired high surrogate is still decoded
    // as a character of its own.
    if (IsSurrogate(unit)) return {kReplacementCharacter, 1, true};
    return {unit, 1, false};
}

std::optional<Utf8Character> DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) return Utf8Character{lead, 1};
    // The lead byte's top bits give the length and its low bits the start of the code; minimum is
    // the smallest code that needs that length.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Must come before the loop, which would otherwise read past the end of a truncated sequence.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the minimum of 0x80, and is refused as overlong; ED A0 80 gives
    // the surrogate D800.
    if (code < minimum || code > 0x10FFFF || IsSurrogate(code)) return std::nullopt;
    return Utf8Character{code, length};
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<Utf8Character> c = DecodeUtf8(text, at);
        if (!c) return false;
        at += c->bytes;
    }
    return true;
}

// Does not check cp, so the caller passes a valid code point, as both decoders return. U+888B
// becomes E8 A2 8B.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<Utf8Character> c = DecodeUtf8(text, at);
        // An invalid sequence loses its first byte only; decoding goes on
        // with the next one.
        const char32_t code = c ? c->code : kReplacementCharacter;
        at += c ? c->bytes : 1;
        if (code >= 0x10000) {
            // The reverse of DecodeUtf16: U+1F600 less 0x10000 is 0xF600, which splits into D83D
            // and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachUtf16(text, [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

std::u32string Utf16ToUtf32(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    ForEachUtf16(text, [&](char32_t cp) { out.push_back(cp); });
    return out;
}

std::string CodePointName(char32_t codePoint) {
    char hex[16];
    // Four digits are a minimum: U+000D is padded, U+1F600 keeps its five.
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(codePoint));
    return hex;
}

std::string TextForMessage(std::u16string_view text) {
    std::string shown;
    for (const char32_t code : Utf16ToUtf32(text)) {
        if (code < 0x20 || code == 0x7F) {
            shown += "<" + CodePointName(code) + ">";
        } else {
            AppendUtf8(shown, code);
        }
    }
    return shown;
}

}  // namespace rimtext
