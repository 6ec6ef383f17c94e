#include "create/CreateCommand.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "dxf/DxfDocument.h"
#include "hatch/Hatch.h"
#include "create/CadMode.h"
#include "lettering/Lettering.h"
#include "svg/SvgDocument.h"

namespace rimtext {

namespace {

enum class Variant { Standard, Hidden };

// Delphi-style Trim: blanks and control characters at both ends.
bool IsBlankText(const std::u16string& text) {
    for (char16_t unit : text)
        if (unit > u' ') return false;
    return true;
}

// The hatch lines of the run, checked before the user is asked for a file,
// for the height the run letters (a conversion's exact one, which the box
// rounds).
HatchGrid RunHatchGrid(const CreateFields& fields, const NumberFormat& format, double height) {
    if (!fields.hatch) return HatchGrid{};
    const HatchGrid grid = CheckedHatchGrid(height, ParseFieldReal(fields.pitch, kPitchLabel, format));
    CheckHatchLineCount(grid, fields.text, kNoCodeUnitLimit);
    return grid;
}

// Values that parse but leave no lettering: a height or a width factor of 0
// puts every point of a glyph on one spot or one line, and no points
// between a curve's ends draws it as straight lines.
void CheckRunParameters(const LetteringRun& run, double height, const CreateFields& fields) {
    if (height == 0.0)
        throw UserError(std::string(kHeightLabel) + ": '" + fields.height +
                        "' では文字が 1 点につぶれます. 0 以外の数を入れてください");
    if (run.widthFactor == 0.0)
        throw UserError(std::string(kWidthLabel) + ": '" + fields.widthFactor +
                        "' では文字が 1 本の線につぶれます. 0 以外の数を入れてください");
    CheckSubdivisions(run.subdivisions, fields.subdivisions);
}

// Both file formats write coordinates with six decimals: where a glyph
// unit is smaller than half the last decimal in the drawing, distinct
// points of a glyph are written as one and the lettering collapses.
constexpr double kSmallestGlyphUnit = 0.5e-6;
// A glyph's points lie within 32768 units of its origin (16.16), so the top
// of "A" is no higher: a height above this many smallest units never
// collapses, and the "A" need not be measured for it.
constexpr double kHighestReference = 32768.0;

// The least magnitude that passes, rounded up to two figures, as a plain
// decimal.
std::string LeastMagnitude(double least) {
    const int last = static_cast<int>(std::floor(std::log10(least))) - 1;  // the second figure's place
    const double step = std::pow(10.0, last);
    const double rounded = std::ceil(least / step * (1 - 1e-12)) * step;
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, std::max(0, -last));
    std::string shown(text, written.ptr);
    if (shown.find('.') != std::string::npos) {
        while (shown.back() == '0') shown.pop_back();
        if (shown.back() == '.') shown.pop_back();
    }
    return shown;
}

// Refuses a height (or a width factor) at which the file's coordinates
// cannot tell a glyph's points apart. `height` is the height's magnitude;
// `reference` gives the glyph units it stands for (the top of "A").
template <typename Reference>
void CheckLetteringResolves(const LetteringRun& run, double height, const CreateFields& fields, Reference reference) {
    const double across = std::fabs(run.widthFactor);
    if (height / kHighestReference * std::min(1.0, across) >= kSmallestGlyphUnit) return;
    const double units = reference();
    const double unit = height / units;
    if (!(unit >= kSmallestGlyphUnit)) {
        throw UserError(std::string(kHeightLabel) + ": '" + fields.height +
                        "' では文字の点がファイルの座標 (小数 6 桁) で重なり, 文字がつぶれます. 絶対値を " +
                        LeastMagnitude(kSmallestGlyphUnit * units) + " 以上にしてください");
    }
    if (!(unit * across >= kSmallestGlyphUnit)) {
        throw UserError(std::string(kWidthLabel) + ": '" + fields.widthFactor + "' では (" + kHeightLabel + " '" +
                        fields.height +
                        "' で) 文字の横の点がファイルの座標 (小数 6 桁) で重なり, 文字がつぶれます. 絶対値を " +
                        LeastMagnitude(kSmallestGlyphUnit / unit) + " 以上にしてください");
    }
}

// The number boxes, each read once and by one rule: a box must hold a
// number, and an empty one is an error naming it like any other text that
// is not one (it shows nothing, so nothing may be lettered from it).
LetteringValues ReadNumberBoxes(const CreateFields& fields, const NumberFormat& format) {
    LetteringValues values;
    values.height = ParseFieldReal(fields.height, kHeightLabel, format);
    values.widthFactor = ParseFieldReal(fields.widthFactor, kWidthLabel, format);
    values.obliqueDegrees = ParseFieldReal(fields.oblique, kObliqueLabel, format);
    values.subdivisions = ParseFieldInteger(fields.subdivisions, kSubdivisionsLabel);
    return values;
}

// The standard run of the boxes' values.
LetteringRun StandardParameters(const LetteringValues& values, const CreateFields& fields) {
    const LetteringRun run =
        StandardLetteringRun(values.height, values.widthFactor, values.obliqueDegrees, values.subdivisions);
    CheckRunParameters(run, values.height, fields);
    return run;
}

// The hidden variant's run: the scale comes from 137.5 units with no
// height reference, and the width factor is taken as typed.
constexpr double kHiddenReference = 137.5;
LetteringRun HiddenParameters(const LetteringValues& values, const CreateFields& fields) {
    LetteringRun run;
    run.scaleByCapitalA = false;
    run.scale = values.height / kHiddenReference;
    run.widthFactor = values.widthFactor;
    run.oblique = ObliqueFactor(values.obliqueDegrees);
    run.subdivisions = values.subdivisions;
    CheckRunParameters(run, values.height, fields);
    return run;
}

// A coordinate too large to write comes from the size, the width and the
// slant together.
[[noreturn]] void ThrowCoordinateOutOfRange(const CreateFields& fields, OutputFormat format) {
    throw UserError(std::string(kHeightLabel) + " '" + fields.height + "', " + kWidthLabel + " '" + fields.widthFactor +
                    "', " + kObliqueLabel + " '" + fields.oblique + "': 座標が大きすぎて " +
                    (format == OutputFormat::Svg ? "SVG" : "DXF") +
                    " ファイルに書けません. 文字高さか横幅係数を小さくするか, "
                    "傾斜角度を 90 度から離してください");
}

// The file and layer of DXF mode: the save dialog preset to the text;
// false when the user cancels it.
bool ChooseDxfModeFile(RimtextState& state, const CreateFields& fields, CreateEnvironment& environment) {
    const std::optional<std::filesystem::path> chosen = environment.ui.ChooseDxfFile(fields.text + u".DXF");
    if (!chosen) return false;
    state.DxfFileName = *chosen;
    state.LayerName = environment.dxfModeLayer;
    state.Building = true;
    return true;
}

// The file and layer of CAD mode: the file beside the executable, the
// host's current layer (or the converted TEXT's).
void ChooseCadModeFile(RimtextState& state, CreateEnvironment& environment, CadSession& session) {
    const std::filesystem::path cadFile =
        environment.cadModeFile.empty() ? CadModeDxfPath(environment.executablePath) : environment.cadModeFile;
    if (std::optional<std::u16string> layer =
            ChooseCadLayer(state.FromConversion, environment.host, session, cadFile, environment.lockCadFile))
        state.LayerName = std::move(*layer);
    state.DxfFileName = cadFile;
    state.Building = true;
}

// Passes the records on and counts them: a drawing without an entity is
// not written.
class CountingSink final : public LetteringSink {
public:
    explicit CountingSink(LetteringSink& sink) : sink_(sink) {}
    void Polyline(std::span<const Point> vertices) override {
        ++entities_;
        sink_.Polyline(vertices);
    }
    void Line(double x1, double y1, double x2, double y2) override {
        ++entities_;
        sink_.Line(x1, y1, x2, y2);
    }
    void EndGlyph() override { sink_.EndGlyph(); }
    std::size_t Entities() const { return entities_; }

private:
    LetteringSink& sink_;
    std::size_t entities_ = 0;
};

// The height reference and the glyphs, into the sink; false when they drew
// nothing.
bool LayOutInto(LetteringSink& sink, const RimtextState& state, const CreateFields& fields,
                CreateEnvironment& environment, const LetteringRun& run, const HatchGrid& hatchGrid) {
    CountingSink counted(sink);
    LetteringTarget target{.glyphs = environment.glyphs,
                           .sink = counted,
                           .hatch = fields.hatch,
                           .noOutline = fields.noOutline,
                           .hatchGrid = hatchGrid,
                           .keepOverlaps = fields.keepOverlaps,
                           .faceName = environment.faceName,
                           .progress = [&environment](int position) { environment.ui.SetProgress(position); },
                           .icadProbe = state.CadMode() ? environment.icadProbe : nullptr,
                           .options = fields.options,
                           .shaper = environment.shaper};
    LayOutLettering(target, fields.text, run);
    return counted.Entities() != 0;
}

// A run whose file is chosen: the document goes to its
// output as it is made and is committed when complete. The layer name is
// checked and the output opened before any work, so that a name the file
// may not hold or a file that cannot be written is reported at once; an
// output left uncommitted by an error leaves an existing file as it was.
// DXF mode may write SVG instead; the host inserts DXF only.
bool WriteLettering(const RimtextState& state, const CreateFields& fields, CreateEnvironment& environment,
                    const LetteringRun& run, const HatchGrid& hatchGrid, Variant variant) {
    if (!environment.openOutput || environment.codePage == nullptr)
        throw std::logic_error("the Create command needs an output opener and a code page");
    const OutputFormat format = state.DxfMode() ? environment.format : OutputFormat::Dxf;
    try {
        if (format == OutputFormat::Svg) {
            if (!environment.openScratch) throw std::logic_error("an SVG run needs a scratch file opener");
            const std::string layer = SvgLayerName(state.LayerName);
            const std::unique_ptr<DocumentOutput> output = environment.openOutput(state.DxfFileName);
            SvgDocument svg(*output, layer, environment.openScratch);
            if (!LayOutInto(svg, state, fields, environment, run, hatchGrid)) return false;
            svg.Finish();
            output->Commit();
            return true;
        }
        const std::string layer = DxfLayerName(state.LayerName, *environment.codePage);
        const std::unique_ptr<DocumentOutput> output = environment.openOutput(state.DxfFileName);
        DxfDocument dxf(*output);
        // A layer name in Shift_JIS bytes is read as such only where the
        // header says so; files of ASCII layers keep their bytes.
        const bool ascii = std::all_of(layer.begin(), layer.end(), [](char c) { return (c & 0x80) == 0; });
        AppendDxfStart(dxf, variant == Variant::Standard ? DxfVersionVariable::AcadVer : DxfVersionVariable::IJcadVer,
                       ascii ? std::string() : environment.codePage->DxfName());
        DxfRecordWriter writer(dxf, layer);
        if (!LayOutInto(writer, state, fields, environment, run, hatchGrid)) return false;
        AppendDxfEnd(dxf);
        output->Commit();
        return true;
    } catch (const CoordinateOutOfRange&) {
        ThrowCoordinateOutOfRange(fields, format);
    }
}

// A text that is not blank whose glyphs drew nothing: a file without an
// entity is no lettering, and none is written or inserted.
CreateResult NothingDrawn() {
    CreateResult result{CreateEnd::NothingWritten, {}, false};
    result.nothingDrawn = true;
    return result;
}

}  // namespace

