#pragma once
// A drawing's strings as the CAD that wrote them meant them. Up to R2004
// they are bytes of the drawing's code page ($DWGCODEPAGE), where a
// character the code page lacks stands as \U+XXXX and one of an East Asian
// code page as \M+nXXXX; from R2007 on they are UTF-8. A CAD reads \U+XXXX
// in a string of any release as the character it names.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/CodePage.h"

namespace rimtext {

class DxfStringDecoder {
public:
    // The code page of \M+n: 1 CP932, 2 CP950, 3 CP949, 4 Johab, 5 CP936,
    // by the names a drawing gives them ("ANSI_932", ...).
    using CodePageByName = std::function<const CodePage*(std::string_view name)>;

    // UTF-8 strings (R2007 and later).
    DxfStringDecoder() = default;
    // Strings in `codePage`, with \M+n escapes through `byName`.
    DxfStringDecoder(const CodePage& codePage, CodePageByName byName);

    // The text of a string value; nullopt when its bytes are not valid in
    // the drawing's encoding.
    std::optional<std::u16string> Decode(std::string_view value) const;
    // The same for an MTEXT's contents, whose own codes are read after:
    // an escaped backslash (\\) is no start of \U+ or \M+, and a
    // backslash or brace that an escape names is escaped again, so that it
    // stays a character.
    std::optional<std::u16string> DecodeMtext(std::string_view value) const;

    bool Utf8() const { return codePage_ == nullptr; }

private:
    std::optional<std::u16string> DecodeEscapes(std::string_view value, bool mtext) const;

    const CodePage* codePage_ = nullptr;
    CodePageByName byName_;
};

// The names of the \M+n code pages, n = 1 to 5; empty for others.
std::string_view DxfMultibyteCodePageName(int index);

}  // namespace rimtext
