#include "convert/TextConversion.h"

#include <charconv>

#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "convert/TextReading.h"
#include "lettering/FieldParsing.h"

namespace rimtext {

namespace {

// What the conversion reads from the picked TEXT besides the state's values.
struct PickedText {
    std::u16string styleName;
    double height = 0.0;
    double widthFactor = 0.0;
    double obliqueDegrees = 0.0;
    std::u16string text;
    std::int32_t flags = 0;
    // Where the CAD draws it, in the TEXT's own coordinates.
    TextEntityValues values;
};

// The pick swallows the host's refusals (cancel, empty pick, an error of
// the host) but not a host that is gone: that the user must hear about.
std::unique_ptr<HostObject> PickEntity(HostDocument& document) {
    try {
        std::unique_ptr<HostUtility> utility = document.Utility();
        return utility->PickEntity(kPickTextPrompt);
    } catch (const HostConnectionLost&) {
        throw;
    } catch (const HostError&) {
        return nullptr;
    }
}

PickedText ReadText(HostTextEntity& text, RimtextState& state) {
    PickedText picked;
    state.SourceObjectId = text.ObjectId();
    picked.styleName = text.TextStyleName();
    state.LayerName = text.Layer();
    const std::array<double, 3> insertion = text.InsertionPoint();
    state.SourceRotation = RadiansToDegrees(text.Rotation());
    picked.height = text.Height();
    picked.widthFactor = text.WidthFactor();
    picked.obliqueDegrees = RadiansToDegrees(text.ObliqueAngle());
    picked.text = text.TextString();
    picked.flags = text.TextGenerationFlags();
    state.SourceInsertX = insertion[0];
    state.SourceInsertY = insertion[1];

    TextEntityValues& values = picked.values;
    values.string = picked.text;
    values.insertion = insertion;
    values.height = picked.height;
    values.rotationDegrees = state.SourceRotation;
    values.widthFactor = picked.widthFactor;
    values.obliqueDegrees = picked.obliqueDegrees;
    values.generationFlags = picked.flags;
    const HostTextAlignment alignment = text.Alignment();
    values.horizontal = alignment.horizontal;
    values.vertical = alignment.vertical;
    values.alignmentPoint = text.TextAlignmentPoint();
    values.normal = text.Normal();
    return picked;
}

// The string as the CAD draws it (%%c, %%d, ...); a string whose %%nnn
// the code page cannot read stands as it is.
std::u16string DrawnString(const std::u16string& string, ConversionWindow& window) {
    const CodePage* codePage = window.SystemCodePage();
    const std::optional<TextStringReading> reading = ReadTextString(string, codePage ? *codePage : AsciiCodePage());
    return reading ? reading->text : string;
}

// Where the lettering goes and of what size: as the CAD places the TEXT,
// where the window gives the font to measure it; else at the insertion
// point, as the boxes say. A TEXT whose values no placement can use (not
// numbers, off the XY plane) is lettered at its insertion point too.
void PlaceLettering(RimtextState& state, ConversionWindow& window, const PickedText& picked,
                    const std::u16string& drawn) {
    state.SourceLettering = SourceLetteringValues{
        (picked.flags & kTextUpsideDown) ? -picked.height : picked.height,
        (picked.flags & kTextBackwards) ? -picked.widthFactor : picked.widthFactor, picked.obliqueDegrees};
    const std::optional<PlacementFont> font = window.FontForPlacement();
    if (!font || CheckTextValues(picked.values) != TextValueProblem::None) return;
    LetteringValues options;
    options.subdivisions = font->subdivisions;
    const PlacedTextLettering placed =
        PlaceTextLettering(picked.values, drawn, options, font->glyphs, font->faceName,
                           CapitalATop(font->glyphs, font->subdivisions, font->faceName));
    state.SourceInsertX = placed.placement.originX;
    state.SourceInsertY = placed.placement.originY;
    state.SourceRotation = placed.placement.rotationDegrees;
    state.SourceLettering =
        SourceLetteringValues{placed.values.height, placed.values.widthFactor, placed.values.obliqueDegrees};
    if (placed.text != drawn) window.SetText(placed.text);
}

// The TrueType face of the named style; empty when the style is not found
// or uses a shape font.
HostFontDescription FindStyleFont(HostDocument& document, const std::u16string& styleName) {
    std::unique_ptr<HostTextStyles> styles = document.TextStyles();
    const std::int32_t count = styles->Count();
    for (std::int32_t index = 0; index < count; ++index) {
        std::unique_ptr<HostTextStyle> style = styles->Item(index);
        if (style->Name() == styleName) return style->Font();
    }
    return HostFontDescription{};
}

// The height, width factor and oblique boxes of the TEXT, and its string.
ConversionOutcome::BoxTexts BoxTextsOf(const PickedText& picked, const std::u16string& drawn, char32_t separator) {
    const double height = (picked.flags & kTextUpsideDown) ? -picked.height : picked.height;
    const double width = (picked.flags & kTextBackwards) ? -picked.widthFactor : picked.widthFactor;
    return {FormatBoxNumber(height, 1, separator), FormatBoxNumber(width, 2, separator),
            FormatBoxNumber(picked.obliqueDegrees, 1, separator), drawn};
}

void FillNumberBoxes(ConversionWindow& window, const ConversionOutcome::BoxTexts& boxes) {
    window.SetHeightText(boxes.height);
    window.SetWidthFactorText(boxes.widthFactor);
    window.SetObliqueText(boxes.oblique);
}

}  // namespace

std::string ConversionEndMessage(const ConversionOutcome& outcome) {
    using End = ConversionOutcome::End;
    switch (outcome.end) {
    case End::HostNotRunning:
        return "ホスト CAD が起動していないので, 何も変換しませんでした";
    case End::NothingPicked:
        return "図形が選ばれなかったので, 何も変換しませんでした";
    case End::NotAText:
        return "選ばれた図形は TEXT ではありません (" + Utf16ToUtf8(outcome.className) + "). 何も変換しませんでした";
    case End::Declined:
    case End::Converted:
        break;
    }
    return {};
}

std::string WindowConversionMessage(const ConversionOutcome& outcome) {
    if (outcome.end == ConversionOutcome::End::HostNotRunning || outcome.end == ConversionOutcome::End::NotAText)
        return ConversionEndMessage(outcome);
    return {};
}

std::optional<PlacementFont> WindowPlacementFont(const std::string& subdivisionsText,
                                                 const std::function<GlyphSource&()>& glyphs,
                                                 const std::string& faceName) {
    try {
        const int subdivisions = ParseFieldInteger(subdivisionsText, kSubdivisionsLabel);
        if (subdivisions < 1) return std::nullopt;
        return PlacementFont{glyphs(), faceName, subdivisions};
    } catch (const UserError&) {
        return std::nullopt;
    }
}

std::string FormatBoxNumber(double value, int decimals, char32_t decimalSeparator) {
    // std::to_chars rounds as "%.*f" does but never follows the C locale,
    // which the window's toolkit sets from the user's environment.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    const std::string text(buffer, result.ptr);
    if (decimalSeparator == U'.') return text;
    std::string separator;
    AppendUtf8(separator, decimalSeparator);
    std::string out;
    for (char c : text) {
        if (c == '.') {
            out += separator;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

double RadiansToDegrees(double radians) {
    constexpr long double kDegreesPerRadian = 57.295779513082320876798154814105L;
    return static_cast<double>(static_cast<long double>(radians) * kDegreesPerRadian);
}

ConversionOutcome ConvertEntity(RimtextState& state, HostDocument& document, HostObject& object,
                                ConversionWindow& window, char32_t decimalSeparator) {
    using End = ConversionOutcome::End;
    // Unlike the pick, this step's failure is the host's error.
    std::unique_ptr<HostEntity> entity = object.AsEntity();
    const std::u16string className = entity->ClassName();
    if (className != kTextClassName) return {End::NotAText, className, {}};

    std::unique_ptr<HostTextEntity> text = entity->AsText();
    const PickedText picked = ReadText(*text, state);
    const HostFontDescription font = FindStyleFont(document, picked.styleName);

    const std::u16string drawn = DrawnString(picked.text, window);
    const ConversionOutcome::BoxTexts boxes = BoxTextsOf(picked, drawn, decimalSeparator);
    if (!font.typeface.empty()) {
        window.SetFontStyle(font.bold, font.italic);
        FillNumberBoxes(window, boxes);
        window.SetText(drawn);
        window.SetFontLabel(kFontLabelPrefix + font.typeface);
        window.SetFontFace(font.typeface);
    } else {
        if (!window.AskYesNo(kShapeFontQuestion)) return {End::Declined, {}, boxes};
        window.SetText(drawn);
        FillNumberBoxes(window, boxes);
    }
    // The Create command clears these itself; this covers a window that
    // fails before the command starts.
    ScopeExit clearFlag([&state] {
        state.FromConversion = false;
        state.SourceLettering.reset();
    });
    PlaceLettering(state, window, picked, drawn);
    state.FromConversion = true;
    window.RunCreateCommand();
    return {End::Converted, {}, {}};
}

ConversionOutcome RunTextConversion(RimtextState& state, HostConnector& host, ConversionWindow& window,
                                    char32_t decimalSeparator) {
    using End = ConversionOutcome::End;
    if (!host.IsCadRunning()) {
        window.RestoreMainWindow();
        return {End::HostNotRunning, {}, {}};
    }
    // The host's objects live until the conversion ends, after the Create
    // run that uses its own.
    std::unique_ptr<HostApplication> application = host.GetApplication();
    window.BringWindowToForeground(application->MainWindowHandle());
    window.MinimizeMainWindow();
    // The user must never be left without the window after a failing host
    // call or Create run.
    ScopeExit restore([&window] { window.RestoreMainWindow(); });
    window.BringWindowToForeground(application->MainWindowHandle());
    std::unique_ptr<HostDocument> document = application->ActiveDocument();

    std::unique_ptr<HostObject> object = PickEntity(*document);
    if (!object) return {End::NothingPicked, {}, {}};
    return ConvertEntity(state, *document, *object, window, decimalSeparator);
}

}  // namespace rimtext
