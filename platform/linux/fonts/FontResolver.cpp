#include "platform/linux/fonts/FontResolver.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include "base/UserError.h"
#include "platform/files/ExecutablePath.h"
#include "platform/linux/fonts/FontCache.h"
#include "platform/linux/fonts/SharedLibrary.h"

extern char** environ;

namespace rimtext {
namespace {

constexpr const char* kAliasFileName = "rimtext-fonts.conf";

// fontconfig, opened when a lookup first needs it: a run answered from the
// kept answers never maps it, nor expat, its parser.
#define RIMTEXT_FONTCONFIG_FUNCTIONS(X) \
    X(FcConfigBuildFonts)               \
    X(FcConfigCreate)                   \
    X(FcConfigDestroy)                  \
    X(FcConfigGetFilename)              \
    X(FcConfigGetCacheDirs)             \
    X(FcConfigGetConfigDirs)            \
    X(FcConfigGetConfigFiles)           \
    X(FcConfigGetFontDirs)              \
    X(FcConfigParseAndLoad)             \
    X(FcConfigSubstitute)               \
    X(FcConfigUptoDate)                 \
    X(FcDefaultSubstitute)              \
    X(FcFontList)                       \
    X(FcFontMatch)                      \
    X(FcFontSetDestroy)                 \
    X(FcInitLoadConfig)                 \
    X(FcObjectSetBuild)                 \
    X(FcObjectSetDestroy)               \
    X(FcPatternAddBool)                 \
    X(FcPatternAddInteger)              \
    X(FcPatternAddString)               \
    X(FcPatternCreate)                  \
    X(FcPatternDestroy)                 \
    X(FcPatternGetBool)                 \
    X(FcPatternGetInteger)              \
    X(FcPatternGetMatrix)               \
    X(FcPatternGetString)               \
    X(FcPatternGetWithBinding)          \
    X(FcStrCmpIgnoreCase)               \
    X(FcStrFree)                        \
    X(FcStrListDone)                    \
    X(FcStrListNext)

struct Fontconfig {
    RIMTEXT_LIBRARY_FUNCTIONS(Fontconfig, RIMTEXT_FONTCONFIG_FUNCTIONS)
};

// Throws UserError when the library cannot be had; the next call tries again.
const Fontconfig& fc() {
    static const Fontconfig functions{SharedLibrary("libfontconfig.so.1")};
    return functions;
}

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { fc().FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
    void operator()(FcFontSet* set) const { fc().FcFontSetDestroy(set); }
};
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { fc().FcObjectSetDestroy(set); }
};
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

const FcChar8* Fc(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

std::string GetString(const FcPattern* pattern, const char* object, int id = 0) {
    FcChar8* value = nullptr;
    if (fc().FcPatternGetString(pattern, object, id, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

int GetInteger(const FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    if (fc().FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch) return fallback;
    return value;
}

PatternPtr NewPattern() {
    PatternPtr pattern(fc().FcPatternCreate());
    if (!pattern) throw std::bad_alloc();
    return pattern;
}

std::mutex extraCandidatesMutex;
std::vector<std::filesystem::path>& ExtraCandidates() {
    static std::vector<std::filesystem::path> candidates;
    return candidates;
}

// Where the alias file may be, found from the executable: beside it (the
// build tree and a portable copy), or in the share folder of the prefix it
// is installed in (<prefix>/bin and <prefix>/share/rimtext). A plugin's
// executable is its host's, so its own file counts as well: beside it, in
// the build tree's bin/ beside its lib/, in <prefix>/share/rimtext from
// <prefix>/lib/<host>/; then what the plugin added.
std::vector<std::filesystem::path> AliasFileCandidates(const std::filesystem::path& executable) {
    const std::filesystem::path exeDir = executable.parent_path();
    std::vector<std::filesystem::path> candidates{
        exeDir / kAliasFileName,
        exeDir.parent_path() / "share" / "rimtext" / kAliasFileName,
    };
    if (const std::filesystem::path module = ModulePath(); !module.empty() && module != executable) {
        const std::filesystem::path moduleDir = module.parent_path();
        candidates.push_back(moduleDir / kAliasFileName);
        candidates.push_back(moduleDir.parent_path() / "bin" / kAliasFileName);
        candidates.push_back(moduleDir.parent_path().parent_path() / "share" / "rimtext" / kAliasFileName);
    }
    std::lock_guard<std::mutex> lock(extraCandidatesMutex);
    candidates.insert(candidates.end(), ExtraCandidates().begin(), ExtraCandidates().end());
    return candidates;
}

// What steers a lookup besides files: the program (fontconfig's rules may
// match its name, and its own code decides), the environment that
// fontconfig reads (which configuration, whose home, which languages are
// preferred) and the places of the alias file in their order.
std::vector<std::string> LookupContext(const std::filesystem::path& executable,
                                       const std::vector<std::filesystem::path>& aliasCandidates) {
    std::vector<std::string> context{"program " + executable.string()};
    for (const char* name :
         {"HOME", "LANG", "LANGUAGE", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
          "XDG_CACHE_HOME", "XDG_CURRENT_DESKTOP", "LD_LIBRARY_PATH", "LD_PRELOAD"}) {
        const char* value = std::getenv(name);
        context.push_back(value == nullptr ? std::string(name) : std::string(name) + "=" + value);
    }
    std::vector<std::string> prefixed;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view entry = *variable;
        if (entry.starts_with("FC_") || entry.starts_with("FONTCONFIG_") || entry.starts_with("LC_"))
            prefixed.emplace_back(entry);
    }
    std::sort(prefixed.begin(), prefixed.end());
    context.insert(context.end(), prefixed.begin(), prefixed.end());
    for (const std::filesystem::path& candidate : aliasCandidates) context.push_back("alias " + candidate.string());
    return context;
}

// Kept answers are not used under a FONTCONFIG_SYSROOT: every path that
// fontconfig reads would then lie below it.
bool AnswersMayBeKept() { return std::getenv("FONTCONFIG_SYSROOT") == nullptr; }

std::filesystem::path HomePath() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::filesystem::path(home) : std::filesystem::path();
}

// Where fontconfig may look for a file that a configuration file includes.
// It lists the files it read, not those it looked for in vain: the user's
// own fonts.conf that appears later changes the answers all the same. A
// relative name is looked for in fontconfig's search folders (and beside
// the including file): listing a place too many costs a stat, one too few
// a stale answer.
void AddIncludedPlaces(const std::filesystem::path& file, const std::vector<std::filesystem::path>& searchFolders,
                       std::vector<std::filesystem::path>& places) {
    std::string text;
    if (std::ifstream in{file, std::ios::binary}) {
        in.seekg(0, std::ios::end);
        text.resize(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
        in.seekg(0);
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    for (std::size_t at = text.find("<include"); at != std::string::npos; at = text.find("<include", at + 1)) {
        const std::size_t tagEnd = text.find('>', at);
        const std::size_t close = tagEnd == std::string::npos ? tagEnd : text.find("</include>", tagEnd);
        if (close == std::string::npos) break;
        const std::string attributes = text.substr(at, tagEnd - at);
        std::string name = text.substr(tagEnd + 1, close - tagEnd - 1);
        const std::size_t first = name.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) continue;
        name = name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
        const std::filesystem::path home = HomePath();
        if (attributes.find("prefix=\"xdg\"") != std::string::npos) {
            const char* configHome = std::getenv("XDG_CONFIG_HOME");
            if (configHome != nullptr && configHome[0] == '/')
                places.push_back(std::filesystem::path(configHome) / name);
            if (!home.empty()) places.push_back(home / ".config" / name);
        } else if (name.starts_with("~")) {
            if (!home.empty()) places.push_back(home / name.substr(name.size() > 1 && name[1] == '/' ? 2 : 1));
        } else if (name.starts_with("/")) {
            places.push_back(name);
        } else {
            places.push_back(file.parent_path() / name);
            for (const std::filesystem::path& folder : searchFolders) places.push_back(folder / name);
        }
    }
}

std::vector<std::filesystem::path> PathsOf(FcStrList* list) {
    std::vector<std::filesystem::path> paths;
    if (list == nullptr) return paths;
    while (FcChar8* path = fc().FcStrListNext(list)) paths.emplace_back(reinterpret_cast<const char*>(path));
    fc().FcStrListDone(list);
    return paths;
}

// Every file and folder whose change could change an answer of the
// configuration: what fontconfig itself watches to tell whether a
// configuration is up to date (the files it read, the folders it read them
// from, its font folders) and what it does not (an include that was
// missing, its own library); then the alias file's places and this
// program's own code. The folders that merely hold a file read are left
// out: files come and go beside the executable (CAD mode's) and the alias
// file, and none of them is read.
std::vector<std::filesystem::path> AnswerDependencies(FcConfig* config, const std::filesystem::path& executable,
                                                      const std::vector<std::filesystem::path>& aliasCandidates) {
    std::vector<std::filesystem::path> files = PathsOf(fc().FcConfigGetConfigFiles(config));
    const std::vector<std::filesystem::path> configFolders = PathsOf(fc().FcConfigGetConfigDirs(config));
    // fontconfig's search folders: FONTCONFIG_PATH's, then its own.
    std::vector<std::filesystem::path> searchFolders;
    if (const char* path = std::getenv("FONTCONFIG_PATH")) {
        for (std::string_view rest = path; !rest.empty();) {
            const std::size_t colon = rest.find(':');
            searchFolders.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    if (FcChar8* main = fc().FcConfigGetFilename(config, reinterpret_cast<const FcChar8*>("fonts.conf"))) {
        searchFolders.push_back(std::filesystem::path(reinterpret_cast<const char*>(main)).parent_path());
        fc().FcStrFree(main);
    }
    std::vector<std::filesystem::path> all;
    for (const std::filesystem::path& file : files) {
        all.push_back(file);
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) AddIncludedPlaces(file, searchFolders, all);
    }
    all.insert(all.end(), configFolders.begin(), configFolders.end());
    const std::vector<std::filesystem::path> fontFolders = PathsOf(fc().FcConfigGetFontDirs(config));
    all.insert(all.end(), fontFolders.begin(), fontFolders.end());
    Dl_info library{};
    if (::dladdr(reinterpret_cast<void*>(fc().FcConfigCreate), &library) != 0 && library.dli_fname != nullptr)
        all.emplace_back(library.dli_fname);
    all.insert(all.end(), aliasCandidates.begin(), aliasCandidates.end());
    all.push_back(ModulePath().empty() ? executable : ModulePath());
    for (std::filesystem::path& path : all) path = path.lexically_normal();
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

ResolvedFont ResolveWith(FcConfig* config, const std::string& face, bool bold, bool italic);

// The program's configuration: the system's rules and font folders, then
// the alias file. Every lookup passes it explicitly, so that nothing a
// toolkit does to the default configuration (Qt reinitialises it when fonts
// change) can take the aliases away.
class ProgramFontConfig {
public:
    // Never destroyed: the process's end takes the configuration with it,
    // where taking it apart would cost a run a few milliseconds more.
    static ProgramFontConfig& Instance() {
        static ProgramFontConfig& instance = *new ProgramFontConfig;
        return instance;
    }

    // Runs `use` with the configuration, brought up to date first: when a
    // font folder changed since it was built, a new one is built with the
    // aliases, so newly installed faces are found and removed ones are not.
    template <typename Use>
    auto With(Use use) {
        std::lock_guard<std::mutex> lock(mutex_);
        Refresh();
        if (config_ == nullptr) throw UserError("フォントの設定 (fontconfig) を読み込めません");
        return use(config_, aliasFile_);
    }

    std::filesystem::path AliasFile() {
        std::lock_guard<std::mutex> lock(mutex_);
        Refresh();
        return aliasFile_;
    }

    // The face lookup: an answer kept from an earlier run while its state
    // holds, so long as this process has no configuration of its own (one
    // it has is brought up to date as fontconfig sees fit); else the
    // configuration's answer, kept for the runs to come.
    ResolvedFont Resolve(const FontRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::filesystem::path executable = ExecutablePath();
        const std::vector<std::filesystem::path> candidates = AliasFileCandidates(executable);
        const std::vector<std::string> context = LookupContext(executable, candidates);
        const bool keeping = AnswersMayBeKept();
        if (config_ == nullptr && keeping) {
            if (std::optional<ResolvedFont> kept =
                    FontAnswerFile(UserFolderPath(UserFolder::Cache), context).Find(context, request)) {
                ++counts_.keptAnswers;
                return *kept;
            }
        }
        Refresh();
        if (config_ == nullptr) throw UserError("フォントの設定 (fontconfig) を読み込めません");
        ResolvedFont font = ResolveWith(config_, request.face, request.bold, request.italic);
        if (keeping && state_ && state_->context == context &&
            kept_.insert(std::make_tuple(request.face, request.bold, request.italic)).second) {
            try {
                FontAnswerFile(PrivateUserFolder(UserFolder::Cache), context).Keep(*state_, request, font);
            } catch (const UserError&) {
                // No cache folder of our own: the next run asks fontconfig again.
            }
        }
        return font;
    }

    void Forget() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (config_ != nullptr) fc().FcConfigDestroy(config_);
        config_ = nullptr;
        aliasFile_.clear();
        state_.reset();
        kept_.clear();
    }

    FontLookupCounts Counts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return counts_;
    }

private:
    ProgramFontConfig() = default;

    void Refresh() {
        // fontconfig sees a change only when a file is newer than the second
        // of the last check (or of the building): within that second a check
        // cannot find one, and skipping it leaves the next check comparing
        // with the earlier second, which misses nothing.
        if (config_ != nullptr && (std::time(nullptr) == checked_ || fc().FcConfigUptoDate(config_))) return;
        std::filesystem::path aliasFile;
        const std::time_t now = std::time(nullptr);
        const auto readFrom = std::chrono::system_clock::now();
        const std::filesystem::path executable = ExecutablePath();
        const std::vector<std::filesystem::path> candidates = AliasFileCandidates(executable);
        FcConfig* fresh = Build(candidates, aliasFile);
        if (fresh == nullptr) return;  // keep what worked before, if anything
        if (config_ != nullptr) fc().FcConfigDestroy(config_);
        config_ = fresh;
        aliasFile_ = aliasFile;
        checked_ = now;
        ++counts_.builds;
        // The state is taken after the reading: a file changed meanwhile
        // shows a time after readFrom, and nothing is kept.
        state_ = SettledFontState(LookupContext(executable, candidates),
                                  AnswerDependencies(config_, executable, candidates), readFrom);
        kept_.clear();
    }

    // The system's configuration as FcInitLoadConfig loads it, without the
    // templates it also reads to describe the files a user may enable
    // (nearly half its work, of no use to a lookup). Where the system's file
    // fails to load, or names no cache folder, FcInitLoadConfig's own
    // remedies are used.
    static FcConfig* LoadSystemConfig() {
#if defined(__SANITIZE_ADDRESS__)
        // fontconfig's parser loses a few hundred bytes of its own per load
        // (2.14); they are not ours to free, and the sanitized tests must
        // not fail on them.
        const __lsan::ScopedDisabler parserLeaks;
#endif
        // Quietly: where it fails, FcInitLoadConfig tells why.
        FcConfig* config = fc().FcConfigCreate();
        if (config != nullptr && fc().FcConfigParseAndLoad(config, nullptr, FcFalse)) {  // honours FONTCONFIG_FILE
            FcStrList* cacheDirs = fc().FcConfigGetCacheDirs(config);
            const bool anyCacheDir = cacheDirs != nullptr && fc().FcStrListNext(cacheDirs) != nullptr;
            if (cacheDirs != nullptr) fc().FcStrListDone(cacheDirs);
            if (anyCacheDir) return config;
        }
        if (config != nullptr) fc().FcConfigDestroy(config);
        return fc().FcInitLoadConfig();
    }

    static FcConfig* Build(const std::vector<std::filesystem::path>& candidates, std::filesystem::path& aliasFile) {
        FcConfig* config = LoadSystemConfig();
        if (config == nullptr) return nullptr;
        for (const auto& candidate : candidates) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(candidate, error)) continue;
            if (fc().FcConfigParseAndLoad(config, Fc(candidate.string()), FcTrue)) {
                aliasFile = candidate;
                break;
            }
        }
        if (!fc().FcConfigBuildFonts(config)) {
            fc().FcConfigDestroy(config);
            return nullptr;
        }
        return config;
    }

    std::mutex mutex_;
    FcConfig* config_ = nullptr;
    std::filesystem::path aliasFile_;
    std::time_t checked_ = 0;                             // the second config_ was built
    std::optional<FontCacheState> state_;                 // what config_ was built from, when settled
    std::set<std::tuple<std::string, bool, bool>> kept_;  // requests kept under state_
    FontLookupCounts counts_;
};

std::string FileNamePart(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFileName(const std::string& a, const std::string& b) { return fc().FcStrCmpIgnoreCase(Fc(a), Fc(b)) == 0; }

// The installed font file of that name (its first face): its family, and
// the weight and slant that the name stands for ("arialbd.ttf" is bold
// whatever style is asked for). Empty when no such file is installed.
struct FontFileFace {
    std::string family;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};
FontFileFace InstalledFontFile(FcConfig* config, const std::string& face) {
    const std::string wanted = FileNamePart(face);
    PatternPtr pattern = NewPattern();
    ObjectSetPtr objects(fc().FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr));
    FontSetPtr fonts(fc().FcFontList(config, pattern.get(), objects.get()));
    FontFileFace found;
    int bestIndex = 0;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            const FcPattern* font = fonts->fonts[i];
            if (!SameFileName(FileNamePart(GetString(font, FC_FILE)), wanted)) continue;
            const int index = GetInteger(font, FC_INDEX, 0);
            const std::string name = GetString(font, FC_FAMILY);
            if (!name.empty() && (found.family.empty() || index < bestIndex)) {
                found = {name, GetInteger(font, FC_WEIGHT, FC_WEIGHT_REGULAR),
                         GetInteger(font, FC_SLANT, FC_SLANT_ROMAN)};
                bestIndex = index;
            }
        }
    }
    return found;
}

