#pragma once
// The DXF file's code page: layer names go into the file in CP932
// (Shift_JIS), as a Japanese Windows writes them.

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
    std::string Name() const override { return "Shift_JIS"; }
    std::string DxfName() const override { return "ANSI_932"; }
};

// The one Shift_JIS code page the program hands to the Create command.
const CodePage& ShiftJis();

}  // namespace rimtext
