#include "platform/linux/fonts/FreeTypeGlyphSource.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "base/UserError.h"
#include "glyph/NativeOutlineWriter.h"
#include "platform/linux/fonts/FontResolver.h"

namespace rimtext {
namespace {

// A cubic is cut into quadratic pieces that stay within 1/64 of a unit of
// it; the margin leaves room for rounding the pieces' points to 16.16.
constexpr double kRoundingMargin = 8.0;
constexpr double kCubicTolerance = 65536.0 / 64.0 - kRoundingMargin;

constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT;

// GDI's simulated italic shears x by a quarter of y (about 14 degrees).
constexpr FT_Fixed kItalicShear = 0x4000;

std::int32_t ToFixed16(double value) {
    const double rounded = std::nearbyint(value);
    constexpr double limit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(rounded, -limit, limit));
}

// One cubic from the writer's current point, as quadratic pieces of equal
// parameter length. A piece's midpoint quadratic strays from its cubic by
// at most sqrt(3)/36 * |P3 - 3 P2 + 3 P1 - P0|, and that third difference
// shrinks with the cube of the piece length, so the piece count follows
// directly from the bound.
void AppendCubic(NativeOutlineWriter& writer, const Fixed16Point& c1, const Fixed16Point& c2, const Fixed16Point& end,
                 double tolerance) {
    const Fixed16Point p0 = writer.Current();
    const double x0 = p0.x, y0 = p0.y, x1 = c1.x, y1 = c1.y, x2 = c2.x, y2 = c2.y, x3 = end.x, y3 = end.y;
    const double dx = x3 - 3 * x2 + 3 * x1 - x0;
    const double dy = y3 - 3 * y2 + 3 * y1 - y0;
    const double error = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy);
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::cbrt(error / tolerance))));

    // B(t) = a t^3 + b t^2 + c t + P0, B'(t) = 3a t^2 + 2b t + c.
    const double ax = dx, ay = dy;
    const double bx = 3 * (x2 - 2 * x1 + x0), by = 3 * (y2 - 2 * y1 + y0);
    const double cx = 3 * (x1 - x0), cy = 3 * (y1 - y0);
    auto point = [&](double t, double& x, double& y) {
        x = ((ax * t + bx) * t + cx) * t + x0;
        y = ((ay * t + by) * t + cy) * t + y0;
    };
    auto tangent = [&](double t, double& x, double& y) {
        x = (3 * ax * t + 2 * bx) * t + cx;
        y = (3 * ay * t + 2 * by) * t + cy;
    };

    const double h = 1.0 / pieces;
    double sx = x0, sy = y0, sdx = cx, sdy = cy;  // piece start and B' there
    for (int i = 1; i <= pieces; ++i) {
        const double t = i * h;
        double ex, ey, edx, edy;
        if (i == pieces) {
            ex = x3;
            ey = y3;
        } else {
            point(t, ex, ey);
        }
        tangent(t, edx, edy);
        // Midpoint quadratic of the piece: (3 (S1 + S2) - (S0 + S3)) / 4
        // with S1 = S0 + h/3 B'(t0) and S2 = S3 - h/3 B'(t1).
        const double qx = (2 * (sx + ex) + h * (sdx - edx)) / 4;
        const double qy = (2 * (sy + ey) + h * (sdy - edy)) / 4;
        const Fixed16Point pieceEnd = i == pieces ? end : Fixed16Point{ToFixed16(ex), ToFixed16(ey)};
        writer.QuadTo({ToFixed16(qx), ToFixed16(qy)}, pieceEnd);
        sx = ex;
        sy = ey;
        sdx = edx;
        sdy = edy;
    }
}

// FreeType hands the outline over as move_to/line_to/conic_to/cubic_to
// calls. With a shift of 10 its points arrive as 16.16 values, and the
// midpoints it makes between two conic controls are exact there. It ends
// every contour on its start point (a last line or the last curve), as the
// layout closes its contours.
using OutlineIndex = std::remove_pointer_t<decltype(FT_Outline::contours)>;

// 26.6 shifted to 16.16, kept inside the range a FIXED can hold.
std::int32_t ToFixed16(FT_Pos value) {
    constexpr FT_Pos limit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp<FT_Pos>(value, -limit, limit));
}

Fixed16Point ToFixed16Shifted(const FT_Vector* v) { return {ToFixed16(v->x), ToFixed16(v->y)}; }

struct DecomposeTarget {
    NativeOutlineWriter& writer;
    double cubicTolerance = kCubicTolerance;  // 16.16 units
    bool open = false;
};

DecomposeTarget& TargetOf(void* user) { return *static_cast<DecomposeTarget*>(user); }

