#pragma once
// The code pages drawings name in their header ($DWGCODEPAGE), each with
// the system's own name or number for it: glibc's iconv name on Linux, the
// Windows code page number. One table for both systems, so that they know
// the same names.

#include <cstddef>
#include <span>
#include <string_view>

#include "base/CodePage.h"

namespace rimtext {

struct DwgCodePageName {
    const char* name;       // as drawings name it, in capitals ("ANSI_932")
    const char* iconvName;  // glibc's ("CP932")
    unsigned windowsCodePage;
    // Holds ASCII as it is, so that ASCII text needs no conversion (Johab
    // has a won sign where ASCII has "\", DOS864 an Arabic percent sign).
    bool keepsAscii = true;
};

std::span<const DwgCodePageName> DwgCodePageNames();

// The entry a drawing's name means ("ansi_932", "ISO8859-1", "Macintosh":
// compared without regard to case, "-" as "_"), or nullptr.
const DwgCodePageName* FindDwgCodePageName(std::string_view name);

// The system's code page for entry `index` of DwgCodePageNames(): each
// system's TextEncoding defines it (iconv, the Windows conversion calls);
// the functions of TextEncoding.h are written once on it (CodePages.cpp).
const CodePage& DwgCodePageAt(std::size_t index);

// What both systems' code pages do alike.
bool IsAsciiBytes(std::string_view bytes);
bool IsAsciiText(std::u16string_view text);
// False, with the lone surrogate's code in `unencodable` (when given),
// where the text holds half a pair: no code page can write it.
bool HasNoLoneSurrogate(std::u16string_view text, char32_t* unencodable);

}  // namespace rimtext
