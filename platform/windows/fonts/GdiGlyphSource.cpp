#include "platform/windows/fonts/GdiGlyphSource.h"

#include <windows.h>
// The W functions are called by name; the macros would rename the
// interface's own GetGlyphOutline and GetCharWidth.
#undef GetGlyphOutline
#undef GetCharWidth

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/UserError.h"
#include "base/Utf.h"
#include "glyph/NativeOutlineWriter.h"
#include "platform/windows/fonts/FontTables.h"

namespace rimtext {

namespace {

constexpr DWORD Tag(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | static_cast<DWORD>(static_cast<unsigned char>(b)) << 8 |
           static_cast<DWORD>(static_cast<unsigned char>(c)) << 16 |
           static_cast<DWORD>(static_cast<unsigned char>(d)) << 24;
}

std::int32_t Read32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);  // little-endian, as the buffer is
    return static_cast<std::int32_t>(v);
}
std::uint16_t Read16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
Fixed16Point ReadPoint(const std::uint8_t* p) { return {Read32(p), Read32(p + 4)}; }

// GDI's outline buffer rewritten for the walk: a spline record of n
// controls is n quadratic curves meeting at the midpoints of neighbouring
// controls; the walk's segment table is made for one curve per record.
// Returns false where the buffer is not what GGO_NATIVE promises.
bool RewriteNative(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& outline) {
    outline.clear();
    NativeOutlineWriter writer(outline);
    writer.Reserve(size * 2);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < kHeaderBytes) return false;
        const std::size_t contourBytes = static_cast<std::uint32_t>(Read32(data + at));
        if (contourBytes < kHeaderBytes || contourBytes > size - at) return false;
        const Fixed16Point start = ReadPoint(data + at + 8);
        writer.BeginContour(start);
        std::size_t record = at + kHeaderBytes;
        const std::size_t end = at + contourBytes;
        while (record < end) {
            if (end - record < kRecordHeadBytes) return false;
            const std::uint16_t type = Read16(data + record);
            const std::size_t count = Read16(data + record + 2);
            const std::uint8_t* points = data + record + kRecordHeadBytes;
            if (count == 0 || (end - record - kRecordHeadBytes) / kPointBytes < count) return false;
            if (type == kPrimLine) {
                for (std::size_t i = 0; i < count; ++i) {
                    writer.Reserve(kRecordHeadBytes + kPointBytes);
                    writer.LineTo(ReadPoint(points + i * kPointBytes));
                }
            } else if (type == kPrimQSpline && count >= 2) {
                for (std::size_t i = 0; i + 1 < count; ++i) {
                    const Fixed16Point control = ReadPoint(points + i * kPointBytes);
                    const Fixed16Point next = ReadPoint(points + (i + 1) * kPointBytes);
                    const Fixed16Point to =
                        i + 2 == count
                            ? next
                            : Fixed16Point{static_cast<std::int32_t>((std::int64_t{control.x} + next.x) / 2),
                                           static_cast<std::int32_t>((std::int64_t{control.y} + next.y) / 2)};
                    writer.QuadTo(control, to);
                }
            } else {
                return false;
            }
            record += kRecordHeadBytes + count * kPointBytes;
        }
        // GDI closes a contour without its last line; the walk, as the
        // font engines hand it over, ends every contour on its start.
        if (!(writer.Current() == start)) {
            writer.Reserve(kRecordHeadBytes + kPointBytes);
            writer.LineTo(start);
        }
        writer.EndContour();
        at = end;
    }
    writer.Finish();
    return true;
}

// A font's character map beyond the 16-bit range, which GDI's character
// calls cannot name: the groups of a format 12 subtable (Windows UCS-4, or
// Unicode full repertoire), in the file's order (ascending, by the format).
struct CharacterGroup {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t glyph = 0;
};
std::vector<CharacterGroup> FullRepertoireGroups(const std::vector<std::uint8_t>& cmap) {
    const unsigned subtables = BigUnsigned16(cmap, 2);
    for (const auto& [platform, encoding] : {std::pair{3u, 10u}, std::pair{0u, 6u}, std::pair{0u, 4u}}) {
        for (unsigned i = 0; i < subtables; ++i) {
            const std::size_t record = 4 + 8 * static_cast<std::size_t>(i);
            if (BigUnsigned16(cmap, record) != platform || BigUnsigned16(cmap, record + 2) != encoding) continue;
            const std::size_t at = BigUnsigned32(cmap, record + 4);
            if (BigUnsigned16(cmap, at) != 12) continue;
            const std::uint32_t count = BigUnsigned32(cmap, at + 12);
            if (at + 16 > cmap.size() || count > (cmap.size() - at - 16) / 12) continue;
            std::vector<CharacterGroup> groups(count);
            for (std::uint32_t g = 0; g < count; ++g) {
                const std::size_t group = at + 16 + 12 * static_cast<std::size_t>(g);
                groups[g] = {BigUnsigned32(cmap, group), BigUnsigned32(cmap, group + 4),
                             BigUnsigned32(cmap, group + 8)};
            }
            return groups;
        }
    }
    return {};
}

}  // namespace

