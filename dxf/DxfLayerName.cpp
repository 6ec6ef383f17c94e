#include <optional>
#include <string>
#include <string_view>

#include "base/UserError.h"
#include "base/Utf.h"
#include "dxf/DxfDocument.h"

// Layer names: DXF's rules for them, and the code page they are written in.

namespace rimtext {

namespace {

// Characters that DXF readers refuse in a layer name, besides control
// characters, which would end the group's value line and start records of
// their own.
constexpr std::u16string_view kForbiddenInLayerNames = u"<>/\\\":;?*|=`";
constexpr std::size_t kMaxLayerNameBytes = 255;

[[noreturn]] void ThrowBadLayerName(const std::u16string& layer, const std::string& why) {
    throw UserError("画層名 '" + TextForMessage(layer) + "' は DXF ファイルの画層名に使えません (" + why +
                    "). 別の画層を使ってください");
}

}  // namespace

std::string DxfLayerName(const std::u16string& layer, const CodePage& codePage) {
    if (layer.empty()) ThrowBadLayerName(layer, "空の名前");
    for (const char32_t code : Utf16ToUtf32(layer)) {
        if (code < 0x20 || code == 0x7F) ThrowBadLayerName(layer, "制御文字 " + CodePointName(code) + " を含みます");
        if (code < 0x80 && kForbiddenInLayerNames.find(static_cast<char16_t>(code)) != std::u16string_view::npos) {
            std::string character;
            AppendUtf8(character, code);
            ThrowBadLayerName(layer, "文字 " + character + " を含みます");
        }
    }
    char32_t unencodable = 0;
    const std::optional<std::string> bytes = codePage.Encode(layer, &unencodable);
    if (!bytes) {
        std::string character;
        AppendUtf8(character, unencodable);
        ThrowBadLayerName(layer, "文字 " + character + " (" + CodePointName(unencodable) + ") は " + codePage.Name() +
                                     " にありません");
    }
    if (bytes->size() > kMaxLayerNameBytes)
        ThrowBadLayerName(layer, std::to_string(bytes->size()) + " バイトあり, 255 バイトを超えます");
    return *bytes;
}

}  // namespace rimtext
