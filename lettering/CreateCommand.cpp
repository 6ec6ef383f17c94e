#include "lettering/CreateCommand.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "dxf/DxfDocument.h"
#include "hatch/Hatch.h"
#include "host/CadMode.h"
#include "lettering/OutlineGlyph.h"
#include "svg/SvgDocument.h"

namespace rimtext {

namespace {

constexpr char32_t kCapitalA = 65;
constexpr char32_t kSpace = 32;
constexpr std::size_t kMaxCodeUnits = 255;

// The run's values, with their start values where a box is empty.
struct RunParameters {
    double scale = 1.0;
    double widthFactor = 1.0;
    double oblique = 0.0;
    int subdivisions = 5;
};

enum class Variant { Standard, Hidden };

// tan of the angle in degrees, in extended precision like the rest of the
// geometry.
double ObliqueFactor(double degrees) {
    constexpr long double kDegree = 0.017453292519943295L;
    const long double radians = static_cast<long double>(degrees) * kDegree;
    return static_cast<double>(std::sin(radians) / std::cos(radians));
}

// Delphi-style Trim: blanks and control characters at both ends.
bool IsBlankText(const std::u16string& text) {
    for (char16_t unit : text)
        if (unit > u' ') return false;
    return true;
}

std::int64_t CountOutlinedCharacters(const std::u16string& text) {
    return static_cast<std::int64_t>(OutlinedCharacters(text).size());
}

// The hatch lines of the run, checked before the user is asked for a file.
HatchGrid RunHatchGrid(const CreateFields& fields, const NumberFormat& format) {
    if (!fields.hatch) return HatchGrid{};
    const HatchGrid grid = ParseHatchGrid(fields.height, fields.pitch, format);
    const std::int64_t total = HatchLineCount(grid) * CountOutlinedCharacters(fields.text);
    if (total > kMaxHatchLinesPerText) {
        throw UserError(std::string(kPitchLabel) + ": ハッチング線が " + std::to_string(total) +
                        " 本になります (上限 " + std::to_string(kMaxHatchLinesPerText) +
                        " 本). ﾋﾟｯﾁを大きくしてください");
    }
    return grid;
}

// Values that parse but leave no lettering: a height or a width factor of 0
// puts every point of a glyph on one spot or one line, and no points
// between a curve's ends draws it as straight lines. `height` is the
// parsed height, NaN when the box was empty.
void CheckRunParameters(const RunParameters& run, double height, const CreateFields& fields) {
    if (height == 0.0)
        throw UserError(std::string(kHeightLabel) + ": '" + fields.height +
                        "' では文字が 1 点につぶれます. 0 以外の数を入れてください");
    if (run.widthFactor == 0.0)
        throw UserError(std::string(kWidthLabel) + ": '" + fields.widthFactor +
                        "' では文字が 1 本の線につぶれます. 0 以外の数を入れてください");
    if (run.subdivisions < 1)
        throw UserError(std::string(kSubdivisionsLabel) + ": '" + fields.subdivisions +
                        "' は使えません. 1 以上の整数を入れてください");
}

// Step 1 of the command: an empty box keeps its start value.
RunParameters StandardParameters(const CreateFields& fields, const NumberFormat& format) {
    RunParameters run;
    double height = std::nan("");
    if (!fields.height.empty()) {
        height = ParseFieldReal(fields.height, kHeightLabel, format);
        run.scale = height / 200.0;
    }
    if (!fields.widthFactor.empty()) {
        run.widthFactor = ParseFieldReal(fields.widthFactor, kWidthLabel, format);
        if (!(run.scale >= 0.0)) run.widthFactor = -run.widthFactor;
    }
    if (!fields.oblique.empty())
        run.oblique = ObliqueFactor(ParseFieldReal(fields.oblique, kObliqueLabel, format));
    if (!fields.subdivisions.empty())
        run.subdivisions = ParseFieldInteger(fields.subdivisions, kSubdivisionsLabel);
    CheckRunParameters(run, height, fields);
    return run;
}

// The hidden variant's step 1: every box must hold a number, and the scale
// comes from 137.5 units with no height reference.
RunParameters HiddenParameters(const CreateFields& fields, const NumberFormat& format) {
    RunParameters run;
    const double height = ParseFieldReal(fields.height, kHeightLabel, format);
    run.scale = height / 137.5;
    run.widthFactor = ParseFieldReal(fields.widthFactor, kWidthLabel, format);
    run.oblique = ObliqueFactor(ParseFieldReal(fields.oblique, kObliqueLabel, format));
    run.subdivisions = ParseFieldInteger(fields.subdivisions, kSubdivisionsLabel);
    CheckRunParameters(run, height, fields);
    return run;
}

// Sets the progress bar back to 0 however the run ends.
class ProgressReset {
public:
    explicit ProgressReset(CreateUi& ui) : ui_(ui) {}
    ~ProgressReset() {
        if (moved_) ui_.SetProgress(0);
    }
    ProgressReset(const ProgressReset&) = delete;
    ProgressReset& operator=(const ProgressReset&) = delete;
    void Set(int position) {
        position = std::clamp(position, 0, 100);
        moved_ = position != 0;
        ui_.SetProgress(position);
    }

private:
    CreateUi& ui_;
    bool moved_ = false;
};

std::string CharacterForMessage(char32_t code) {
    std::string text = "'";
    AppendUtf8(text, code);
    return text + "' (" + CodePointName(code) + ")";
}

// A contour cut at the reading limit loses the rest of the glyph: such
// lettering must not reach a cutter as if it were whole.
[[noreturn]] void ThrowCutAtReadingLimit(int subdivisions, char32_t code) {
    throw UserError(std::string(kSubdivisionsLabel) + ": " + std::to_string(subdivisions) +
                    " では文字 " + CharacterForMessage(code) + " の輪郭が " +
                    std::to_string(kContourReadingLimit) +
                    " 点を超えて途中で切れます. 曲線分割数を小さくしてください");
}

// A coordinate too large to write comes from the size, the width and the
// slant together.
[[noreturn]] void ThrowCoordinateOutOfRange(const CreateFields& fields, OutputFormat format) {
    throw UserError(std::string(kHeightLabel) + " '" + fields.height + "', " + kWidthLabel + " '" +
                    fields.widthFactor + "', " + kObliqueLabel + " '" + fields.oblique + "': 座標が大きすぎて " +
                    (format == OutputFormat::Svg ? "SVG" : "DXF") +
                    " ファイルに書けません. 文字高さか横幅係数を小さくするか, "
                    "傾斜角度を 90 度から離してください");
}

// Lays out the text: step 9 of the run. Records go into the context's
// writer.
void LayOutText(GlyphRunContext& context, GlyphSource& glyphs, const std::u16string& text,
                const RunParameters& run, Variant variant, ProgressReset& progress) {
    const std::size_t count = text.size();
    const int step = static_cast<int>(100 / count);
    int position = step;
    progress.Set(position);

    GlyphOrigin pen;
    int advance = 0;
    std::size_t consumed = 0;
    while (consumed < count && consumed < kMaxCodeUnits) {
        pen.x = static_cast<double>(static_cast<long double>(pen.x) +
                                    static_cast<long double>(advance) * run.scale * run.widthFactor);
        // A lone surrogate is skipped and takes no room.
        const Utf16Character next = DecodeUtf16(text, consumed);
        consumed += next.units;
        if (next.lone) {
            advance = 0;
        } else {
            advance = glyphs.GetCharWidth(next.code);
            if (advance == 0 && variant == Variant::Standard) advance = glyphs.GetCharWidth(kCapitalA);
            if (next.code != kSpace &&
                OutlineGlyph(context, next.code, pen, run.subdivisions, run.scale, run.widthFactor,
                             run.oblique) == GlyphOutcome::CutAtReadingLimit)
                ThrowCutAtReadingLimit(run.subdivisions, next.code);
        }
        position += step;
        progress.Set(position);
    }
    progress.Set(100);
    progress.Set(0);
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
    if (std::optional<std::u16string> layer = ChooseCadLayer(state.FromConversion, environment.host, session,
                                                             cadFile, environment.lockCadFile))
        state.LayerName = std::move(*layer);
    state.DxfFileName = cadFile;
    state.Building = true;
}

GlyphRunContext MakeGlyphContext(const RimtextState& state, const CreateFields& fields,
                                 CreateEnvironment& environment, LetteringSink& writer,
                                 const HatchGrid& hatchGrid) {
    return GlyphRunContext{.source = environment.glyphs,
                           .writer = writer,
                           .building = state.Building,
                           .cadMode = state.CadMode,
                           .probe = environment.icadProbe,
                           .hatch = fields.hatch,
                           .noOutline = fields.noOutline,
                           .hatchGrid = hatchGrid,
                           .keepOverlaps = fields.keepOverlaps};
}

// Steps 8 to 10: the height reference and the glyphs, into the context's
// writer.
void LayOutLettering(GlyphRunContext& context, const CreateFields& fields, CreateEnvironment& environment,
                     RunParameters run, Variant variant) {
    if (variant == Variant::Standard) {
        // 8. Height reference: the top of "A" sits H above the baseline.
        GlyphOutcome measured = GlyphOutcome::Complete;
        const double top = MeasureGlyphTop(context, kCapitalA, GlyphOrigin{}, run.subdivisions, run.scale,
                                           run.widthFactor, run.oblique, &measured);
        if (measured == GlyphOutcome::CutAtReadingLimit) ThrowCutAtReadingLimit(run.subdivisions, kCapitalA);
        if (!(top > 0.0)) {
            throw UserError("フォント '" + environment.faceName +
                            "' の \"A\" に基準線より上の輪郭がないため, 文字の大きさを決められません");
        }
        run.scale = run.scale * 200.0 / top;
    }

    ProgressReset progress(environment.ui);
    LayOutText(context, environment.glyphs, fields.text, run, variant, progress);
}

// Steps 6 to 11 of a run whose file is chosen: the document goes to its
// output as it is made and is committed when complete. The layer name is
// checked and the output opened before any work, so that a name the file
// may not hold or a file that cannot be written is reported at once; an
// output left uncommitted by an error leaves an existing file as it was.
// DXF mode may write SVG instead; the host inserts DXF only.
void WriteLettering(const RimtextState& state, const CreateFields& fields, CreateEnvironment& environment,
                    RunParameters run, const HatchGrid& hatchGrid, Variant variant) {
    if (!environment.openOutput || environment.codePage == nullptr)
        throw std::logic_error("the Create command needs an output opener and a code page");
    const OutputFormat format = state.DxfMode ? environment.format : OutputFormat::Dxf;
    try {
        if (format == OutputFormat::Svg) {
            const std::string layer = SvgLayerName(state.LayerName);
            const std::unique_ptr<DocumentOutput> output = environment.openOutput(state.DxfFileName);
            SvgDocument svg(*output, layer);
            GlyphRunContext context = MakeGlyphContext(state, fields, environment, svg, hatchGrid);
            LayOutLettering(context, fields, environment, run, variant);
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
        AppendDxfStart(dxf,
                       variant == Variant::Standard ? DxfVersionVariable::AcadVer : DxfVersionVariable::IJcadVer,
                       ascii ? std::string() : environment.codePage->DxfName());
        DxfRecordWriter writer(dxf, layer);
        GlyphRunContext context = MakeGlyphContext(state, fields, environment, writer, hatchGrid);
        LayOutLettering(context, fields, environment, run, variant);
        AppendDxfEnd(dxf);
        output->Commit();
    } catch (const DxfRealOutOfRange&) {
        ThrowCoordinateOutOfRange(fields, format);
    }
}

}  // namespace

std::vector<char32_t> OutlinedCharacters(const std::u16string& text) {
    std::vector<char32_t> codes;
    for (std::size_t at = 0; at < text.size() && at < kMaxCodeUnits;) {
        const Utf16Character next = DecodeUtf16(text, at);
        if (!next.lone && next.code != kSpace) codes.push_back(next.code);
        at += next.units;
    }
    return codes;
}

CreateResult RunCreateCommand(RimtextState& state, const CreateFields& fields, const NumberFormat& format,
                              CreateEnvironment& environment) {
    ScopeExit clearConversionFlag([&state] { state.FromConversion = false; });
    const RunParameters run = StandardParameters(fields, format);
    state.Building = false;
    if (IsBlankText(fields.text)) return CreateResult{CreateEnd::NothingWritten, {}, false};
    const HatchGrid hatchGrid = RunHatchGrid(fields, format);

    // 5. Output file and layer.
    CadSession session;
    if (state.DxfMode) {
        if (!ChooseDxfModeFile(state, fields, environment)) return CreateResult{CreateEnd::Cancelled, {}, false};
    } else {
        ChooseCadModeFile(state, environment, session);
    }
    WriteLettering(state, fields, environment, run, hatchGrid, Variant::Standard);

    if (state.DxfMode) return CreateResult{CreateEnd::Written, state.DxfFileName, false};
    std::optional<ConversionPlacement> conversion;
    if (state.FromConversion)
        conversion = ConversionPlacement{state.SourceInsertX, state.SourceInsertY, state.SourceRotation,
                                         state.SourceObjectId};
    return InsertIntoCad(state.DxfFileName, conversion, environment.host, session, environment.ui);
}

CreateResult RunHiddenCreateCommand(RimtextState& state, const CreateFields& fields,
                                    const NumberFormat& format, CreateEnvironment& environment) {
    ScopeExit clearConversionFlag([&state] { state.FromConversion = false; });
    const RunParameters run = HiddenParameters(fields, format);
    if (!state.DxfMode) return CreateResult{CreateEnd::NothingWritten, {}, false};
    // A text of blanks passes and yields no entities.
    if (fields.text.empty()) return CreateResult{CreateEnd::NothingWritten, {}, false};
    const HatchGrid hatchGrid = RunHatchGrid(fields, format);
    if (!ChooseDxfModeFile(state, fields, environment)) return CreateResult{CreateEnd::Cancelled, {}, false};
    WriteLettering(state, fields, environment, run, hatchGrid, Variant::Hidden);
    return CreateResult{CreateEnd::Written, state.DxfFileName, false};
}

}  // namespace rimtext
