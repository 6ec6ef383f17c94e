#include <cstdio>
#include <string>
#include <string_view>

#include "base/UserError.h"
#include "base/Utf.h"
#include "svg/SvgDocument.h"

// Layer names in the SVG file: what XML can hold, and the group's id.

namespace rimtext {

namespace {

bool IsControl(char32_t code) { return code < 0x20 || code == 0x7F; }

[[noreturn]] void ThrowBadLayerName(const std::u16string& layer, const std::string& why) {
    throw UserError("画層名 '" + TextForMessage(layer) + "' は SVG ファイルの画層名に使えません (" + why +
                    "). 別の画層を使ってください");
}

// XML's NameStartChar less the colon, and NameChar.
bool IsNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

std::string SvgLayerName(const std::u16string& layer) {
    if (layer.empty()) ThrowBadLayerName(layer, "空の名前");
    for (std::size_t at = 0; at < layer.size();) {
        const Utf16Character next = DecodeUtf16(layer, at);
        at += next.units;
        if (next.lone) ThrowBadLayerName(layer, "対のないサロゲートを含みます");
        if (IsControl(next.code)) ThrowBadLayerName(layer, "制御文字 " + CodePointName(next.code) + " を含みます");
        if (next.code == 0xFFFE || next.code == 0xFFFF)
            ThrowBadLayerName(layer, "文字でない " + CodePointName(next.code) + " を含みます");
    }
    return Utf16ToUtf8(layer);
}

std::string SvgLayerId(std::string_view layer) {
    std::string id;
    bool first = true;
    for (std::size_t at = 0; at < layer.size();) {
        const std::optional<Utf8Character> next = DecodeUtf8(layer, at);
        const char32_t code = next ? next->code : kReplacementCharacter;
        at += next ? next->bytes : 1;
        if (first ? IsNameStart(code) : IsNameChar(code)) {
            AppendUtf8(id, code);
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "_x%02X_", static_cast<unsigned>(code));
            id += escape;
        }
        first = false;
    }
    return id.empty() ? "_" : id;
}

}  // namespace rimtext
