/*
 * Turns a face name and style into a font file by asking fontconfig, and lists the faces it knows.
 * ResolveFont and ListFontFaces both load the alias file first, so the order in which callers use
 * them does not matter. ResolveFont builds a pattern, lets fontconfig rewrite and match it, then
 * reads from the answer which styles the program must draw itself. The patterns, sets and object
 * lists obtained from fontconfig are held in unique_ptr and freed on every way out.
 */
#include "platform/FontResolver.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>

#include "output/UserError.h"
#include "platform/ExecutablePath.h"

#ifndef RIMTEXT_SOURCE_FONTS_CONF
#define RIMTEXT_SOURCE_FONTS_CONF ""
#endif

namespace rimtext {
namespace {

constexpr const char* kAliasFileName = "rimtext-fonts.conf";

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Reads the first value only; a missing property gives an empty string. The text fontconfig
// returns belongs to the pattern, so it is copied and may outlive it.
std::string GetString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

int GetInteger(FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch) return fallback;
    return value;
}

// Where the alias file may be: beside the executable (the build tree and a
// portable copy), in the installed share folder, and the source copy for
// programs run from a build tree that lacks the copy.
std::vector<std::filesystem::path> AliasFileCandidates() {
    // For /usr/bin/rimtext the first two candidates are /usr/bin/rimtext-fonts.conf and
    // /usr/share/rimtext/rimtext-fonts.conf.
    const std::filesystem::path exeDir = ExecutablePath().parent_path();
    std::vector<std::filesystem::path> candidates{
        exeDir / kAliasFileName,
        exeDir.parent_path() / "share" / "rimtext" / kAliasFileName,
    };
    if (std::string(RIMTEXT_SOURCE_FONTS_CONF).size() > 0) candidates.emplace_back(RIMTEXT_SOURCE_FONTS_CONF);
    return candidates;
}

}  // namespace

std::filesystem::path LoadRimtextFontAliases() {
    // The lambda runs to its end before any caller gets past call_once, so loaded is never read
    // while it is being written. A run that finds nothing also uses up the flag: the search is not
    // repeated in this process.
    static std::once_flag once;
    static std::filesystem::path loaded;
    std::call_once(once, [] {
        if (!FcInit()) return;
        FcConfig* config = FcConfigGetCurrent();
        for (const auto& candidate : AliasFileCandidates()) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(candidate, error)) continue;
            const auto* name = reinterpret_cast<const FcChar8*>(candidate.c_str());
            // The first file that parses wins; one that fails to parse does not end the search,
            // and the next candidate is tried. FcTrue makes fontconfig report the errors it meets.
            if (FcConfigParseAndLoad(config, name, FcTrue)) {
                loaded = candidate;
                return;
            }
        }
        // Without the file the Windows faces still resolve, to whatever
        // fontconfig finds nearest, as GDI does with an unknown face.
    });
    return loaded;
}

ResolvedFont ResolveFont(const std::string& face, bool bold, bool italic) {
    LoadRimtextFontAliases();

    PatternPtr pattern(FcPatternCreate());
    if (!pattern) throw std::bad_alloc();
    // With an empty face no family is asked for, and fontconfig's defaults decide.
    if (!face.empty()) FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // LOGFONT weight 700 for bold, 400 otherwise.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // The order matters: the configuration's rules, the aliases among them, rewrite the request
    // first, then defaults fill what is still unset, and only then can FcFontMatch compare it with
    // the installed fonts.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    const std::string file = match ? GetString(match.get(), FC_FILE) : std::string();
    if (file.empty()) throw UserError("フォント '" + face + "' に使えるフォントが見つかりません");

    ResolvedFont font;
    font.file = file;
    font.faceIndex = GetInteger(match.get(), FC_INDEX, 0);
    font.family = GetString(match.get(), FC_FAMILY);

    // Bold or italic that the face lacks is drawn by the program, as GDI
    // simulates it. fontconfig's own synthesis rules may already have
    // marked the match (embolden, an oblique matrix) and raised its weight
    // or slant, so both signs count.
    const int weight = GetInteger(match.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcBool embolden = FcFalse;
    FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden);
    // Bold answered by a regular face (weight 80, below demibold's 180) is emboldened; a true bold
    // face (200) without the mark is not. When bold was not asked for, the mark is ignored.
    font.embolden = bold && (embolden == FcTrue || weight < FC_WEIGHT_DEMIBOLD);

    const int slant = GetInteger(match.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcMatrix* matrix = nullptr;
    // xy is the matrix's horizontal shear. A nonzero value means that fontconfig slanted an
    // upright face, even if the match now calls itself italic, so the program still has to draw
    // the slant.
    const bool sheared = FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch &&
                         matrix != nullptr && matrix->xy != 0.0;
    font.slant = italic && (slant == FC_SLANT_ROMAN || sheared);
    return font;
}

std::vector<FontFaceEntry> ListFontFaces() {
    LoadRimtextFontAliases();

    PatternPtr pattern(FcPatternCreate());
    if (!pattern) throw std::bad_alloc();
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // FcFontList fills in only the properties named here, so a field read in the loop below must
    // also be in this list.
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, nullptr), &FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);

    std::vector<FontFaceEntry> faces;
    if (!fonts) return faces;
    faces.reserve(static_cast<std::size_t>(fonts->nfont));
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FontFaceEntry entry;
        entry.family = GetString(font, FC_FAMILY);
        entry.style = GetString(font, FC_STYLE);
        entry.file = GetString(font, FC_FILE);
        entry.faceIndex = GetInteger(font, FC_INDEX, 0);
        if (entry.file.empty()) continue;
        faces.push_back(std::move(entry));
    }
    // File and face index break ties between faces of equal family and style, so the list does not
    // depend on the order in which fontconfig returns them.
    std::sort(faces.begin(), faces.end(), [](const FontFaceEntry& a, const FontFaceEntry& b) {
        return std::tie(a.family, a.style, a.file, a.faceIndex) < std::tie(b.family, b.style, b.file, b.faceIndex);
    });
    return faces;
}

}  // namespace rimtext
