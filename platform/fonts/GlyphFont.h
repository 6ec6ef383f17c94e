#pragma once
// The glyph font of the system the program runs on, and what else the
// programs ask of fonts: a face and style realised as the 200-unit cell
// (fontconfig and FreeType in platform/linux/fonts, GDI in
// platform/windows/fonts), its shaper for the sign options, and the faces
// installed. Both twins implement this header; the programs see nothing
// else of either.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "glyph/GlyphSource.h"
#include "glyph/TextShaper.h"

namespace rimtext {

struct GlyphFontChoice {
    std::string face;  // UTF-8 face name as the user chose it
    bool bold = false;
    bool italic = false;
};

class GlyphFont : public GlyphSource {
public:
    // The family the face name resolved to, for messages.
    virtual std::string FamilyName() const = 0;

    // True when the face's missing-glyph box (.notdef) has no contour: a
    // character the face lacks is then drawn as nothing.
    virtual bool MissingGlyphIsEmpty() = 0;

    // A shaper of this font's own file: the glyph indices it gives are this
    // font's, its metrics are scaled to the same cell. Throws UserError
    // naming the font when the shaper cannot read it.
    virtual std::unique_ptr<TextShaper> OpenShaper() const = 0;
};

// The glyph font of a face and style, as the system resolves the name.
// Throws UserError naming the face, and how the user can choose one (see
// SetFaceChoiceHint), when no installed font provides it: a font the system
// would stand in for it draws other lettering than the user chose.
std::unique_ptr<GlyphFont> OpenGlyphFont(const GlyphFontChoice& choice);

// The message of a face that no installed font provides ends in how the
// user can choose one, which each program says in its own words: the
// window's font button unless the program names its own way (rimtext-cli
// its --font, a plugin its dialog's control). `hint` is a literal; it
// holds for every lookup after the call.
inline constexpr char kWindowFaceChoiceHint[] =
    "使えるフォントは ﾌｫﾝﾄ ボタン, または rimtext-cli --list-fonts で確かめられます";
void SetFaceChoiceHint(const char* hint);

// The messages of a face that cannot be had, with the hint: no installed
// font provides it, or the name is empty.
std::string UnknownFaceMessage(const std::string& face);
std::string EmptyFaceMessage();

// "arial.ttf", "C:\Windows\Fonts\msgothic.ttc": a face named by its font
// file, as text styles of drawings often name it.
bool NamesFontFile(const std::string& face);

struct FontFaceEntry {
    std::string family;
    std::string style;
    // The font file and the face in it, where the system names them (empty
    // where it does not: GDI names faces, not files).
    std::filesystem::path file;
    int faceIndex = 0;
    // The file that a lookup of this face and style takes, where several
    // files hold it (one entry of each face and style is).
    bool used = true;
};

// Every outline face installed, for --list-fonts and the font dialog,
// sorted by family, style, file and index.
std::vector<FontFaceEntry> ListFontFaces();

// A Windows face that the program's alias file binds to an installed face
// where the Windows faces are not installed (Linux), and the family it
// resolves to now (empty when the face it stands for is not installed).
struct FontAlias {
    std::string face;
    std::string family;
};

// The faces of the alias file in the file's order; none where the system
// has the Windows faces themselves (Windows).
std::vector<FontAlias> ListFontAliases();

// One more place of the alias file, looked at after those of the running
// program and of this code's own file: a plugin names the share folder of
// the prefix it was installed with. Takes effect with the next lookup; does
// nothing where there is no alias file.
void AddFontAliasCandidate(std::filesystem::path file);

}  // namespace rimtext
