#pragma once
// Face names to font files through fontconfig, with the program's own alias
// file that maps the Windows Japanese faces to their metric-compatible IPA
// faces. No system file is touched: the program keeps a fontconfig
// configuration of its own (the system's rules and fonts plus the alias
// file), passes it to every lookup, and builds it afresh, aliases included,
// when fonts are installed or removed while it runs. The process's default
// configuration, which toolkits may reinitialise at will, is never used.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fonts/GlyphFont.h"

namespace rimtext {

struct ResolvedFont {
    std::filesystem::path file;
    int faceIndex = 0;      // FC_INDEX: face in a collection (and named instance)
    std::string family;     // the family fontconfig answered with
    bool embolden = false;  // bold asked for but the face has none
    bool slant = false;     // italic asked for but the face has none
};

// Builds the program's configuration now rather than at the first lookup
// (safe from any thread; later calls only check that it is up to date).
// Returns the alias file in use, empty when none was found or it failed to
// parse (the Windows faces are then unknown faces). Looks beside the
// executable, then in <prefix>/share/rimtext; code loaded into another
// program (a plugin) also looks from its own file's folder.
std::filesystem::path LoadRimtextFontAliases();

// Lets the program's configuration go: the next lookup starts as a
// process's first lookup does (the start-up benchmark measures that).
void ForgetFontConfiguration();

// Removes the answers that runs of this program keep for its context (see
// ResolveFont): the next lookup asks fontconfig.
void DropKeptFontAnswers();

// How this process's lookups were answered, for the tests and benchmarks.
struct FontLookupCounts {
    int builds = 0;       // configurations built
    int keptAnswers = 0;  // answers kept by an earlier run
};
FontLookupCounts CountFontLookups();

// The font that stands for a face name and style, as GDI would realise a
// LOGFONT of that face (weight 700 for bold). A name that ends in a font
// file's extension (".ttf", ".ttc", ".otf", as text styles of drawings
// often hold, with or without a folder) stands for the face of that
// installed file, in its weight and slant; where no such file is installed,
// for the face that the alias file gives the Windows file of that name
// ("arialbd.ttf" is Liberation Sans Bold, "msgothic.ttc" IPAGothic). Throws
// UserError naming the face when no installed font provides it: fontconfig
// would quietly answer with its nearest face, which draws other lettering
// than the user chose. A face counts as provided when the matched font
// carries its name, or a name that an alias of the configuration binds to
// it (the Windows faces are provided while their IPA faces are installed).
//
// A process's first lookups are answered, where they can be, by the answers
// an earlier run kept (platform/linux/fonts/FontCache.h) in the user's cache folder,
// without loading the configuration; an answer is kept only with the state
// of every file and folder that could change it, and answers nothing once
// one of them changed (fonts installed or removed, the alias file or
// fontconfig's files edited, added or removed).
ResolvedFont ResolveFont(const std::string& face, bool bold, bool italic);

}  // namespace rimtext
