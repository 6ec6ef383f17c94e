#include "lettering/CreateCommand.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "dxf/DxfDocument.h"
#include "hatch/Hatch.h"
#include "host/CadMode.h"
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
LetteringRun HiddenParameters(const LetteringValues& values, const CreateFields& fields) {
    LetteringRun run;
    run.scaleByCapitalA = false;
    run.scale = values.height / 137.5;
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

// The height reference and the glyphs, into the sink.
void LayOutInto(LetteringSink& sink, const RimtextState& state, const CreateFields& fields,
                CreateEnvironment& environment, const LetteringRun& run, const HatchGrid& hatchGrid) {
    LetteringTarget target{.glyphs = environment.glyphs,
                           .sink = sink,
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
}

// A run whose file is chosen: the document goes to its
// output as it is made and is committed when complete. The layer name is
// checked and the output opened before any work, so that a name the file
// may not hold or a file that cannot be written is reported at once; an
// output left uncommitted by an error leaves an existing file as it was.
// DXF mode may write SVG instead; the host inserts DXF only.
void WriteLettering(const RimtextState& state, const CreateFields& fields, CreateEnvironment& environment,
                    const LetteringRun& run, const HatchGrid& hatchGrid, Variant variant) {
    if (!environment.openOutput || environment.codePage == nullptr)
        throw std::logic_error("the Create command needs an output opener and a code page");
    const OutputFormat format = state.DxfMode() ? environment.format : OutputFormat::Dxf;
    try {
        if (format == OutputFormat::Svg) {
            const std::string layer = SvgLayerName(state.LayerName);
            const std::unique_ptr<DocumentOutput> output = environment.openOutput(state.DxfFileName);
            SvgDocument svg(*output, layer);
            LayOutInto(svg, state, fields, environment, run, hatchGrid);
            svg.Finish();
            output->Commit();
            return;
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
        LayOutInto(writer, state, fields, environment, run, hatchGrid);
        AppendDxfEnd(dxf);
        output->Commit();
    } catch (const CoordinateOutOfRange&) {
        ThrowCoordinateOutOfRange(fields, format);
    }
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
    const HatchGrid hatchGrid = RunHatchGrid(fields, format, height);

    // Output file and layer.
    CadSession session;
    if (state.DxfMode()) {
        if (!ChooseDxfModeFile(state, fields, environment)) return CreateResult{CreateEnd::Cancelled, {}, false};
    } else {
        ChooseCadModeFile(state, environment, session);
    }
    WriteLettering(state, fields, environment, run, hatchGrid, Variant::Standard);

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
    const HatchGrid hatchGrid = RunHatchGrid(fields, format, boxes.height);
    if (!ChooseDxfModeFile(state, fields, environment)) return CreateResult{CreateEnd::Cancelled, {}, false};
    WriteLettering(state, fields, environment, run, hatchGrid, Variant::Hidden);
    return CreateResult{CreateEnd::Written, state.DxfFileName, false};
}

}  // namespace rimtext
