/*
 * Lays out a text as scaled glyph outlines and hatch lines in a sink, and measures or checks such
 * a run beforehand. Exact values are checked and turned into a run and a target; the target then
 * becomes the context that the glyph routines work with. In a standard run the top of "A" is
 * measured first, since it corrects the scale that places and sizes each glyph. The text then goes
 * either to the sign lay-out or to the simple loop along the baseline, both reporting progress
 * through one guard. Values that cannot be lettered end in a UserError that names the box or the
 * font.
 */
#include "lettering/Lettering.h"

#include <algorithm>
#include <cmath>

#include "base/UserError.h"
#include "base/Utf.h"
#include "lettering/FieldParsing.h"
#include "lettering/OutlineGlyph.h"
#include "lettering/SignLettering.h"

namespace rimtext {

namespace {

constexpr char32_t kCapitalA = 65;
constexpr char32_t kSpace = 32;

// Sets the progress bar back to 0 however the lay-out ends.
class ProgressReset {
public:
    // Only a reference is kept, so the function must outlive this object; LayOutLettering binds it
    // to the target's own member.
    explicit ProgressReset(const std::function<void(int)>& report) : report_(report) {}
    ~ProgressReset() {
        // True only when the last position reported was not 0. A finished run has already reported
        // 0 and stays silent here, while one ended by an exception resets the bar. With an empty
        // function moved_ stays false, so nothing is called.
        if (moved_) report_(0);
    }
    ProgressReset(const ProgressReset&) = delete;
    ProgressReset& operator=(const ProgressReset&) = delete;
    void Set(int position) {
        if (!report_) return;
        // Callers may overshoot: three characters give steps of 33, and the position after the
        // last one is 132, shown as 100.
        position = std::clamp(position, 0, 100);
        moved_ = position != 0;
        report_(position);
    }

private:
    const std::function<void(int)>& report_;
    bool moved_ = false;
};

std::string CharacterForMessage(char32_t code) {
    std::string text = "'";
    AppendUtf8(text, code);
    return text + "' (" + CodePointName(code) + ")";
}

// CAD mode is taken from the presence of a probe, so a target without one is laid out as outside
// CAD.
GlyphRunContext MakeGlyphContext(const LetteringTarget& target) {
    return GlyphRunContext{.source = target.glyphs,
                           .writer = target.sink,
                           .building = true,
                           .cadMode = target.icadProbe != nullptr,
                           .probe = target.icadProbe,
                           .hatch = target.hatch,
                           .noOutline = target.noOutline,
                           .hatchGrid = target.hatchGrid,
                           .keepOverlaps = target.keepOverlaps};
}

// The glyphs along the baseline, each at the pen's position.
void LayOutText(GlyphRunContext& context, GlyphSource& glyphs, const std::u16string& text, const LetteringRun& run,
                ProgressReset& progress) {
    // The limit decides where a character may start, not where it ends: a surrogate pair that
    // begins on the last permitted unit is still decoded whole. OutlinedCharacters follows the
    // same rule, so the hatch line count covers the same characters.
    const std::size_t count = std::min(text.size(), run.maxCodeUnits);
    const int step = static_cast<int>(100 / count);
    int position = step;
    progress.Set(position);

    GlyphOrigin pen;
    int advance = 0;
    std::size_t consumed = 0;
    while (consumed < count) {
        // Adds the advance of the character before, so the first glyph stays at the starting pen
        // and the last advance is not used. An advance of 100 glyph units at scale 0.5 and width
        // factor 1 moves the pen by 50.
        pen.x = static_cast<double>(static_cast<long double>(pen.x) +
                                    static_cast<long double>(advance) * run.scale * run.widthFactor);
        // A lone surrogate is skipped and takes no room.
        const Utf16Character next = DecodeUtf16(text, consumed);
        consumed += next.units;
        if (next.lone) {
            // Without this the previous character's advance would be added a second time on the
            // next pass.
            advance = 0;
        } else {
            advance = glyphs.GetCharWidth(next.code);
            // A character without a width of its own takes that of "A", so that the next one does
            // not land on top of it. A run that keeps its scale as given leaves the advance at 0.
            if (advance == 0 && run.scaleByCapitalA) advance = glyphs.GetCharWidth(kCapitalA);
            // The space is tested first, so it moves the pen but is never outlined. A cut contour
            // stops the whole run, naming the character.
            if (next.code != kSpace && OutlineGlyph(context, next.code, pen, run.subdivisions, run.scale,
                                                    run.widthFactor, run.oblique) == GlyphOutcome::CutAtReadingLimit)
                ThrowCutAtReadingLimit(run.subdivisions, next.code);
        }
        position += step;
        progress.Set(position);
    }
    progress.Set(100);
    progress.Set(0);
}

// The height reference: the top of "A" sits H above the baseline.
double MeasureCapitalA(GlyphRunContext& context, const LetteringRun& run, const std::string& faceName) {
    GlyphOutcome measured = GlyphOutcome::Complete;
    double top = 0.0;
    try {
        // A font that cannot supply "A" becomes a UserError with the face name and the reason;
        // other exceptions pass through.
        top = MeasureGlyphTop(context, kCapitalA, GlyphOrigin{}, run.subdivisions, run.scale, run.widthFactor,
                              run.oblique, &measured);
    } catch (const UnloadableGlyph& error) {
        throw UserError("フォント '" + faceName + "' の \"A\" を読み込めない (" + error.Reason() +
                        ") ため, 文字の大きさを決められません");
    }
    if (measured == GlyphOutcome::CutAtReadingLimit) ThrowCutAtReadingLimit(run.subdivisions, kCapitalA);
    // Written as a negation so that NaN is refused too. The caller divides by this value, so it
    // must be above 0.
    if (!(top > 0.0)) {
        throw UserError("フォント '" + faceName +
                        "' の \"A\" に基準線より上の輪郭がないため, 文字の大きさを決められません");
    }
    return top;
}

}  // namespace

// A contour cut at the reading limit loses the rest of the glyph: such
// lettering must not reach a cutter as if it were whole.
[[noreturn]] void ThrowCutAtReadingLimit(int subdivisions, char32_t code) {
    throw UserError(std::string(kSubdivisionsLabel) + ": " + std::to_string(subdivisions) + " では文字 " +
                    CharacterForMessage(code) + " の輪郭が " + std::to_string(kContourReadingLimit) +
                    " 点を超えて途中で切れます. 曲線分割数を小さくしてください");
}

// Sine over cosine in long double, rounded to double once at the end. 45 degrees gives 1; near 90
// degrees the factor grows very large, and no error is raised here.
double ObliqueFactor(double degrees) {
    constexpr long double kDegree = 0.017453292519943295L;
    const long double radians = static_cast<long double>(degrees) * kDegree;
    return static_cast<double>(std::sin(radians) / std::cos(radians));
}

LetteringRun StandardLetteringRun(double height, double widthFactor, double obliqueDegrees, int subdivisions) {
    LetteringRun run;
    run.scale = height / 200.0;
    // Keeps scale times width factor at the sign of the width factor as typed. Height -100 with
    // width factor 1 gives scale -0.5 and width factor -1, whose product 0.5 still moves the pen
    // to the right.
    run.widthFactor = run.scale >= 0.0 ? widthFactor : -widthFactor;
    run.oblique = ObliqueFactor(obliqueDegrees);
    run.subdivisions = subdivisions;
    return run;
}

double CapitalATop(GlyphSource& glyphs, int subdivisions, const std::string& faceName) {
    CheckSubdivisions(subdivisions, std::to_string(subdivisions));
    // The target must have a sink, so it gets one whose extents are not read.
    ExtentsSink nowhere;
    LetteringTarget target{.glyphs = glyphs,
                           .sink = nowhere,
                           .hatch = false,
                           .noOutline = false,
                           .hatchGrid = {},
                           .keepOverlaps = false,
                           .faceName = faceName,
                           .progress = {},
                           .icadProbe = nullptr};
    GlyphRunContext context = MakeGlyphContext(target);
    // The default scale and width factor of 1 and no slant leave the result in glyph units.
    LetteringRun run;
    run.subdivisions = subdivisions;
    return MeasureCapitalA(context, run, faceName);
}

LetteringExtents MeasureLettering(GlyphSource& glyphs, const std::u16string& text, const LetteringValues& values,
                                  const std::string& faceName) {
    // Both switches go off in a copy: noOutline alone would turn hatching on in the lay-out and
    // leave no outlines to measure. With hatching off, the pitch is not checked either.
    LetteringValues outlines = values;
    outlines.hatch = false;
    outlines.noOutline = false;
    ExtentsSink extents;
    LayOutLettering(glyphs, extents, text, outlines, faceName);
    return extents.Extents();
}

void LayOutLettering(LetteringTarget& target, const std::u16string& text, const LetteringRun& given) {
    GlyphRunContext context = MakeGlyphContext(target);
    LetteringRun run = given;
    double top = 0.0;
    if (run.scaleByCapitalA) {
        top = MeasureCapitalA(context, run, target.faceName);
        // With height 10 the scale arrives as 0.05; a top of 160 glyph units makes it 0.05 * 200 /
        // 160 = 0.0625, and 160 * 0.0625 is the 10 asked for. Only the local copy of the run
        // changes.
        run.scale = run.scale * 200.0 / top;
    }
    ProgressReset progress(target.progress);
    if (UsesSignLayOut(target.options, text, run.maxCodeUnits)) {
        // The sign lay-out reports through the same guard, so its positions are clamped and the
        // bar is reset if it throws.
        LayOutSignLettering(context, target, text, run, top, [&progress](int position) { progress.Set(position); });
        return;
    }
    LayOutText(context, target.glyphs, text, run, progress);
}

void LayOutLettering(GlyphSource& glyphs, LetteringSink& sink, const std::u16string& text,
                     const LetteringValues& values, const std::string& faceName, TextShaper* shaper) {
    // Leaving out the outlines implies hatching here, as nothing else would be drawn; the pitch
    // must then be valid even if hatch is off.
    LetteringTarget target{.glyphs = glyphs,
                           .sink = sink,
                           .hatch = values.hatch || values.noOutline,
                           .noOutline = values.noOutline,
                           .hatchGrid = {},
                           .keepOverlaps = values.keepOverlaps,
                           .faceName = faceName,
                           .progress = {},
                           .icadProbe = nullptr,
                           .options = values.options,
                           .shaper = shaper};
    CheckSubdivisions(values.subdivisions, std::to_string(values.subdivisions));
    // Done before the lay-out starts, so a pitch that is too fine fails with nothing yet in the
    // sink.
    if (target.hatch) {
        target.hatchGrid = CheckedHatchGrid(values.height, values.pitch);
        CheckHatchLineCount(target.hatchGrid, text, kNoCodeUnitLimit);
    }
    LetteringRun run =
        StandardLetteringRun(values.height, values.widthFactor, values.obliqueDegrees, values.subdivisions);
    run.maxCodeUnits = kNoCodeUnitLimit;
    LayOutLettering(target, text, run);
}

// Multiplies the lines of one character's grid by the number of outlined characters. 500 lines for
// 20,000 characters is exactly the limit and passes; one character more is refused.
void CheckHatchLineCount(const HatchGrid& grid, const std::u16string& text, std::size_t maxCodeUnits) {
    const auto characters = static_cast<std::int64_t>(OutlinedCharacters(text, maxCodeUnits).size());
    const std::int64_t total = HatchLineCount(grid) * characters;
    if (total > kMaxHatchLinesPerText) ThrowTooManyHatchLines(total);
}

void ThrowTooManyHatchLines(std::int64_t total) {
    throw UserError(std::string(kPitchLabel) + ": ハッチング線が " + std::to_string(total) + " 本になります (上限 " +
                    std::to_string(kMaxHatchLinesPerText) + " 本). ﾋﾟｯﾁを大きくしてください");
}

// The text to quote comes separately, so the message can show what the box holds rather than the
// parsed number.
void CheckSubdivisions(int subdivisions, const std::string& shown) {
    if (subdivisions < 1)
        throw UserError(std::string(kSubdivisionsLabel) + ": '" + shown +
                        "' は使えません. 1 以上の整数を入れてください");
}

// Steps by whole characters: "A B" gives two entries, and a surrogate pair takes two units but
// gives one.
std::vector<char32_t> OutlinedCharacters(const std::u16string& text, std::size_t maxCodeUnits) {
    std::vector<char32_t> codes;
    for (std::size_t at = 0; at < text.size() && at < maxCodeUnits;) {
        const Utf16Character next = DecodeUtf16(text, at);
        if (!next.lone && next.code != kSpace && next.code != U'\n' && next.code != U'\r') codes.push_back(next.code);
        at += next.units;
    }
    return codes;
}

}  // namespace rimtext
