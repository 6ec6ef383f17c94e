#pragma once
// A code page that texts are written in for outside readers (the DXF
// file's layer names are CP932 bytes, as a Japanese Windows writes them;
// a drawing's strings are in the code page its header names).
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
    // The text of the bytes, or nullopt when they are not a valid sequence
    // of the code page (a byte it leaves undefined, a double-byte character
    // cut short): never a guessed or replaced character.
    virtual std::optional<std::u16string> Decode(std::string_view bytes) const = 0;
    // Its name as users know it, for messages ("Shift_JIS").
    virtual std::string Name() const = 0;
    // Its name in a DXF file's $DWGCODEPAGE ("ANSI_932"), which tells a
    // reader how to read text that is not ASCII; by default its name.
    virtual std::string DxfName() const { return Name(); }
};

// ASCII: bytes and characters below 0x80 only. What a caller that knows no
// code page can still read.
const CodePage& AsciiCodePage();

}  // namespace rimtext