CreateResult RunCreateCommand(RimtextState& state, const CreateFields& fields, const NumberFormat& format,
                              CreateEnvironment& environment) {
    ScopeExit clearConversionFlag([&state] {
        state.FromConversion = false;
        state.SourceLettering.reset();
    });
    const LetteringValues boxes = ReadNumberBoxes(fields, format);
    LetteringRun run = StandardParameters(boxes, fields);
    double height = boxes.height;
    // A conversion letters the TEXT's exact size, which the boxes round.
    std::optional<SourceLetteringValues> exact;
    if (state.FromConversion) exact = state.SourceLettering;
    if (exact) {
        run = StandardLetteringRun(exact->height, exact->widthFactor, exact->obliqueDegrees, run.subdivisions);
        CheckRunParameters(run, exact->height, fields);
        height = exact->height;
    }
    state.Building = false;
    if (IsBlankText(fields.text)) return CreateResult{CreateEnd::NothingWritten, {}, false};
    CheckLetteringOptions(fields.options);
    CheckLetteringResolves(run, std::fabs(run.scale) * 200.0, fields,
                           [&] { return CapitalATop(environment.glyphs, run.subdivisions, environment.faceName); });
    const HatchGrid hatchGrid = RunHatchGrid(fields, format, height);

    // Output file and layer.
    CadSession session;
    if (state.DxfMode()) {
        if (!ChooseDxfModeFile(state, fields, environment)) return CreateResult{CreateEnd::Cancelled, {}, false};
    } else {
        ChooseCadModeFile(state, environment, session);
    }
    if (!WriteLettering(state, fields, environment, run, hatchGrid, Variant::Standard)) return NothingDrawn();

    if (state.DxfMode()) return CreateResult{CreateEnd::Written, state.DxfFileName, false};
    std::optional<ConversionPlacement> conversion;
    if (state.FromConversion)
        conversion =
            ConversionPlacement{state.SourceInsertX, state.SourceInsertY, state.SourceRotation, state.SourceObjectId};
    return InsertIntoCad(state.DxfFileName, conversion, environment.host, session, environment.ui);
}

