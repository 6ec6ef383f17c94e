#include "lettering/SignLettering.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "base/RealFormat.h"
#include "glyph/ContourDirection.h"
#include "glyph/OffsetOutline.h"
#include "glyph/Overlaps.h"
#include "hatch/AngledHatch.h"

namespace rimtext {

namespace {

constexpr char32_t kSpace = 32;
constexpr char32_t kIdeographicSpace = 0x3000;
constexpr char32_t kCapitalA = 65;

bool IsLineBreak(char16_t unit) { return unit == u'\n' || unit == u'\r'; }

// Latin letters, digits and their punctuation: what a column may turn.
// Full-width forms and everything Japanese stay upright.
bool IsLatin(char32_t c) { return (c >= 0x21 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF); }

double SignOf(double value) { return value < 0.0 ? -1.0 : 1.0; }

std::string FormatNumber(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The text's lines: characters, a surrogate pair as one, lone surrogates
// left out (they take no room on the window's line either).
std::vector<std::u32string> SplitLines(const std::u16string& text, std::size_t maxCodeUnits) {
    std::vector<std::u32string> lines(1);
    const std::size_t count = std::min(text.size(), maxCodeUnits);
    for (std::size_t at = 0; at < count;) {
        if (IsLineBreak(text[at])) {
            const bool crLf = text[at] == u'\r' && at + 1 < count && text[at + 1] == u'\n';
            at += crLf ? 2 : 1;
            lines.emplace_back();
            continue;
        }
        const Utf16Character next = DecodeUtf16(text, at);
        at += next.units;
        if (!next.lone) lines.back().push_back(next.code);
    }
    return lines;
}

// One glyph where the lay-out put it.
struct PlacedGlyph {
    char32_t character = 0;
    bool byIndex = false;  // shaped: the font's glyph index, else the character's glyph
    std::uint32_t glyphIndex = 0;
    GlyphOrigin origin;   // drawing units
    bool turned = false;  // a quarter turn clockwise (Latin read down a column)
};

// The most a glyph unit grows in the drawing under the placement's linear
// part (its largest singular value); a quarter turn does not change it.
double LargestStretch(const GlyphPlacement& placement) {
    const double s = placement.scale;
    const double a = s * placement.widthFactor, b = s * placement.oblique, d = s;
    const double sum = a * a + b * b + d * d;
    const double determinant = a * d;
    const double root = std::sqrt(std::max(0.0, sum * sum - 4 * determinant * determinant));
    return std::sqrt((sum + root) / 2);
}

// Outlines, offsets and hatches the placed glyphs one by one.
class SignGlyphs {
public:
    SignGlyphs(GlyphRunContext& context, const LetteringOptions& options, const LetteringRun& run)
        : context_(context), options_(options), run_(run) {}

    void Outline(const PlacedGlyph& glyph) {
        if (glyph.character == kSpace) return;  // a blank only moves the pen
        bool icadFound = false;
        if (context_.cadMode && context_.probe != nullptr) icadFound = context_.probe->ProbeIntelliCad();
        if (!context_.building && !icadFound) return;

        const GlyphPlacement placement{run_.scale, run_.widthFactor, run_.oblique, glyph.origin.x, glyph.origin.y};
        ReadContours(glyph, placement);
        const GlyphContours* read = &read_;
        if (glyph.turned) {
            turned_.Clear();
            for (std::size_t i = 0; i < read_.Count(); ++i) {
                points_.clear();
                for (const TGlyphPoint& p : read_.Contour(i)) points_.push_back(TGlyphPoint{p.y, -p.x});
                turned_.Add(points_);
            }
            read = &turned_;
        }
        const GlyphContours* glyphUnits = read;
        GlyphContours merged;
        if (!context_.keepOverlaps && HasOverlaps(*read)) {
            merged = UnionOfContours(*read);
            glyphUnits = &merged;
        }

        GlyphContours drawn;
        for (std::size_t i = 0; i < glyphUnits->Count(); ++i) {
            points_.clear();
            for (const TGlyphPoint& p : glyphUnits->Contour(i)) {
                const TAcadPoint q = DrawingPosition(p, placement);
                points_.push_back(TGlyphPoint{static_cast<double>(q.x), static_cast<double>(q.y)});
            }
            drawn.Add(points_);
        }
        if (options_.direction != ContourDirection::AsRead) drawn = Oriented(drawn);
        if (context_.hatch && options_.hatchAngle != 0.0) {
            // The lines of the turned, sheared glyph count towards the
            // text's limit before any of its records is written.
            angledLines_ += AngledHatchLineCount(drawn, context_.hatchGrid.pitch, options_.hatchAngle);
            if (angledLines_ > kMaxHatchLinesPerText) ThrowTooManyHatchLines(angledLines_);
        }
        if (!context_.noOutline && !options_.offsetOnly) Write(drawn);

        if (options_.offset != 0.0) {
            if (options_.offsetMerge) {
                for (std::size_t i = 0; i < drawn.Count(); ++i) board_.Add(drawn.Contour(i));
            } else {
                WriteOffset(drawn);
            }
        }
        if (context_.hatch) Hatch(*glyphUnits, drawn, placement);
        context_.writer.EndGlyph();
        if (cut_) {
            if (options_.tolerance > 0.0) ThrowCutAtReadingLimitOfTolerance(options_.tolerance, glyph.character);
            ThrowCutAtReadingLimit(run_.subdivisions, glyph.character);
        }
    }

    // The backing board of the merged offsets, after the last glyph.
    void Finish() {
        if (board_.Count() == 0) return;
        WriteOffset(board_);
        context_.writer.EndGlyph();
    }

private:
    void ReadContours(const PlacedGlyph& glyph, const GlyphPlacement& placement) {
        std::vector<std::uint8_t>& outline = context_.outline;
        const bool blank = glyph.character == kIdeographicSpace;
        // By tolerance the chords are held to the font's own curves: a
        // cubic's quadratic pieces take a quarter of it, measured where a
        // glyph unit stretches most in the drawing, and the chords the
        // rest. Quadratic faces leave the chords all of it.
        double chordTolerance = options_.tolerance;
        ScopeExit defaultCubics([this] {
            if (options_.tolerance > 0.0) context_.source.SetCubicTolerance(0.0);
        });
        if (options_.tolerance > 0.0) {
            const double stretch = LargestStretch(placement);
            const double stray = context_.source.SetCubicTolerance(options_.tolerance / 4 / stretch) * stretch;
            chordTolerance = stray < options_.tolerance ? options_.tolerance - stray : options_.tolerance / 4;
        }
        if (glyph.byIndex && !(blank && glyph.glyphIndex == 0)) {
            try {
                context_.source.ReadGlyphOutlineByIndex(glyph.glyphIndex, outline);
            } catch (const UnloadableGlyph& error) {
                throw error.ForCharacter(glyph.character);
            }
        } else
            context_.source.ReadGlyphOutline(glyph.character, outline);
        read_.Clear();
        const bool keep = !context_.noOutline || context_.hatch || options_.offset != 0.0;
        const ContourSink sink = [&](const ContourPoints& contour) {
            if (context_.building && keep) read_.Add(contour);
        };
        WalkResult walk;
        if (options_.tolerance > 0.0) {
            // The chords are judged in the drawing: the placement's linear
            // part, after the quarter turn of a turned glyph.
            const double s = placement.scale;
            const ToleranceSubdivisions::Linear map =
                glyph.turned ? ToleranceSubdivisions::Linear{-s * placement.oblique, s * placement.widthFactor, -s, 0.0}
                             : ToleranceSubdivisions::Linear{s * placement.widthFactor, s * placement.oblique, 0.0, s};
            walk = WalkOutline(outline, ToleranceSubdivisions(chordTolerance, map), sink, *context_.walkSpace);
        } else {
            walk = WalkOutline(outline, run_.subdivisions, sink, *context_.walkSpace);
        }
        cut_ = walk.cutAtReadingLimit;
    }

    GlyphContours Oriented(const GlyphContours& contours) const {
        return OrientByNesting(contours, options_.direction == ContourDirection::OuterCounterClockwise);
    }

    void Write(const GlyphContours& contours) {
        for (std::size_t i = 0; i < contours.Count(); ++i) {
            vertices_.clear();
            for (const TGlyphPoint& p : contours.Contour(i)) vertices_.push_back({p.x, p.y});
            context_.writer.Polyline(vertices_);
        }
    }

    void WriteOffset(const GlyphContours& contours) {
        const GlyphContours offset = OffsetContours(contours, options_.offset, options_.offsetJoin);
        Write(options_.direction == ContourDirection::AsRead ? offset : Oriented(offset));
    }

    void Hatch(const GlyphContours& glyphUnits, const GlyphContours& drawn, const GlyphPlacement& placement) {
        for (const TGlyphPoint& p : drawn.Points()) {
            // Unwritable coordinates are refused even without outlines.
            CheckWritableReal(p.x);
            CheckWritableReal(p.y);
        }
        // Written as they are made: a glyph may have millions of lines.
        const HatchSegmentBatch write = [&writer = context_.writer](std::span<const HatchSegment> segments) {
            for (const HatchSegment& s : segments) writer.Line(s.x1, s.y1, s.x2, s.y2);
        };
        if (options_.hatchAngle == 0.0) {
            // The window's horizontal lines, on the glyph's own grid.
            HatchSpan span = StandardHatchSpan(placement);
            if (!drawn.Points().empty()) {
                long double low = drawn.Points().front().x, high = low;
                for (const TGlyphPoint& p : drawn.Points()) {
                    low = std::min<long double>(low, p.x);
                    high = std::max<long double>(high, p.x);
                }
                span = HatchSpanCovering(placement, low, high);
            }
            HatchGlyph(context_.hits, context_.hatchGrid, glyphUnits, placement, span, write);
        } else {
            HatchAtAngle(context_.hits, drawn, context_.hatchGrid.pitch, options_.hatchAngle, write);
        }
    }

    GlyphRunContext& context_;
    const LetteringOptions& options_;
    const LetteringRun& run_;
    GlyphContours read_;
    GlyphContours turned_;
    GlyphContours board_;
    std::vector<TGlyphPoint> points_;
    std::vector<LetteringSink::Point> vertices_;
    bool cut_ = false;
    std::int64_t angledLines_ = 0;  // the angled hatch lines of the text so far
};

// Places the lines glyph by glyph, in drawing units: a line's pen moves
// by each advance times S W (across) and S (down a column), as the
// glyph's points are scaled.
class SignLayOut {
public:
    SignLayOut(GlyphRunContext& context, const LetteringTarget& target, const LetteringRun& run, SignGlyphs& glyphs,
               const std::function<void(int)>& placed)
        : context_(context), target_(target), options_(target.options), run_(run), glyphs_(glyphs), placed_(placed) {}

    void Line(const std::u32string& line, double lineOffset) {
        first_ = true;
        if (options_.vertical) {
            Column(line, lineOffset);
        } else if (options_.NeedsShaping()) {
            ShapedRow(line, lineOffset);
        } else {
            Row(line, lineOffset);
        }
    }

private:
    double Across() const { return run_.scale * run_.widthFactor; }

    // The letter spacing before every letter but a line's first.
    double Spacing(double direction) {
        if (first_) {
            first_ = false;
            return 0.0;
        }
        return options_.letterSpacing * direction;
    }

    void Place(const PlacedGlyph& glyph) {
        glyphs_.Outline(glyph);
        placed_(1);
    }

    // The window's road: each character's glyph and advance (an advance of
    // 0 takes that of "A", as there), in the same extended precision.
    void Row(const std::u32string& line, double y) {
        GlyphOrigin pen{0.0, y};
        int advance = 0;
        const double direction = SignOf(Across());
        for (const char32_t code : line) {
            pen.x = static_cast<double>(static_cast<long double>(pen.x) +
                                        static_cast<long double>(advance) * run_.scale * run_.widthFactor);
            pen.x += Spacing(direction);
            advance = context_.source.GetCharWidth(code);
            if (advance == 0 && run_.scaleByCapitalA) advance = context_.source.GetCharWidth(kCapitalA);
            Place(PlacedGlyph{.character = code, .origin = pen});
        }
    }

    TextShaper& Shaper() const {
        if (target_.shaper == nullptr)
            throw std::logic_error("kerning, proportional metrics and columns need a shaper");
        return *target_.shaper;
    }

    ShapingFeatures Features(bool verticalForms) const {
        return ShapingFeatures{
            .kerning = options_.kerning, .proportional = options_.proportional, .verticalForms = verticalForms};
    }

    // Each shaped glyph with its character, the letter spacing added to the
    // pen before every cluster (the glyphs of one character move together).
    template <typename PlaceGlyph>
    void EachShaped(const std::vector<ShapedGlyph>& shaped, std::u32string_view text, long double& pen,
                    double direction, PlaceGlyph placeGlyph) {
        std::uint32_t cluster = UINT32_MAX;
        for (const ShapedGlyph& g : shaped) {
            if (g.cluster != cluster) pen += Spacing(direction);
            cluster = g.cluster;
            const char32_t code = g.cluster < text.size() ? text[g.cluster] : char32_t{0};
            CheckShapedGlyph(g, code);
            placeGlyph(g, code);
        }
    }

    // The shaper reads the font's character map for itself: where it finds
    // no glyph for a character the font has (a map FreeType reads and
    // HarfBuzz refuses as corrupt), shaped lettering would draw the
    // missing-glyph box, or nothing, in its place.
    void CheckShapedGlyph(const ShapedGlyph& g, char32_t code) const {
        if (g.glyphIndex != 0 || code == 0 || code == kSpace || code == kIdeographicSpace) return;
        if (!context_.source.HasCharacter(code)) return;
        std::string character = "'";
        AppendUtf8(character, code);
        character += "' (" + CodePointName(code) + ")";
        throw UserError("フォント '" + target_.faceName +
                        "' の文字の表 (cmap) が壊れていて, --kerning, --proportional, --vertical が使う HarfBuzz "
                        "には文字 " +
                        character + " の字形が見つかりません. 何も書いていません (これらのオプションなしなら書けます)");
    }

    // A glyph's advance along its line: its own as the window measures it,
    // plus what kerning or the proportional metrics add.
    double ShapedAdvance(const ShapedGlyph& g, char32_t code) const {
        try {
            return context_.source.GetGlyphWidth(g.glyphIndex) + (g.xAdvance - g.nominalAdvance);
        } catch (const UnloadableGlyph& error) {
            throw error.ForCharacter(code);
        }
    }

    // A shaped line: each glyph's own advance as the window measures it,
    // plus what kerning or the proportional metrics add to it.
    void ShapedRow(const std::u32string& line, double y) {
        const std::vector<ShapedGlyph> shaped = Shaper().Shape(line, ShapingDirection::Horizontal, Features(false));
        long double penX = 0.0L;
        EachShaped(shaped, line, penX, SignOf(Across()), [&](const ShapedGlyph& g, char32_t code) {
            Place(
                PlacedGlyph{.character = code,
                            .byIndex = true,
                            .glyphIndex = g.glyphIndex,
                            .origin = {static_cast<double>(penX + g.xOffset * Across()), y + g.yOffset * run_.scale}});
            penX += static_cast<long double>(ShapedAdvance(g, code)) * Across();
        });
    }

    // A column down the axis x: runs of Japanese in their vertical forms,
    // Latin upright (letter under letter) or turned as a shaped line.
    void Column(const std::u32string& line, double x) {
        long double penY = 0.0L;
        const bool turnLatin = options_.verticalLatin == VerticalLatin::Turned;
        for (std::size_t begin = 0; begin < line.size();) {
            const bool latin = IsLatin(line[begin]);
            std::size_t end = begin + 1;
            while (end < line.size() && (line[end] == kSpace || IsLatin(line[end]) == latin)) ++end;
            const std::u32string_view run(line.data() + begin, end - begin);
            if (latin && turnLatin)
                TurnedRun(run, x, penY);
            else
                UprightRun(run, x, penY, !latin);
            begin = end;
        }
    }

    void UprightRun(std::u32string_view run, double x, long double& penY, bool verticalForms) {
        const std::vector<ShapedGlyph> shaped =
            Shaper().Shape(run, ShapingDirection::Vertical, Features(verticalForms));
        EachShaped(shaped, run, penY, -SignOf(run_.scale), [&](const ShapedGlyph& g, char32_t code) {
            Place(
                PlacedGlyph{.character = code,
                            .byIndex = true,
                            .glyphIndex = g.glyphIndex,
                            .origin = {x + g.xOffset * Across(), static_cast<double>(penY + g.yOffset * run_.scale)}});
            penY += static_cast<long double>(g.yAdvance) * run_.scale;
        });
    }

    // Latin turned a quarter clockwise: its baseline runs down the column,
    // the middle of its ascender and descender on the column's axis.
    void TurnedRun(std::u32string_view run, double x, long double& penY) {
        const std::vector<ShapedGlyph> shaped = Shaper().Shape(run, ShapingDirection::Horizontal, Features(false));
        const FontLineExtents extents = Shaper().LineExtents();
        const double baseline = -(extents.ascender + extents.descender) / 2;
        EachShaped(shaped, run, penY, -SignOf(run_.scale), [&](const ShapedGlyph& g, char32_t code) {
            Place(PlacedGlyph{
                .character = code,
                .byIndex = true,
                .glyphIndex = g.glyphIndex,
                .origin = {x + (baseline + g.yOffset) * Across(), static_cast<double>(penY - g.xOffset * run_.scale)},
                .turned = true});
            penY -= static_cast<long double>(ShapedAdvance(g, code)) * run_.scale;
        });
    }

    GlyphRunContext& context_;
    const LetteringTarget& target_;
    const LetteringOptions& options_;
    const LetteringRun& run_;
    SignGlyphs& glyphs_;
    const std::function<void(int)>& placed_;
    bool first_ = true;
};

}  // namespace

void CheckLetteringOptions(const LetteringOptions& options) {
    auto finite = [](double value, const char* label) {
        if (!std::isfinite(value)) throw UserError(std::string(label) + ": '" + FormatNumber(value) + "' は使えません");
    };
    finite(options.letterSpacing, kLetterSpacingLabel);
    finite(options.lineSpacing, kLineSpacingLabel);
    finite(options.offset, kOffsetLabel);
    finite(options.hatchAngle, kHatchAngleLabel);
    finite(options.tolerance, kToleranceLabel);
    if (options.tolerance < 0.0)
        throw UserError(std::string(kToleranceLabel) + ": '" + FormatNumber(options.tolerance) +
                        "' は 0 より大きくしてください");
}

bool HasLineBreak(const std::u16string& text, std::size_t maxCodeUnits) {
    const std::size_t count = std::min(text.size(), maxCodeUnits);
    for (std::size_t i = 0; i < count; ++i)
        if (IsLineBreak(text[i])) return true;
    return false;
}

bool UsesSignLayOut(const LetteringOptions& options, const std::u16string& text, std::size_t maxCodeUnits) {
    return options.AnyGiven() || HasLineBreak(text, maxCodeUnits);
}

[[noreturn]] void ThrowCutAtReadingLimitOfTolerance(double tolerance, char32_t code) {
    std::string character = "'";
    AppendUtf8(character, code);
    character += "' (" + CodePointName(code) + ")";
    throw UserError(std::string(kToleranceLabel) + ": " + FormatNumber(tolerance) + " では文字 " + character +
                    " の輪郭が " + std::to_string(kContourReadingLimit) +
                    " 点を超えて途中で切れます. 許容誤差を大きくしてください");
}

void LayOutSignLettering(GlyphRunContext& context, const LetteringTarget& target, const std::u16string& text,
                         const LetteringRun& run, double capitalATop, const std::function<void(int)>& progress) {
    CheckLetteringOptions(target.options);
    const std::vector<std::u32string> lines = SplitLines(text, run.maxCodeUnits);
    std::size_t total = 0;
    for (const std::u32string& line : lines) total += line.size();
    // The board holds every glyph's outline until the last one.
    if (target.options.offset != 0.0 && target.options.offsetMerge && total > kMaxMergedOffsetCharacters)
        throw UserError(std::string(kOffsetLabel) + ": 隣り合う文字の縁取りを 1 つの輪郭に合わせられるのは " +
                        std::to_string(kMaxMergedOffsetCharacters) + " 文字までです (" + std::to_string(total) +
                        " 文字あります). 文字を分けて作成してください");

    // Lines lie F times the text height apart: the height of "A" as drawn.
    double pitch = 0.0;
    if (lines.size() > 1) {
        double top = capitalATop;
        if (!(top > 0.0))
            top = MeasureGlyphTop(context, kCapitalA, GlyphOrigin{}, run.subdivisions, run.scale, run.widthFactor,
                                  run.oblique);
        pitch = target.options.lineSpacing * std::fabs(run.scale * top);
    }

    // The progress bar moves once per glyph, as on the window's line.
    const int step = total == 0 ? 100 : static_cast<int>(100 / total);
    int position = step;
    progress(position);
    const std::function<void(int)> placed = [&](int) {
        position += step;
        progress(position);
    };

    SignGlyphs glyphs(context, target.options, run);
    SignLayOut layOut(context, target, run, glyphs, placed);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double shift = static_cast<double>(k) * pitch;
        // Lines go down the page, columns from right to left, both turned
        // with the text when it is upside down or mirrored.
        const double offset =
            target.options.vertical ? -shift * SignOf(run.scale * run.widthFactor) : -shift * SignOf(run.scale);
        layOut.Line(lines[k], offset);
    }
    glyphs.Finish();
    progress(100);
    progress(0);
}

}  // namespace rimtext