// The family names that the request stands for after the configuration's
// substitution: the name itself, and every name an alias bound to it
// strongly ("same" or "strong"). Weakly bound names are the generic
// fallbacks (sans-serif and its defaults) that stand for any face at all.
std::vector<std::string> AcceptedFamilies(const FcPattern* substituted, const std::string& asked) {
    std::vector<std::string> accepted{asked};
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    for (int id = 0; fc().FcPatternGetWithBinding(substituted, FC_FAMILY, id, &value, &binding) == FcResultMatch;
         ++id) {
        if (value.type == FcTypeString && binding != FcValueBindingWeak)
            accepted.emplace_back(reinterpret_cast<const char*>(value.u.s));
    }
    return accepted;
}

// Family names compare as fontconfig compares them: blanks and the case of
// ASCII letters do not count.
std::string FamilyKey(std::string_view name) {
    std::string key;
    for (char c : name) {
        if (c == ' ') continue;
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return key;
}

bool ProvidesFamily(const FcPattern* match, const std::vector<std::string>& accepted) {
    FcChar8* name = nullptr;
    for (int id = 0; fc().FcPatternGetString(match, FC_FAMILY, id, &name) == FcResultMatch; ++id) {
        const std::string key = FamilyKey(reinterpret_cast<const char*>(name));
        for (const std::string& family : accepted)
            if (FamilyKey(family) == key) return true;
    }
    return false;
}

ResolvedFont ResolveWith(FcConfig* config, const std::string& face, bool bold, bool italic) {
    if (face.empty()) throw UserError(EmptyFaceMessage());
    // A font file's name: the installed file of that name, else the file
    // name itself, which the alias file turns into the face standing in for
    // that Windows file (and its weight and slant: "arialbd.ttf" is Liberation
    // Sans Bold); a file name that neither knows is no face at all.
    std::string family = face;
    if (NamesFontFile(face)) {
        const FontFileFace installed = InstalledFontFile(config, face);
        family = installed.family.empty() ? FileNamePart(face) : installed.family;
        bold = bold || installed.weight >= FC_WEIGHT_DEMIBOLD;
        italic = italic || installed.slant != FC_SLANT_ROMAN;
    }

    PatternPtr pattern = NewPattern();
    fc().FcPatternAddString(pattern.get(), FC_FAMILY, Fc(family));
    // LOGFONT weight 700 for bold, 400 otherwise.
    fc().FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc().FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc().FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    fc().FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    fc().FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    fc().FcDefaultSubstitute(pattern.get());
    // The style the request stands for now: an alias of a bold or italic
    // font file sets it.
    bold = bold || GetInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD;
    italic = italic || GetInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;

    FcResult result = FcResultNoMatch;
    PatternPtr match(fc().FcFontMatch(config, pattern.get(), &result));
    const std::string file = match ? GetString(match.get(), FC_FILE) : std::string();
    if (file.empty() || !ProvidesFamily(match.get(), AcceptedFamilies(pattern.get(), family)))
        throw UserError(UnknownFaceMessage(face));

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
    fc().FcPatternGetBool(match.get(), FC_EMBOLDEN, 0, &embolden);
    font.embolden = bold && (embolden == FcTrue || weight < FC_WEIGHT_DEMIBOLD);

    const int slant = GetInteger(match.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcMatrix* matrix = nullptr;
    const bool sheared = fc().FcPatternGetMatrix(match.get(), FC_MATRIX, 0, &matrix) == FcResultMatch &&
                         matrix != nullptr && matrix->xy != 0.0;
    font.slant = italic && (slant == FC_SLANT_ROMAN || sheared);
    return font;
}

// The faces that the alias file names: the first family of each <alias>.
std::vector<std::string> AliasFaces(const std::filesystem::path& aliasFile) {
    std::vector<std::string> faces;
    std::ifstream in(aliasFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string open = "<family>";
    const std::string close = "</family>";
    for (std::size_t at = text.find("<alias"); at != std::string::npos; at = text.find("<alias", at + 1)) {
        const std::size_t begin = text.find(open, at);
        const std::size_t end = begin == std::string::npos ? begin : text.find(close, begin);
        if (end == std::string::npos) break;
        faces.push_back(text.substr(begin + open.size(), end - begin - open.size()));
    }
    return faces;
}

}  // namespace

std::filesystem::path LoadRimtextFontAliases() { return ProgramFontConfig::Instance().AliasFile(); }

void ForgetFontConfiguration() { ProgramFontConfig::Instance().Forget(); }

void AddFontAliasCandidate(std::filesystem::path file) {
    {
        std::lock_guard<std::mutex> lock(extraCandidatesMutex);
        ExtraCandidates().push_back(std::move(file));
    }
    ProgramFontConfig::Instance().Forget();
}

ResolvedFont ResolveFont(const std::string& face, bool bold, bool italic) {
    return ProgramFontConfig::Instance().Resolve(FontRequest{face, bold, italic});
}

FontLookupCounts CountFontLookups() { return ProgramFontConfig::Instance().Counts(); }

void DropKeptFontAnswers() {
    const std::filesystem::path executable = ExecutablePath();
    const std::vector<std::string> context = LookupContext(executable, AliasFileCandidates(executable));
    std::error_code error;
    std::filesystem::remove(FontAnswerFile(UserFolderPath(UserFolder::Cache), context).Path(), error);
}

std::vector<FontFaceEntry> ListFontFaces() {
    return ProgramFontConfig::Instance().With([](FcConfig* config, const std::filesystem::path&) {
        PatternPtr pattern = NewPattern();
        fc().FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
        fc().FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
        ObjectSetPtr objects(
            fc().FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr));
        FontSetPtr fonts(fc().FcFontList(config, pattern.get(), objects.get()));

        std::vector<FontFaceEntry> faces;
        if (!fonts) return faces;
        faces.reserve(static_cast<std::size_t>(fonts->nfont));
        std::vector<std::pair<bool, bool>> styles;  // bold, italic: as a run asks for the face
        for (int i = 0; i < fonts->nfont; ++i) {
            const FcPattern* font = fonts->fonts[i];
            FontFaceEntry entry;
            entry.family = GetString(font, FC_FAMILY);
            entry.style = GetString(font, FC_STYLE);
            entry.file = GetString(font, FC_FILE);
            entry.faceIndex = GetInteger(font, FC_INDEX, 0);
            if (entry.file.empty()) continue;
            faces.push_back(std::move(entry));
            styles.emplace_back(GetInteger(font, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD,
                                GetInteger(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN);
        }
        std::vector<std::size_t> order(faces.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto key = [&](std::size_t i) {
            const FontFaceEntry& f = faces[i];
            return std::tie(f.family, f.style, f.file, f.faceIndex);
        };
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
        std::vector<FontFaceEntry> sorted;
        sorted.reserve(faces.size());
        for (std::size_t begin = 0; begin < order.size();) {
            std::size_t end = begin + 1;
            auto same = [&](std::size_t a, std::size_t b) {
                return faces[a].family == faces[b].family && faces[a].style == faces[b].style;
            };
            while (end < order.size() && same(order[begin], order[end])) ++end;
            // A face and style from several files (an older package of the
            // same fonts beside a newer one): the one the lookup takes is
            // the face, whatever the files' order.
            std::size_t used = begin;
            if (end - begin > 1) {
                const auto [bold, italic] = styles[order[begin]];
                try {
                    const ResolvedFont font = ResolveWith(config, faces[order[begin]].family, bold, italic);
                    // Links to one file (a system's alternatives) are one
                    // file: the first name of it stays.
                    auto takes = [&](std::size_t k) {
                        std::error_code error;
                        return faces[order[k]].faceIndex == font.faceIndex &&
                               (faces[order[k]].file == font.file ||
                                std::filesystem::equivalent(faces[order[k]].file, font.file, error));
                    };
                    for (std::size_t k = end; k-- > begin;)
                        if (takes(k)) used = k;
                } catch (const UserError&) {
                    // Not a face the lookup gives for its family: the first.
                }
            }
            for (std::size_t k = begin; k < end; ++k) {
                sorted.push_back(std::move(faces[order[k]]));
                sorted.back().used = k == used;
            }
            begin = end;
        }
        return sorted;
    });
}

std::vector<FontAlias> ListFontAliases() {
    return ProgramFontConfig::Instance().With([](FcConfig* config, const std::filesystem::path& aliasFile) {
        std::vector<FontAlias> aliases;
        for (const std::string& face : AliasFaces(aliasFile)) {
            FontAlias alias{face, {}};
            try {
                alias.family = ResolveWith(config, face, false, false).family;
            } catch (const UserError&) {
                // Its IPA face is not installed: listed without a family.
            }
            aliases.push_back(std::move(alias));
        }
        return aliases;
    });
}

}  // namespace rimtext