std::optional<LetteringValues> ReadCreateFields(const CreateFields& fields, const NumberFormat& format) {
    LetteringValues values = ReadNumberBoxes(fields, format);
    StandardParameters(values, fields);  // the command's checks, in its order
    if (IsBlankText(fields.text)) return std::nullopt;
    // Neither outline nor hatching: the command's document has no entity.
    if (fields.noOutline && !fields.hatch) return std::nullopt;
    values.hatch = fields.hatch;
    values.noOutline = fields.noOutline;
    values.keepOverlaps = fields.keepOverlaps;
    if (fields.hatch) values.pitch = RunHatchGrid(fields, format, values.height).pitch;
    return values;
}

CreateResult RunHiddenCreateCommand(RimtextState& state, const CreateFields& fields, const NumberFormat& format,
                                    CreateEnvironment& environment) {
    ScopeExit clearConversionFlag([&state] {
        state.FromConversion = false;
        state.SourceLettering.reset();
    });
    const LetteringValues boxes = ReadNumberBoxes(fields, format);
    const LetteringRun run = HiddenParameters(boxes, fields);
    if (!state.DxfMode()) return CreateResult{CreateEnd::NothingWritten, {}, false};
    // A text of blanks passes and yields no entities.
    if (fields.text.empty()) return CreateResult{CreateEnd::NothingWritten, {}, false};
    CheckLetteringResolves(run, std::fabs(run.scale) * kHiddenReference, fields, [] { return kHiddenReference; });
    const HatchGrid hatchGrid = RunHatchGrid(fields, format, boxes.height);
    if (!ChooseDxfModeFile(state, fields, environment)) return CreateResult{CreateEnd::Cancelled, {}, false};
    if (!WriteLettering(state, fields, environment, run, hatchGrid, Variant::Hidden)) return NothingDrawn();
    return CreateResult{CreateEnd::Written, state.DxfFileName, false};
}

}  // namespace rimtext