bool SameFaceName(const std::u16string& a, const std::u16string& b) {
    return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.c_str()), -1,
                                reinterpret_cast<const wchar_t*>(b.c_str()), -1, TRUE) == CSTR_EQUAL;
}

struct GdiGlyphSource::Impl {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
    std::string name;          // the face as the user named it, for messages
    std::u16string requested;  // the same, as LOGFONT holds it
    std::u16string face;       // as GDI realised it
    std::u16string family;     // the realised font's family name
    int descent = 0;
    double emSize = 1.0 / 64.0;  // the least FreeType sets, for a font without its tables
    std::vector<std::uint8_t> buffer;
    // The character map beyond the 16-bit range, read when first needed.
    mutable bool groupsRead = false;
    mutable std::vector<CharacterGroup> groups;

    ~Impl() {
        if (dc != nullptr && previous != nullptr) SelectObject(dc, previous);
        if (font != nullptr) DeleteObject(font);
        if (dc != nullptr) DeleteDC(dc);
    }

    std::vector<std::uint8_t> Table(DWORD tag) const {
        const DWORD size = GetFontData(dc, tag, 0, nullptr, 0);
        if (size == GDI_ERROR || size == 0) return {};
        std::vector<std::uint8_t> table(size);
        if (GetFontData(dc, tag, 0, table.data(), size) != size) return {};
        return table;
    }

    // The cell and the em as FreeType takes them from the same tables: the
    // cell is the Windows ascent plus descent (else the font's ascender less
    // its descender, else the em); the descender is hhea's, else the
    // typographic one, else the Windows descent.
    void MeasureCell() {
        const std::vector<std::uint8_t> os2 = Table(Tag('O', 'S', '/', '2'));
        const std::vector<std::uint8_t> hhea = Table(Tag('h', 'h', 'e', 'a'));
        const std::vector<std::uint8_t> head = Table(Tag('h', 'e', 'a', 'd'));
        long ascender = BigSigned16(hhea, 4), descender = BigSigned16(hhea, 6);
        if (ascender == 0 && descender == 0 && os2.size() >= 78) {
            ascender = BigSigned16(os2, 68);
            descender = BigSigned16(os2, 70);
            if (ascender == 0 && descender == 0) {
                ascender = static_cast<long>(BigUnsigned16(os2, 74));
                descender = -static_cast<long>(BigUnsigned16(os2, 76));
            }
        }
        const long unitsPerEm = static_cast<long>(BigUnsigned16(head, 18));
        long cell = os2.size() >= 78 ? static_cast<long>(BigUnsigned16(os2, 74)) + BigUnsigned16(os2, 76) : 0;
        if (cell <= 0) cell = ascender - descender;
        if (cell <= 0) cell = unitsPerEm;
        descent = DescentInCell(descender, cell);
        if (cell > 0) {
            const long long emHeight = std::llround(static_cast<double>(kGlyphCellHeight) * 64.0 *
                                                    static_cast<double>(unitsPerEm) / static_cast<double>(cell));
            emSize = static_cast<double>(std::max<long long>(emHeight, 1)) / 64.0;
        }
    }

    void ReadFamily() {
        const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
        if (size == 0) return;
        std::vector<std::uint8_t> metrics(size);
        auto* outline = reinterpret_cast<OUTLINETEXTMETRICW*>(metrics.data());
        if (GetOutlineTextMetricsW(dc, size, outline) == 0) return;
        const auto at = reinterpret_cast<std::uintptr_t>(outline->otmpFamilyName);
        if (at == 0 || at >= size) return;
        const auto* text = reinterpret_cast<const char16_t*>(metrics.data() + at);
        const std::size_t room = (size - at) / sizeof(char16_t);
        family.assign(text, std::find(text, text + room, u'\0'));
    }

