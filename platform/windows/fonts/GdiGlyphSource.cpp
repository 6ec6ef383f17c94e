#include "platform/windows/fonts/GdiGlyphSource.h"

#include <windows.h>
// The W functions are called by name; the macros would rename the
// interface's own GetGlyphOutline and GetCharWidth.
#undef GetGlyphOutline
#undef GetCharWidth

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/UserError.h"
#include "base/Utf.h"
#include "glyph/NativeOutlineWriter.h"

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

// Font tables are big-endian.
int BigSigned16(const std::vector<std::uint8_t>& table, std::size_t at) {
    if (at + 2 > table.size()) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(table[at] << 8 | table[at + 1]));
}
unsigned BigUnsigned16(const std::vector<std::uint8_t>& table, std::size_t at) {
    if (at + 2 > table.size()) return 0;
    return static_cast<unsigned>(table[at] << 8 | table[at + 1]);
}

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

}  // namespace

struct GdiGlyphSource::Impl {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
    std::string face;
    int descent = 0;
    std::vector<std::uint8_t> buffer;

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

    // What the font engines take for the descender: hhea's, else the
    // typographic one, else the Windows descent; in cell units.
    void MeasureDescent() {
        const std::vector<std::uint8_t> os2 = Table(Tag('O', 'S', '/', '2'));
        const std::vector<std::uint8_t> hhea = Table(Tag('h', 'h', 'e', 'a'));
        const std::vector<std::uint8_t> head = Table(Tag('h', 'e', 'a', 'd'));
        long ascender = BigSigned16(hhea, 4), descender = BigSigned16(hhea, 6);
        if (ascender == 0 && descender == 0 && os2.size() >= 72) descender = BigSigned16(os2, 70);
        if (ascender == 0 && descender == 0 && os2.size() >= 78) descender = -static_cast<long>(BigUnsigned16(os2, 76));
        long cell = os2.size() >= 78 ? static_cast<long>(BigUnsigned16(os2, 74)) + BigUnsigned16(os2, 76) : 0;
        if (cell <= 0) cell = ascender - descender;
        if (cell <= 0) cell = static_cast<long>(BigUnsigned16(head, 18));
        descent = DescentInCell(descender, cell);
    }

    void Outline(UINT code, UINT format, char32_t character, std::vector<std::uint8_t>& outline) {
        static constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        GLYPHMETRICS metrics;
        const DWORD size = GetGlyphOutlineW(dc, code, format, &metrics, 0, nullptr, &kIdentity);
        if (size == GDI_ERROR) throw UnloadableGlyph(face, character, 0, "GetGlyphOutlineW が断りました");
        outline.clear();
        if (size == 0) return;
        buffer.resize(size);
        if (GetGlyphOutlineW(dc, code, format, &metrics, size, buffer.data(), &kIdentity) == GDI_ERROR ||
            !RewriteNative(buffer.data(), size, outline))
            throw UnloadableGlyph(face, character, 0, "GetGlyphOutlineW の輪郭を読めません");
    }
};

GdiGlyphSource::GdiGlyphSource(const std::string& face, bool bold, bool italic) : impl_(std::make_unique<Impl>()) {
    const std::u16string wide = Utf8ToUtf16(face);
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
    impl_->face = Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(realised)));
    impl_->MeasureDescent();
}

GdiGlyphSource::~GdiGlyphSource() = default;

std::string GdiGlyphSource::ResolvedFace() const { return impl_->face; }

bool GdiGlyphSource::HasCharacter(char32_t charCode) const {
    if (charCode > 0xFFFF) return false;
    const wchar_t unit = static_cast<wchar_t>(charCode);
    WORD index = 0;
    if (GetGlyphIndicesW(impl_->dc, &unit, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) return false;
    return index != 0xFFFF;
}

void GdiGlyphSource::ReadGlyphOutline(char32_t charCode, std::vector<std::uint8_t>& outline) {
    // A character the font lacks is its missing-glyph box, glyph 0; a blank
    // it lacks is nothing.
    if (!HasCharacter(charCode)) {
        if (IsBlankCharacter(charCode)) {
            outline.clear();
            return;
        }
        impl_->Outline(0, GGO_NATIVE | GGO_GLYPH_INDEX, charCode, outline);
        return;
    }
    impl_->Outline(static_cast<UINT>(charCode), GGO_NATIVE, charCode, outline);
}

std::vector<std::uint8_t> GdiGlyphSource::GetGlyphOutline(char32_t charCode) {
    std::vector<std::uint8_t> outline;
    ReadGlyphOutline(charCode, outline);
    return outline;
}

int GdiGlyphSource::GetCharWidth(char32_t charCode) {
    INT width = 0;
    if (!HasCharacter(charCode)) {
        WORD missing = 0;
        if (!GetCharWidthI(impl_->dc, 0, 1, &missing, &width)) return 0;
        return width;
    }
    const UINT code = static_cast<UINT>(charCode);
    if (!GetCharWidth32W(impl_->dc, code, code, &width)) return 0;
    return width;
}

int GdiGlyphSource::GetDescent() { return impl_->descent; }

}  // namespace rimtext
