#pragma once
// Face names to font files through fontconfig, with the program's own alias
// file that maps the Windows Japanese faces to their metric-compatible IPA
// faces. No system file is touched: the aliases are loaded into this
// process's fontconfig configuration only.

#include <filesystem>
#include <string>
#include <vector>

namespace rimtext {

struct ResolvedFont {
    std::filesystem::path file;
    int faceIndex = 0;
    std::string family;     // the family fontconfig answered with
    bool embolden = false;  // bold asked for but the face has none
    bool slant = false;     // italic asked for but the face has none
};

// Loads the alias file once per process (idempotent, thread-compatible).
// Call before any other fontconfig user (Qt included) reads its config.
void LoadRimtextFontAliases();

ResolvedFont ResolveFont(const std::string& face, bool bold, bool italic);

struct FontFaceEntry {
    std::string family;
    std::string style;
    std::filesystem::path file;
    int faceIndex = 0;
};

// Every outline face fontconfig knows, for --list-fonts and the font dialog.
std::vector<FontFaceEntry> ListFontFaces();

}  // namespace rimtext