int MoveTo(const FT_Vector* to, void* user) {
    DecomposeTarget& target = TargetOf(user);
    if (target.open) target.writer.EndContour();
    target.writer.BeginContour(ToFixed16Shifted(to));
    target.open = true;
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    TargetOf(user).writer.LineTo(ToFixed16Shifted(to));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    TargetOf(user).writer.QuadTo(ToFixed16Shifted(control), ToFixed16Shifted(to));
    return 0;
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    DecomposeTarget& target = TargetOf(user);
    AppendCubic(target.writer, ToFixed16Shifted(control1), ToFixed16Shifted(control2), ToFixed16Shifted(to),
                target.cubicTolerance);
    return 0;
}

constexpr FT_Outline_Funcs kOutlineFuncs{MoveTo, LineTo, ConicTo, CubicTo, 10, 0};

// One contour as FreeType's decomposition is to walk it. The layout starts
// a contour at its first on-curve point, where FreeType would start at the
// last point or at a midpoint: such a contour is turned round to begin
// there. A cubic control that does not start a pair ending on an on-curve
// point is taken as a line point, and one right after a conic control ends
// that control's segment first; FreeType would refuse either. A contour of
// off-curve points alone is walked as it stands when all of them are conic
// (FreeType starts it at the midpoint of its last and first point) and left
// out otherwise.
class ContourView {
public:
    // False when the contour is left out.
    bool Prepare(const FT_Outline& outline, int first, int last) {
        const int n = last - first + 1;
        const char* tags = outline.tags + first;
        int start = -1;
        bool cubic = false;
        for (int k = 0; k < n; ++k) {
            const char tag = FT_CURVE_TAG(tags[k]);
            if (tag == FT_CURVE_TAG_ON && start < 0) start = k;
            cubic = cubic || (tag != FT_CURVE_TAG_ON && tag != FT_CURVE_TAG_CONIC);
        }
        if (start < 0 && cubic) return false;
        if (start <= 0 && !cubic) return View(outline.points + first, outline.tags + first, n);

        points_.clear();
        tags_.clear();
        auto point = [&](int k) { return outline.points[first + k % n]; };
        auto tag = [&](int k) { return FT_CURVE_TAG(tags[k % n]); };
        auto put = [&](const FT_Vector& p, char t) {
            points_.push_back(p);
            tags_.push_back(t);
        };
        put(point(start), FT_CURVE_TAG_ON);
        bool afterConic = false;
        for (int k = start + 1; k < start + n; ++k) {
            const char t = tag(k);
            if (t == FT_CURVE_TAG_ON || t == FT_CURVE_TAG_CONIC) {
                put(point(k), t);
                afterConic = t == FT_CURVE_TAG_CONIC;
                continue;
            }
            if (afterConic) put(point(k), FT_CURVE_TAG_ON);
            afterConic = false;
            if (k + 2 <= start + n && tag(k + 1) == FT_CURVE_TAG_CUBIC && tag(k + 2) == FT_CURVE_TAG_ON) {
                put(point(k), FT_CURVE_TAG_CUBIC);
                put(point(k + 1), FT_CURVE_TAG_CUBIC);
                ++k;
            } else {
                put(point(k), FT_CURVE_TAG_ON);
            }
        }
        // An outline no font loader makes could double past what a
        // contour may hold.
        if (points_.size() > static_cast<std::size_t>(std::numeric_limits<OutlineIndex>::max())) return false;
        return View(points_.data(), tags_.data(), static_cast<int>(points_.size()));
    }

    FT_Outline* Outline() { return &outline_; }

private:
    bool View(FT_Vector* points, char* tags, int n) {
        end_ = static_cast<OutlineIndex>(n - 1);
        outline_.n_contours = 1;
        outline_.n_points = static_cast<decltype(outline_.n_points)>(n);
        outline_.points = points;
        outline_.tags = tags;
        outline_.contours = &end_;
        outline_.flags = 0;
        return true;
    }

    std::vector<FT_Vector> points_;
    std::vector<char> tags_;
    OutlineIndex end_ = 0;
    FT_Outline outline_{};
};

// FreeType's own words for its error codes: the library is built without
// FT_Error_String's table, so the table is made here from its error list.
std::string FreeTypeErrorText(FT_Error error) {
#undef FTERRORS_H_
#define FT_ERROR_START_LIST   \
    static constexpr struct { \
        FT_Error code;        \
        const char* text;     \
    } kErrors[] = {
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_END_LIST \
    }                     \
    ;
#include FT_ERRORS_H
    for (const auto& known : kErrors)
        if (known.code == FT_ERROR_BASE(error)) return std::string("FreeType: ") + known.text;
    return "FreeType のエラー " + std::to_string(error);
}

}  // namespace

