#pragma once
// A code page that texts are written in for outside readers (the DXF
// file's layer names are CP932 bytes, as a Japanese Windows writes them).
// The platform supplies it; the core sees only this.

#include <optional>
#include <string>
#include <string_view>

namespace rimtext {

class CodePage {
public:
    virtual ~CodePage() = default;
    // The text's bytes, or nullopt when the code page cannot hold one of
    // its characters (a lone surrogate included); the first such character
    // is then left in `unencodable`.
    virtual std::optional<std::string> Encode(std::u16string_view text, char32_t* unencodable) const = 0;
    // Its name as users know it, for messages ("Shift_JIS").
    virtual std::string Name() const = 0;
    // Its name in a DXF file's $DWGCODEPAGE ("ANSI_932"), which tells a
    // reader how to read text that is not ASCII.
    virtual std::string DxfName() const = 0;
};

}  // namespace rimtext
