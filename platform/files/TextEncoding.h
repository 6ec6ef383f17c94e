#pragma once
// Code pages through iconv: the DXF file's (layer names go into the file in
// CP932, Shift_JIS, as a Japanese Windows writes them) and those that
// drawings name in their header ($DWGCODEPAGE).

#include <optional>
#include <string>
#include <string_view>

#include "base/CodePage.h"

namespace rimtext {

// CP932 (Shift_JIS) bytes, or nullopt when the code page cannot hold a
// character of the text (a lone surrogate included); the first such
// character is left in `unencodable`.
std::optional<std::string> ToShiftJis(std::u16string_view text, char32_t* unencodable = nullptr);

// The same as the code page of the DXF file.
class ShiftJisCodePage final : public CodePage {
public:
    std::optional<std::string> Encode(std::u16string_view text, char32_t* unencodable) const override {
        return ToShiftJis(text, unencodable);
    }
    std::optional<std::u16string> Decode(std::string_view bytes) const override;
    std::string Name() const override { return "Shift_JIS"; }
    std::string DxfName() const override { return "ANSI_932"; }
};

// The one Shift_JIS code page the program hands to the Create command.
const CodePage& ShiftJis();

// The code page that a drawing's $DWGCODEPAGE names ("ANSI_932",
// "ansi_1252", "DOS850": compared without regard to case), or nullptr for a
// name it does not know. The code page lives for the process, may be used
// from any thread, and its Name() is the drawing's name for it in capitals
// ("ANSI_932").
const CodePage* DwgCodePage(std::string_view name);

}  // namespace rimtext