struct FreeTypeGlyphSource::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ResolvedFont font;
    std::string name;  // the face as the user named it, for messages
    bool symbolCharmap = false;
    std::unordered_map<FT_UInt, int> widths;  // advance per glyph index
    ContourView contourView;                  // kept from glyph to glyph
    // The glyph that the slot holds as Load left it: asked for its width
    // and then its outline, a glyph is loaded once.
    std::optional<FT_UInt> loaded;
    bool cubic = false;                       // PostScript outlines
    double cubicTolerance = kCubicTolerance;  // 16.16 units
    int descent = 0;                          // of the cell, in its units
    double emSize = 0.0;                      // the em, in units of the cell

    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    void Open(const std::string& faceName);
    FT_UInt GlyphIndex(char32_t c) const;
    // The glyph in the slot; throws UnloadableGlyph naming `character`
    // (0: the glyph's index) when FreeType refuses it.
    FT_GlyphSlot Load(FT_UInt glyph, char32_t character);
};

void FreeTypeGlyphSource::Impl::Open(const std::string& faceName) {
    name = faceName.empty() ? font.file.string() : faceName;
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType could not be initialised");
    if (FT_New_Face(library, font.file.c_str(), font.faceIndex, &face) != 0) {
        face = nullptr;
        throw UserError("フォント '" + name + "' を開けません: " + font.file.string());
    }
    if (!FT_IS_SCALABLE(face)) {
        throw UserError("フォント '" + name + "' はアウトラインフォントではありません: " + font.file.string());
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        symbolCharmap = FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
    }
    if (font.family.empty() && face->family_name) font.family = face->family_name;
    // Only TrueType outlines are quadratic throughout.
    const char* format = FT_Get_Font_Format(face);
    cubic = format == nullptr || std::strcmp(format, "TrueType") != 0;

    // GDI realises a positive LOGFONT height as the cell height: the
    // Windows ascent plus descent of the font become 200 units.
    long cell = 0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) cell = static_cast<long>(os2->usWinAscent) + os2->usWinDescent;
    if (cell <= 0) cell = static_cast<long>(face->ascender) - face->descender;
    if (cell <= 0) cell = face->units_per_EM;
    // The font's own descender line (hhea, as FreeType gives it): a CAD
    // aligns a TEXT's bottom there. The Windows descent below the cell
    // reaches further, with the room the font leaves under its letters.
    descent = DescentInCell(face->descender, cell);
    const FT_F26Dot6 emHeight = static_cast<FT_F26Dot6>(
        std::llround(static_cast<double>(kGlyphCellHeight) * 64.0 * face->units_per_EM / static_cast<double>(cell)));
    emSize = static_cast<double>(std::max<FT_F26Dot6>(emHeight, 1)) / 64.0;
    if (FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(emHeight, 1), 72, 72) != 0) {
        throw UserError("フォント '" + name + "' の大きさを設定できません: " + font.file.string());
    }
}

FT_UInt FreeTypeGlyphSource::Impl::GlyphIndex(char32_t c) const {
    FT_UInt glyph = FT_Get_Char_Index(face, c);
    // Symbol fonts map their characters into U+F000..U+F0FF.
    if (glyph == 0 && symbolCharmap && c < 0x100) glyph = FT_Get_Char_Index(face, 0xF000 | c);
    return glyph;
}

