// The faces of Windows as GDI knows them: a face by its name, and every
// outline face installed (EnumFontFamiliesExW). The Windows faces are the
// system's own here: no alias file stands in for them.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "base/UserError.h"
#include "base/Utf.h"
#include "platform/fonts/GlyphFont.h"
#include "platform/fonts/ShapeFontFaces.h"
#include "platform/windows/fonts/FontTables.h"
#include "platform/windows/fonts/GdiGlyphSource.h"

namespace rimtext {

namespace {

std::string Utf8Of(const wchar_t* text) { return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text))); }

struct FaceEnumeration {
    HDC dc = nullptr;
    std::set<std::u16string> families;
    std::set<std::pair<std::string, std::string>> faces;  // family, style
};

bool IsOutlineFace(const TEXTMETRICW* metrics, DWORD fontType) {
    const auto* extended = reinterpret_cast<const NEWTEXTMETRICEXW*>(metrics);
    return (fontType & TRUETYPE_FONTTYPE) != 0 || (extended->ntmTm.ntmFlags & (NTM_PS_OPENTYPE | NTM_TT_OPENTYPE)) != 0;
}

// A family once: its styles are enumerated by its name. The faces GDI
// lists with '@' are the same faces turned for vertical writing.
int CALLBACK OnFamily(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data) {
    auto& enumeration = *reinterpret_cast<FaceEnumeration*>(data);
    if (font->lfFaceName[0] != L'@' && IsOutlineFace(metrics, fontType))
        enumeration.families.insert(std::u16string(reinterpret_cast<const char16_t*>(font->lfFaceName)));
    return 1;
}

// Each style of a family, once whatever the character sets it serves.
int CALLBACK OnStyle(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data) {
    auto& enumeration = *reinterpret_cast<FaceEnumeration*>(data);
    if (!IsOutlineFace(metrics, fontType)) return 1;
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXW*>(font);
    enumeration.faces.emplace(Utf8Of(font->lfFaceName), Utf8Of(full->elfStyle));
    return 1;
}

std::u16string FileNamePart(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The installed font files by the names Windows registered them under (the
// machine's fonts, then the user's own): the file of that name, with its
// folder (the Fonts folder for a bare name).
std::optional<std::u16string> RegisteredFontFile(const std::u16string& fileName) {
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS)
            continue;
        std::optional<std::u16string> found;
        for (DWORD index = 0; !found; ++index) {
            wchar_t name[16384];
            wchar_t data[MAX_PATH * 2];
            DWORD nameSize = static_cast<DWORD>(std::size(name));
            DWORD dataSize = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            const LSTATUS status =
                RegEnumValueW(key, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
            data[dataSize / sizeof(wchar_t)] = L'\0';
            const std::u16string file(reinterpret_cast<const char16_t*>(data));
            if (!SameFaceName(FileNamePart(file), fileName)) continue;
            if (file.find(u'\\') != std::u16string::npos || file.find(u'/') != std::u16string::npos) {
                found = file;
            } else {
                wchar_t windows[MAX_PATH] = {};
                const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
                if (length == 0 || length >= MAX_PATH) continue;
                found = std::u16string(reinterpret_cast<const char16_t*>(windows)) + u"\\Fonts\\" + file;
            }
        }
        RegCloseKey(key);
        if (found) return found;
    }
    return std::nullopt;
}

// A font file's first face as GDI names it: its family (name 1, the
// English one where there is one) and its weight and slant (OS/2).
struct FileFace {
    std::u16string family;
    bool bold = false;
    bool italic = false;
};

class FontFileReader {
public:
    explicit FontFileReader(const std::u16string& path)
        : file_(CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~FontFileReader() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    FontFileReader(const FontFileReader&) = delete;
    FontFileReader& operator=(const FontFileReader&) = delete;

    // `size` bytes from `offset` on; fewer where the file ends.
    std::vector<std::uint8_t> Read(std::uint32_t offset, std::uint32_t size) const {
        std::vector<std::uint8_t> bytes(size);
        OVERLAPPED at{};
        at.Offset = offset;
        DWORD got = 0;
        if (file_ == INVALID_HANDLE_VALUE || size == 0 || !ReadFile(file_, bytes.data(), size, &got, &at)) got = 0;
        bytes.resize(got);
        return bytes;
    }

private:
    HANDLE file_;
};

std::optional<FileFace> FaceOfFontFile(const std::u16string& path) {
    const FontFileReader file(path);
    std::uint32_t start = 0;
    if (const std::vector<std::uint8_t> head = file.Read(0, 16); BigUnsigned32(head, 0) == 0x74746366)  // 'ttcf'
        start = BigUnsigned32(head, 12);
    const std::vector<std::uint8_t> offsets = file.Read(start, 12);
    const std::uint32_t tables = BigUnsigned16(offsets, 4);
    const std::vector<std::uint8_t> directory = file.Read(start + 12, 16 * tables);
    std::vector<std::uint8_t> names, os2;
    for (std::uint32_t i = 0; i < tables && 16 * i + 16 <= directory.size(); ++i) {
        const std::uint32_t tag = BigUnsigned32(directory, 16 * i);
        // No table of a font file runs to a megabyte of names.
        const std::uint32_t length = std::min<std::uint32_t>(BigUnsigned32(directory, 16 * i + 12), 1u << 20);
        if (tag == 0x6E616D65) names = file.Read(BigUnsigned32(directory, 16 * i + 8), length);  // 'name'
        if (tag == 0x4F532F32) os2 = file.Read(BigUnsigned32(directory, 16 * i + 8), length);    // 'OS/2'
    }
    FileFace face;
    const std::uint32_t count = BigUnsigned16(names, 2);
    const std::uint32_t strings = BigUnsigned16(names, 4);
    bool english = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t record = 6 + 12 * static_cast<std::size_t>(i);
        if (BigUnsigned16(names, record) != 3 || BigUnsigned16(names, record + 6) != 1) continue;  // Windows, family
        const bool isEnglish = BigUnsigned16(names, record + 4) == 0x409;
        if (!face.family.empty() && (english || !isEnglish)) continue;
        const std::size_t at = strings + static_cast<std::size_t>(BigUnsigned16(names, record + 10));
        const std::size_t length = BigUnsigned16(names, record + 8);
        if (at + length > names.size()) continue;
        face.family.clear();
        for (std::size_t k = 0; k + 1 < length; k += 2)
            face.family.push_back(static_cast<char16_t>(BigUnsigned16(names, at + k)));
        english = isEnglish;
    }
    if (face.family.empty()) return std::nullopt;
    const std::uint32_t selection = BigUnsigned16(os2, 62);
    face.bold = BigUnsigned16(os2, 4) >= FW_SEMIBOLD || (selection & 0x20) != 0;
    face.italic = (selection & 0x01) != 0;
    return face;
}

}  // namespace

