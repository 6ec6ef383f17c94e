#pragma once
// The shape fonts (SHX) that drawings' text styles name, and the kind of
// installed face that stands in for each when a whole drawing is
// converted: a sans for the Latin fonts (upright or slanted as the shape
// font is), a gothic for the Japanese big fonts. Each system binds the
// kinds to its own faces: the Linux alias file (rimtext-fonts.conf) holds a
// rule for every name here, the Windows fonts map them to GDI's faces.
// Symbol, Greek and Cyrillic shape fonts are left out: they put other signs
// on the Latin keys, which no text face draws.

#include <string_view>

namespace rimtext {

enum class ShapeFontKind { Sans, SansItalic, JapaneseGothic };

struct ShapeFontFace {
    std::string_view name;  // the file name in lower case, with ".shx"
    ShapeFontKind kind;
};

inline constexpr ShapeFontFace kShapeFontFaces[] = {
    {"txt.shx", ShapeFontKind::Sans},
    {"monotxt.shx", ShapeFontKind::Sans},
    {"simplex.shx", ShapeFontKind::Sans},
    {"complex.shx", ShapeFontKind::Sans},
    {"romans.shx", ShapeFontKind::Sans},
    {"romand.shx", ShapeFontKind::Sans},
    {"romanc.shx", ShapeFontKind::Sans},
    {"romant.shx", ShapeFontKind::Sans},
    {"italic.shx", ShapeFontKind::SansItalic},
    {"italicc.shx", ShapeFontKind::SansItalic},
    {"italict.shx", ShapeFontKind::SansItalic},
    {"scripts.shx", ShapeFontKind::SansItalic},
    {"scriptc.shx", ShapeFontKind::SansItalic},
    {"gothice.shx", ShapeFontKind::Sans},
    {"gothicg.shx", ShapeFontKind::Sans},
    {"gothici.shx", ShapeFontKind::Sans},
    {"isocp.shx", ShapeFontKind::Sans},
    {"isocp2.shx", ShapeFontKind::Sans},
    {"isocp3.shx", ShapeFontKind::Sans},
    {"isoct.shx", ShapeFontKind::Sans},
    {"isoct2.shx", ShapeFontKind::Sans},
    {"isoct3.shx", ShapeFontKind::Sans},
    {"extfont.shx", ShapeFontKind::JapaneseGothic},
    {"extfont2.shx", ShapeFontKind::JapaneseGothic},
    {"@extfont2.shx", ShapeFontKind::JapaneseGothic},
    {"bigfont.shx", ShapeFontKind::JapaneseGothic},
    {"chineset.shx", ShapeFontKind::JapaneseGothic},
};

// "txt.shx", "C:\\Fonts\\EXTFONT2.SHX": a name that ends in a shape font's
// extension.
inline bool NamesShapeFontFile(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view extension = name.substr(name.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return extension[0] == '.' && lower(extension[1]) == 's' && lower(extension[2]) == 'h' &&
           lower(extension[3]) == 'x';
}

// The entry of a shape font's file name ("TXT.SHX", "txt", a path), or
// nullptr for a name the table does not cover.
inline const ShapeFontFace* FindShapeFontFace(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    for (const ShapeFontFace& entry : kShapeFontFaces) {
        std::string_view name = entry.name;
        // The extension may be left out, as CADs write "txt".
        if (fileName.size() == name.size() - 4) name.remove_suffix(4);
        if (fileName.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
            const char c = fileName[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == name[i];
        }
        if (same) return &entry;
    }
    return nullptr;
}

}  // namespace rimtext