FT_GlyphSlot FreeTypeGlyphSource::Impl::Load(FT_UInt glyph, char32_t character) {
    if (loaded == glyph) return face->glyph;
    loaded.reset();
    // The font's own hinting, as GDI applies it; never FreeType's
    // auto-hinter, which GDI lacks (a font without instructions is drawn
    // as scaled), and never an embedded bitmap.
    if (const FT_Error error = FT_Load_Glyph(face, glyph, kLoadFlags); error != 0)
        throw UnloadableGlyph(name, character, glyph, FreeTypeErrorText(error));
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        throw UnloadableGlyph(name, character, glyph, "アウトラインのない字形です");
    if (font.embolden) FT_GlyphSlot_Embolden(slot);  // also widens the advance
    if (font.slant) {
        const FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    widths.try_emplace(glyph, static_cast<int>((slot->advance.x + 32) >> 6));
    loaded = glyph;
    return slot;
}

FreeTypeGlyphSource::FreeTypeGlyphSource(const GlyphFontChoice& choice) : impl_(std::make_unique<Impl>()) {
    impl_->font = ResolveFont(choice.face, choice.bold, choice.italic);
    impl_->Open(choice.face);
}

FreeTypeGlyphSource::FreeTypeGlyphSource(const ResolvedFont& font) : impl_(std::make_unique<Impl>()) {
    impl_->font = font;
    impl_->Open({});
}

FreeTypeGlyphSource::~FreeTypeGlyphSource() = default;

std::unique_ptr<GlyphFont> OpenGlyphFont(const GlyphFontChoice& choice) {
    return std::make_unique<FreeTypeGlyphSource>(choice);
}

std::vector<std::uint8_t> FreeTypeGlyphSource::GetGlyphOutline(char32_t charCode) {
    std::vector<std::uint8_t> bytes;
    ReadGlyphOutline(charCode, bytes);
    return bytes;
}

void FreeTypeGlyphSource::ReadGlyphOutline(char32_t charCode, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const FT_UInt glyph = impl_->GlyphIndex(charCode);
    // A blank stays blank even where the font lacks it.
    if (glyph == 0 && IsBlankCharacter(charCode)) return;
    // Any other missing character draws the font's .notdef glyph (glyph 0),
    // as GDI draws the font's default character.
    ReadOutline(glyph, charCode, bytes);
}

void FreeTypeGlyphSource::ReadGlyphOutlineByIndex(std::uint32_t glyph, std::vector<std::uint8_t>& bytes) {
    ReadOutline(glyph, 0, bytes);
}

void FreeTypeGlyphSource::ReadOutline(std::uint32_t glyph, char32_t character, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const FT_GlyphSlot slot = impl_->Load(glyph, character);
    const FT_Outline& outline = slot->outline;
    if (outline.n_contours <= 0) return;

    // Enough for quadratic outlines: a header per contour and at most one
    // spline record per point. Cubics grow the buffer as they need.
    NativeOutlineWriter writer(bytes);
    writer.Reserve(kHeaderBytes * static_cast<std::size_t>(outline.n_contours) +
                   kSplineRecordBytes * static_cast<std::size_t>(outline.n_points));
    DecomposeTarget target{writer, impl_->cubicTolerance};
    ContourView& view = impl_->contourView;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        if (last >= first && last < outline.n_points && view.Prepare(outline, first, last))
            FT_Outline_Decompose(view.Outline(), &kOutlineFuncs, &target);
        first = last + 1;
    }
    if (target.open) writer.EndContour();
    writer.Finish();
}

int FreeTypeGlyphSource::GetCharWidth(char32_t charCode) { return Width(impl_->GlyphIndex(charCode), charCode); }

int FreeTypeGlyphSource::GetGlyphWidth(std::uint32_t glyph) { return Width(glyph, 0); }

int FreeTypeGlyphSource::Width(std::uint32_t glyph, char32_t character) {
    if (const auto known = impl_->widths.find(glyph); known != impl_->widths.end()) return known->second;
    impl_->Load(glyph, character);
    return impl_->widths.at(glyph);
}

double FreeTypeGlyphSource::SetCubicTolerance(double units) {
    if (!(units > 0.0) || !std::isfinite(units)) {
        impl_->cubicTolerance = kCubicTolerance;
        return impl_->cubic ? 1.0 / 64.0 : 0.0;
    }
    // Finer than the rounding of the pieces' points to 16.16 cannot be
    // promised; the bound said is what holds then.
    impl_->cubicTolerance = std::max(units * 65536.0 - kRoundingMargin, kRoundingMargin);
    return impl_->cubic ? (impl_->cubicTolerance + kRoundingMargin) / 65536.0 : 0.0;
}

int FreeTypeGlyphSource::GetDescent() { return impl_->descent; }

double FreeTypeGlyphSource::EmSize() const { return impl_->emSize; }

bool FreeTypeGlyphSource::HasCharacter(char32_t charCode) const { return impl_->GlyphIndex(charCode) != 0; }

bool FreeTypeGlyphSource::MissingGlyphIsEmpty() {
    std::vector<std::uint8_t> outline;
    ReadGlyphOutlineByIndex(0, outline);
    return outline.empty();
}

bool FreeTypeGlyphSource::LoadGlyphOnly(char32_t charCode) {
    impl_->loaded.reset();
    return FT_Load_Glyph(impl_->face, impl_->GlyphIndex(charCode), kLoadFlags) == 0;
}

const std::filesystem::path& FreeTypeGlyphSource::FontFile() const { return impl_->font.file; }

int FreeTypeGlyphSource::FaceIndex() const { return impl_->font.faceIndex; }

std::string FreeTypeGlyphSource::FamilyName() const { return impl_->font.family; }

}  // namespace rimtext