std::unique_ptr<GlyphFont> OpenGlyphFont(const GlyphFontChoice& choice) {
    if (choice.face.empty()) throw UserError(EmptyFaceMessage());
    std::string face = choice.face;
    bool bold = choice.bold;
    bool italic = choice.italic;
    // A font file's name: the face of that installed file, in its weight
    // and slant ("arialbd.ttf" is Arial Bold whatever style is asked for);
    // a file not installed is no face at all.
    // A shape font's name ("txt.shx"): the face that stands in for it, as
    // the Linux alias file binds it there.
    if (const ShapeFontFace* shape = NamesShapeFontFile(face) ? FindShapeFontFace(face) : nullptr) {
        face = shape->kind == ShapeFontKind::JapaneseGothic ? "ＭＳ ゴシック" : "Arial";
        italic = italic || shape->kind == ShapeFontKind::SansItalic;
    } else if (NamesFontFile(face)) {
        const std::optional<std::u16string> file = RegisteredFontFile(FileNamePart(Utf8ToUtf16(face)));
        const std::optional<FileFace> installed = file ? FaceOfFontFile(*file) : std::nullopt;
        if (!installed) throw UserError(UnknownFaceMessage(choice.face));
        face = Utf16ToUtf8(installed->family);
        bold = bold || installed->bold;
        italic = italic || installed->italic;
    }
    auto font = std::make_unique<GdiGlyphSource>(face, bold, italic);
    // GDI would draw the face it stands in for one it lacks: other
    // lettering than the user chose.
    if (!font->ProvidesFace()) throw UserError(UnknownFaceMessage(choice.face));
    return font;
}

std::vector<FontFaceEntry> ListFontFaces() {
    FaceEnumeration enumeration;
    enumeration.dc = CreateCompatibleDC(nullptr);
    if (enumeration.dc == nullptr) return {};
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(enumeration.dc, &all, OnFamily, reinterpret_cast<LPARAM>(&enumeration), 0);
    for (const std::u16string& family : enumeration.families) {
        LOGFONTW styles{};
        styles.lfCharSet = DEFAULT_CHARSET;
        std::copy_n(family.begin(), std::min<std::size_t>(family.size(), LF_FACESIZE - 1), styles.lfFaceName);
        EnumFontFamiliesExW(enumeration.dc, &styles, OnStyle, reinterpret_cast<LPARAM>(&enumeration), 0);
    }
    DeleteDC(enumeration.dc);
    std::vector<FontFaceEntry> faces;
    faces.reserve(enumeration.faces.size());
    for (const auto& [family, style] : enumeration.faces) {
        FontFaceEntry entry;
        entry.family = family;
        entry.style = style;
        faces.push_back(std::move(entry));
    }
    return faces;
}

std::vector<FontAlias> ListFontAliases() { return {}; }

void AddFontAliasCandidate(std::filesystem::path) {}

}  // namespace rimtext
