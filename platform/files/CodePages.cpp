// The functions of TextEncoding.h, written once on each system's
// DwgCodePageAt.
#include "platform/files/CodePageNames.h"
#include "platform/files/TextEncoding.h"

namespace rimtext {

namespace {

const CodePage& Cp932() { return *DwgCodePage("ANSI_932"); }

}  // namespace

std::optional<std::string> ToShiftJis(std::u16string_view text, char32_t* unencodable) {
    // CP932 is Microsoft's Shift_JIS, which holds the characters a Japanese
    // Windows writes (glibc's CP932 is that variant).
    return Cp932().Encode(text, unencodable);
}

std::optional<std::u16string> ShiftJisCodePage::Decode(std::string_view bytes) const { return Cp932().Decode(bytes); }

const CodePage& ShiftJis() {
    static const ShiftJisCodePage codePage;
    return codePage;
}

const CodePage* DwgCodePage(std::string_view name) {
    const DwgCodePageName* entry = FindDwgCodePageName(name);
    if (entry == nullptr) return nullptr;
    return &DwgCodePageAt(static_cast<std::size_t>(entry - DwgCodePageNames().data()));
}

}  // namespace rimtext
