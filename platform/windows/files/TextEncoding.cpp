// The code pages through the Windows conversion calls (MultiByteToWideChar,
// WideCharToMultiByte), behind the same functions as the iconv ones.
#include "platform/files/TextEncoding.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/Utf.h"
#include "platform/files/CodePageNames.h"

namespace rimtext {

namespace {

class WindowsCodePage final : public CodePage {
public:
    explicit WindowsCodePage(const DwgCodePageName& entry) : entry_(entry) {}

    std::optional<std::string> Encode(std::u16string_view text, char32_t* unencodable) const override {
        if (!HasNoLoneSurrogate(text, unencodable)) return std::nullopt;
        if (text.empty() || (entry_.keepsAscii && IsAsciiText(text))) return std::string(text.begin(), text.end());
        // Character by character, so that the first one the code page lacks
        // can be named; a best fit ("é" as "e") or the default character
        // would put a letter in the file that the user never wrote.
        std::string out;
        for (std::size_t at = 0; at < text.size();) {
            const Utf16Character character = DecodeUtf16(text, at);
            const std::u16string_view one = text.substr(at, character.units);
            if (!Holds(one[0]) || !EncodeOne(one, out)) {
                if (unencodable != nullptr) *unencodable = character.code;
                return std::nullopt;
            }
            at += character.units;
        }
        return out;
    }

    std::optional<std::u16string> Decode(std::string_view bytes) const override {
        if (bytes.empty() || (entry_.keepsAscii && IsAsciiBytes(bytes)))
            return std::u16string(bytes.begin(), bytes.end());
        // Windows' ASCII takes a byte past 0x7F for its low seven bits.
        if (entry_.windowsCodePage == kAscii) return std::nullopt;
        const int size = static_cast<int>(bytes.size());
        const int needed =
            MultiByteToWideChar(entry_.windowsCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
        if (needed <= 0) return std::nullopt;
        std::u16string text(static_cast<std::size_t>(needed), u'\0');
        MultiByteToWideChar(entry_.windowsCodePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                            reinterpret_cast<wchar_t*>(text.data()), needed);
        for (const char16_t unit : text)
            if (!Holds(unit)) return std::nullopt;
        if (entry_.windowsCodePage == kVietnamese) return Composed(text);
        return text;
    }

    std::string Name() const override { return entry_.name; }

private:
    // What Windows gives for bytes that glibc's tables (and the CADs of
    // other systems) leave undefined: a byte undefined in a Windows code
    // page comes back as the C1 control of its number (0x81 of 1252 as
    // U+0081), which only the ISO code pages hold; East Asian code pages
    // read their ranges for user-defined characters as the Private Use
    // Area, and so does CP932 for four single bytes (0xA0, 0xFD to 0xFF).
    // Only CP932's own user-defined range, which glibc reads too, stays.
    bool Holds(char16_t unit) const {
        const unsigned number = entry_.windowsCodePage;
        if (unit >= 0x80 && unit <= 0x9F) return number >= 28591 && number <= 28599;
        if (unit >= 0xE000 && unit <= 0xF8FF) return number == 932 && unit <= 0xE757;
        return true;
    }

    // Vietnamese writes a tone as an accent after its letter; Windows hands
    // the two back as they stand, glibc (and every font's cmap) as one.
    static constexpr unsigned kVietnamese = 1258;
    static constexpr unsigned kAscii = 20127;
    static std::optional<std::u16string> Composed(const std::u16string& text) {
        const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
        const int units = static_cast<int>(text.size());
        const int needed = NormalizeString(NormalizationC, wide, units, nullptr, 0);
        if (needed <= 0) return std::nullopt;
        std::u16string composed(static_cast<std::size_t>(needed), u'\0');
        const int made =
            NormalizeString(NormalizationC, wide, units, reinterpret_cast<wchar_t*>(composed.data()), needed);
        if (made <= 0) return std::nullopt;
        composed.resize(static_cast<std::size_t>(made));
        return composed;
    }

    bool EncodeOne(std::u16string_view one, std::string& out) const {
        const auto* wide = reinterpret_cast<const wchar_t*>(one.data());
        const int units = static_cast<int>(one.size());
        BOOL usedDefault = FALSE;
        char bytes[8];
        const int written = WideCharToMultiByte(entry_.windowsCodePage, WC_NO_BEST_FIT_CHARS, wide, units, bytes,
                                                sizeof bytes, nullptr, &usedDefault);
        if (written <= 0 || usedDefault) return false;
        out.append(bytes, static_cast<std::size_t>(written));
        return true;
    }

    const DwgCodePageName& entry_;
};

}  // namespace

// One per entry of the names' table, made at the first use.
const CodePage& DwgCodePageAt(std::size_t index) {
    static const std::vector<WindowsCodePage> codePages = [] {
        std::vector<WindowsCodePage> made;
        made.reserve(DwgCodePageNames().size());
        for (const DwgCodePageName& entry : DwgCodePageNames()) made.emplace_back(entry);
        return made;
    }();
    return codePages[index];
}

}  // namespace rimtext
