#include "base/CodePage.h"

namespace rimtext {

namespace {

class Ascii final : public CodePage {
public:
    std::optional<std::string> Encode(std::u16string_view text, char32_t* unencodable) const override {
        std::string bytes;
        bytes.reserve(text.size());
        for (char16_t c : text) {
            if (c >= 0x80) {
                if (unencodable != nullptr) *unencodable = c;
                return std::nullopt;
            }
            bytes.push_back(static_cast<char>(c));
        }
        return bytes;
    }
    std::optional<std::u16string> Decode(std::string_view bytes) const override {
        std::u16string text;
        text.reserve(bytes.size());
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
            text.push_back(static_cast<char16_t>(c));
        }
        return text;
    }
    std::string Name() const override { return "ASCII"; }
};

}  // namespace

const CodePage& AsciiCodePage() {
    static const Ascii codePage;
    return codePage;
}

}  // namespace rimtext