    // The font's glyph for the character, 0 for one it lacks.
    std::uint32_t GlyphOf(char32_t charCode) const {
        if (charCode > 0xFFFF) {
            if (!groupsRead) {
                groups = FullRepertoireGroups(Table(Tag('c', 'm', 'a', 'p')));
                groupsRead = true;
            }
            const auto group = std::lower_bound(groups.begin(), groups.end(), charCode,
                                                [](const CharacterGroup& g, char32_t c) { return g.last < c; });
            if (group == groups.end() || charCode < group->first) return 0;
            return group->glyph + (charCode - group->first);
        }
        const wchar_t unit = static_cast<wchar_t>(charCode);
        WORD index = 0;
        if (GetGlyphIndicesW(dc, &unit, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR || index == 0xFFFF)
            return 0;
        // Glyph 0 is the missing-glyph box, however GDI marks it.
        return index;
    }

    void Outline(UINT code, UINT format, char32_t character, std::vector<std::uint8_t>& outline) {
        static constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        const std::uint32_t index = (format & GGO_GLYPH_INDEX) != 0 ? code : 0;
        GLYPHMETRICS metrics;
        const DWORD size = GetGlyphOutlineW(dc, code, format, &metrics, 0, nullptr, &kIdentity);
        if (size == GDI_ERROR) throw UnloadableGlyph(name, character, index, "GetGlyphOutlineW が断りました");
        outline.clear();
        if (size == 0) return;
        buffer.resize(size);
        if (GetGlyphOutlineW(dc, code, format, &metrics, size, buffer.data(), &kIdentity) == GDI_ERROR ||
            !RewriteNative(buffer.data(), size, outline))
            throw UnloadableGlyph(name, character, index, "GetGlyphOutlineW の輪郭を読めません");
    }

    int Width(std::uint32_t glyph, char32_t character) {
        INT width = 0;
        WORD index = static_cast<WORD>(glyph);
        if (!GetCharWidthI(dc, 0, 1, &index, &width))
            throw UnloadableGlyph(name, character, glyph, "GetCharWidthI が断りました");
        return width;
    }
};

GdiGlyphSource::GdiGlyphSource(const std::string& face, bool bold, bool italic) : impl_(std::make_unique<Impl>()) {
    impl_->name = face;
    impl_->requested = Utf8ToUtf16(face);
    const std::u16string& wide = impl_->requested;
    LOGFONTW logfont{};
    if (wide.size() >= std::size(logfont.lfFaceName))
        throw UserError("フォント名 '" + face + "' が長すぎます (31 文字まで)");
    logfont.lfHeight = kGlyphCellHeight;
    logfont.lfWeight = bold ? FW_BOLD : FW_DONTCARE;
    logfont.lfItalic = italic ? TRUE : FALSE;
    logfont.lfCharSet = DEFAULT_CHARSET;
    std::copy(wide.begin(), wide.end(), logfont.lfFaceName);
    impl_->dc = CreateCompatibleDC(nullptr);
    if (impl_->dc == nullptr) throw UserError("フォント '" + face + "' の描画面を作れません");
    impl_->font = CreateFontIndirectW(&logfont);
    if (impl_->font == nullptr) throw UserError("フォント '" + face + "' を作れません");
    impl_->previous = SelectObject(impl_->dc, impl_->font);
    wchar_t realised[LF_FACESIZE] = {};
    GetTextFaceW(impl_->dc, LF_FACESIZE, realised);
    impl_->face = std::u16string(reinterpret_cast<const char16_t*>(realised));
    impl_->ReadFamily();
    impl_->MeasureCell();
}

GdiGlyphSource::~GdiGlyphSource() = default;

std::string GdiGlyphSource::ResolvedFace() const { return Utf16ToUtf8(impl_->face); }

bool GdiGlyphSource::ProvidesFace() const {
    return !impl_->requested.empty() &&
           (SameFaceName(impl_->requested, impl_->face) || SameFaceName(impl_->requested, impl_->family));
}

std::string GdiGlyphSource::FamilyName() const {
    return Utf16ToUtf8(impl_->family.empty() ? impl_->face : impl_->family);
}

bool GdiGlyphSource::HasCharacter(char32_t charCode) const { return impl_->GlyphOf(charCode) != 0; }

void GdiGlyphSource::ReadGlyphOutline(char32_t charCode, std::vector<std::uint8_t>& outline) {
    // A character the font lacks is its missing-glyph box, glyph 0; a blank
    // it lacks is nothing.
    const std::uint32_t glyph = impl_->GlyphOf(charCode);
    if (glyph == 0) {
        if (IsBlankCharacter(charCode)) {
            outline.clear();
            return;
        }
        impl_->Outline(0, GGO_NATIVE | GGO_GLYPH_INDEX, charCode, outline);
        return;
    }
    // By the character, as the window asks GDI for it; beyond the 16-bit
    // range GDI takes the glyph's index only.
    if (charCode > 0xFFFF) {
        impl_->Outline(glyph, GGO_NATIVE | GGO_GLYPH_INDEX, charCode, outline);
        return;
    }
    impl_->Outline(static_cast<UINT>(charCode), GGO_NATIVE, charCode, outline);
}

std::vector<std::uint8_t> GdiGlyphSource::GetGlyphOutline(char32_t charCode) {
    std::vector<std::uint8_t> outline;
    ReadGlyphOutline(charCode, outline);
    return outline;
}

void GdiGlyphSource::ReadGlyphOutlineByIndex(std::uint32_t glyphIndex, std::vector<std::uint8_t>& outline) {
    impl_->Outline(glyphIndex, GGO_NATIVE | GGO_GLYPH_INDEX, 0, outline);
}

int GdiGlyphSource::GetCharWidth(char32_t charCode) {
    const std::uint32_t glyph = impl_->GlyphOf(charCode);
    if (glyph == 0 || charCode > 0xFFFF) return impl_->Width(glyph, charCode);
    INT width = 0;
    const UINT code = static_cast<UINT>(charCode);
    if (!GetCharWidth32W(impl_->dc, code, code, &width))
        throw UnloadableGlyph(impl_->name, charCode, glyph, "GetCharWidth32W が断りました");
    return width;
}

int GdiGlyphSource::GetGlyphWidth(std::uint32_t glyphIndex) { return impl_->Width(glyphIndex, 0); }

int GdiGlyphSource::GetDescent() { return impl_->descent; }

double GdiGlyphSource::EmSize() const { return impl_->emSize; }

bool GdiGlyphSource::MissingGlyphIsEmpty() {
    std::vector<std::uint8_t> outline;
    ReadGlyphOutlineByIndex(0, outline);
    return outline.empty();
}

GdiGlyphSource::FontFileBytes GdiGlyphSource::FontFile() const {
    const std::string cannot = "フォント '" + impl_->name + "' のファイルを GDI から読めません";
    FontFileBytes file;
    file.bytes = impl_->Table(Tag('t', 't', 'c', 'f'));
    if (file.bytes.empty()) {
        // A file of one face: from its start.
        file.bytes = impl_->Table(0);
        if (file.bytes.empty()) throw UserError(cannot);
        return file;
    }
    // A collection: the face is the one whose table directory is the one
    // GDI gives for the selected face (its data starts there).
    std::uint8_t offsetTable[12] = {};
    if (GetFontData(impl_->dc, 0, 0, offsetTable, sizeof offsetTable) != sizeof offsetTable) throw UserError(cannot);
    const std::size_t tables = static_cast<std::size_t>(offsetTable[4] << 8 | offsetTable[5]);
    std::vector<std::uint8_t> directory(12 + 16 * tables);
    if (GetFontData(impl_->dc, 0, 0, directory.data(), static_cast<DWORD>(directory.size())) != directory.size())
        throw UserError(cannot);
    const std::uint32_t faces = BigUnsigned32(file.bytes, 8);
    for (std::uint32_t face = 0; face < faces && 12 + 4 * static_cast<std::size_t>(face) + 4 <= file.bytes.size();
         ++face) {
        const std::size_t at = BigUnsigned32(file.bytes, 12 + 4 * static_cast<std::size_t>(face));
        if (at <= file.bytes.size() && directory.size() <= file.bytes.size() - at &&
            std::equal(directory.begin(), directory.end(), file.bytes.begin() + static_cast<std::ptrdiff_t>(at))) {
            file.faceIndex = static_cast<int>(face);
            return file;
        }
    }
    throw UserError("フォント '" + impl_->name + "' が, そのフォント集 (TrueType Collection) の中に見つかりません");
}

}  // namespace rimtext
