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
    int faceIndex = 0;      // FC_INDEX: face in a collection (and named instance)
    std::string family;     // the family fontconfig answered with
    bool embolden = false;  // bold asked for but the face has none
    bool slant = false;     // italic asked for but the face has none
};

// Loads the alias file once per process into the current fontconfig
// configuration (later calls do nothing; safe from any thread). Call before
// any other fontconfig user (Qt included) reads its config. Looks beside the
// executable, then in <prefix>/share/rimtext, then at the source copy.
// Returns the file loaded, empty when none was found or it failed to parse
// (the faces then resolve to fontconfig's nearest font).
std::filesystem::path LoadRimtextFontAliases();

// The font that stands for a face name and style, as GDI would realise a
// LOGFONT of that face (weight 700 for bold): the nearest installed face
// when the name itself is unknown. Throws UserError when fontconfig knows
// no outline font at all.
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
