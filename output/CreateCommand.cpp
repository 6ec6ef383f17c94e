#include "output/CreateCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

#include "glyph/OutlineGlyph.h"
#include "hatch/Hatch.h"
#include "output/CadMode.h"
#include "output/DxfLines.h"
#include "output/ScopeExit.h"
#include "output/UserError.h"
#include "platform/ExecutablePath.h"
#include "platform/OutputFile.h"
#include "base/Utf.h"
#include "platform/TextEncoding.h"

namespace rimtext {

void CreateUi::Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::filesystem::path CadModeDxfPath(const std::filesystem::path& executablePath) {
    return WithExtension(executablePath, ".dxf");
}

namespace {

constexpr char kHeightLabel[] = "文字高さ";
constexpr char kWidthLabel[] = "横幅係数";
constexpr char kObliqueLabel[] = "傾斜角度";
constexpr char kSubdivisionsLabel[] = "曲線分割数";
constexpr char kPitchLabel[] = "ﾋﾟｯﾁ";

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

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// One step of the character loop: the code to place, or none for a lone
// surrogate, which is skipped.
struct NextCharacter {
    char32_t code = 0;
    bool skip = false;
    std::size_t units = 1;
};

NextCharacter TakeCharacter(const std::u16string& text, std::size_t at) {
    const char16_t unit = text[at];
    if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
        const char32_t code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                              (static_cast<char32_t>(text[at + 1]) - 0xDC00);
        return {code, false, 2};
    }
    if (IsSurrogate(unit)) return {0, true, 1};
    return {unit, false, 1};
}

std::int64_t CountOutlinedCharacters(const std::u16string& text) {
    return static_cast<std::int64_t>(OutlinedCharacters(text).size());
}

HatchGrid ValidatedHatchGrid(const CreateFields& fields, const NumberFormat& format) {
    // The hatching reads both boxes as numbers even when the height box is
    // empty; an empty box is an error here, not the start value.
    const double height = ParseFieldReal(fields.height, kHeightLabel, format);
    const double pitch = ParseFieldReal(fields.pitch, kPitchLabel, format);
    const HatchGrid grid = MakeHatchGrid(height, pitch);
    const std::int64_t total = HatchLineCount(grid) * CountOutlinedCharacters(fields.text);
    if (total > kMaxHatchLinesPerText) {
        throw UserError(std::string(kPitchLabel) + ": ハッチング線が " + std::to_string(total) +
                        " 本になります (上限 " + std::to_string(kMaxHatchLinesPerText) +
                        " 本). ﾋﾟｯﾁを大きくしてください");
    }
    return grid;
}

void ReserveForText(DxfLines& dxf, const std::u16string& text) {
    constexpr std::size_t kBytesPerGlyph = 16 * 1024;
    constexpr std::size_t kItemsPerGlyph = 1024;
    const std::size_t glyphs = std::min(text.size(), kMaxCodeUnits);
    dxf.Reserve(glyphs * kBytesPerGlyph, glyphs * kItemsPerGlyph);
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

enum class Variant { Standard, Hidden };

// Characters that DXF readers refuse in a layer name, besides control
// characters, which would end the group's value line and start records of
// their own.
constexpr std::u16string_view kForbiddenInLayerNames = u"<>/\\\":;?*|=`";
constexpr std::size_t kMaxLayerNameBytes = 255;

std::string CodePointName(char32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    return hex;
}

// The layer name as the message shows it: control characters as their code.
std::string ShownLayerName(const std::u16string& layer) {
    std::string shown;
    for (const char32_t code : Utf16ToUtf32(layer)) {
        if (code < 0x20 || code == 0x7F) {
            shown += "<" + CodePointName(code) + ">";
        } else {
            AppendUtf8(shown, code);
        }
    }
    return shown;
}

[[noreturn]] void ThrowBadLayerName(const std::u16string& layer, const std::string& why) {
    throw UserError("画層名 '" + ShownLayerName(layer) + "' は DXF ファイルの画層名に使えません (" + why +
                    "). 別の画層を使ってください");
}

// The layer name in the file's code page, checked before anything is
// written: whatever its source (the command line, the host's current layer,
// a converted TEXT), a name that a CAD would refuse or that would break the
// file's lines never reaches the file.
std::string DxfLayerName(const std::u16string& layer) {
    if (layer.empty()) ThrowBadLayerName(layer, "空の名前");
    for (const char32_t code : Utf16ToUtf32(layer)) {
        if (code < 0x20 || code == 0x7F)
            ThrowBadLayerName(layer, "制御文字 " + CodePointName(code) + " を含みます");
        if (code < 0x80 && kForbiddenInLayerNames.find(static_cast<char16_t>(code)) != std::u16string_view::npos) {
            std::string character;
            AppendUtf8(character, code);
            ThrowBadLayerName(layer, "文字 " + character + " を含みます");
        }
    }
    char32_t unencodable = 0;
    const std::optional<std::string> bytes = ToShiftJis(layer, &unencodable);
    if (!bytes) {
        std::string character;
        AppendUtf8(character, unencodable);
        ThrowBadLayerName(layer, "文字 " + character + " (" + CodePointName(unencodable) +
                                     ") は Shift_JIS にありません");
    }
    if (bytes->size() > kMaxLayerNameBytes)
        ThrowBadLayerName(layer, std::to_string(bytes->size()) + " バイトあり, 255 バイトを超えます");
    return *bytes;
}

std::string CharacterForMessage(char32_t code) {
    std::string text = "'";
    AppendUtf8(text, code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "' (U+%04X)", static_cast<unsigned>(code));
    return text + hex;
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
[[noreturn]] void ThrowCoordinateOutOfRange(const CreateFields& fields) {
    throw UserError(std::string(kHeightLabel) + " '" + fields.height + "', " + kWidthLabel + " '" +
                    fields.widthFactor + "', " + kObliqueLabel + " '" + fields.oblique +
                    "': 座標が大きすぎて DXF ファイルに書けません. 文字高さか横幅係数を小さくするか, "
                    "傾斜角度を 90 度から離してください");
}

// Lays out the text: step 9 of the run. Returns nothing; records go into
// the context's writer.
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
        const NextCharacter next = TakeCharacter(text, consumed);
        consumed += next.units;
        if (next.skip) {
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

// Opened where the file is chosen, so that a file that cannot be written
// is reported before the work; abandoned (an existing file left as it was)
// when the run ends early.
std::unique_ptr<DocumentOutput> OpenOutput(CreateEnvironment& environment,
                                           const std::filesystem::path& path) {
    if (environment.openOutput) return environment.openOutput(path);
    return std::make_unique<OutputFile>(path);
}

void SaveDocument(DocumentOutput& output, const DxfLines& dxf) {
    output.Write(dxf.Text());
    output.Commit();
}

GlyphRunContext MakeGlyphContext(const RimtextState& state, const CreateFields& fields,
                                 CreateEnvironment& environment, DxfRecordWriter& writer,
                                 const HatchGrid& hatchGrid) {
    return GlyphRunContext{.source = environment.glyphs,
                           .writer = writer,
                           .building = state.Building,
                           .cadMode = state.CadMode,
                           .probe = environment.icadProbe,
                           .hatch = fields.hatch,
                           .noOutline = fields.noOutline,
                           .hatchGrid = hatchGrid};
}

}  // namespace

std::vector<char32_t> OutlinedCharacters(const std::u16string& text) {
    std::vector<char32_t> codes;
    for (std::size_t at = 0; at < text.size() && at < kMaxCodeUnits;) {
        const NextCharacter next = TakeCharacter(text, at);
        if (!next.skip && next.code != kSpace) codes.push_back(next.code);
        at += next.units;
    }
    return codes;
}

void RunCreateCommand(RimtextState& state, const CreateFields& fields, const NumberFormat& format,
                      CreateEnvironment& environment) {
    ScopeExit clearConversionFlag([&state] { state.FromConversion = false; });

    // 1. Parameters; an empty box keeps its start value.
    RunParameters run;
    if (!fields.height.empty()) run.scale = ParseFieldReal(fields.height, kHeightLabel, format) / 200.0;
    if (!fields.widthFactor.empty()) {
        run.widthFactor = ParseFieldReal(fields.widthFactor, kWidthLabel, format);
        if (!(run.scale >= 0.0)) run.widthFactor = -run.widthFactor;
    }
    if (!fields.oblique.empty())
        run.oblique = ObliqueFactor(ParseFieldReal(fields.oblique, kObliqueLabel, format));
    if (!fields.subdivisions.empty())
        run.subdivisions = ParseFieldInteger(fields.subdivisions, kSubdivisionsLabel);

    state.Building = false;
    DxfLines dxf;

    if (IsBlankText(fields.text)) return;

    // Hatch input is checked before the user is asked for a file.
    HatchGrid hatchGrid;
    if (fields.hatch) hatchGrid = ValidatedHatchGrid(fields, format);

    // 5. Output file and layer.
    CadSession session;
    if (state.DxfMode) {
        const std::optional<std::filesystem::path> chosen =
            environment.ui.ChooseDxfFile(fields.text + u".DXF");
        if (!chosen) return;  // cancelled: no output at all
        state.DxfFileName = *chosen;
        state.LayerName = environment.dxfModeLayer;
        state.Building = true;
    } else {
        ChooseCadLayerAndFile(state, environment.host, session, environment.executablePath);
    }
    const std::string layer = DxfLayerName(state.LayerName);
    const std::unique_ptr<DocumentOutput> output = OpenOutput(environment, state.DxfFileName);

    // The old file stays untouched until the new one is complete. A glyph
    // takes a few kilobytes; growing the buffer by doubling would copy the
    // document several times over.
    ReserveForText(dxf, fields.text);
    AppendDxfStart(dxf);
    DxfRecordWriter writer(dxf, layer);
    GlyphRunContext context = MakeGlyphContext(state, fields, environment, writer, hatchGrid);

    // 8. Height reference: the top of "A" sits H above the baseline.
    GlyphOutcome measured = GlyphOutcome::Complete;
    const double top = MeasureGlyphTop(context, kCapitalA, GlyphOrigin{}, run.subdivisions,
                                       run.scale, run.widthFactor, run.oblique, &measured);
    if (measured == GlyphOutcome::CutAtReadingLimit) ThrowCutAtReadingLimit(run.subdivisions, kCapitalA);
    if (!(top > 0.0)) {
        throw UserError("フォント '" + environment.faceName +
                        "' の \"A\" に基準線より上の輪郭がないため, 文字の大きさを決められません");
    }
    run.scale = run.scale * 200.0 / top;

    ProgressReset progress(environment.ui);
    try {
        LayOutText(context, environment.glyphs, fields.text, run, Variant::Standard, progress);
    } catch (const DxfRealOutOfRange&) {
        ThrowCoordinateOutOfRange(fields);
    }

    AppendDxfEnd(dxf);
    SaveDocument(*output, dxf);

    if (state.DxfMode) {
        std::error_code ignored;
        if (std::filesystem::exists(state.DxfFileName, ignored))
            environment.ui.ShowMessage(kDxfCreatedMessage);
        return;
    }
    InsertIntoCad(state, environment.host, session, environment.ui);
}

void RunHiddenCreateCommand(RimtextState& state, const CreateFields& fields,
                            const NumberFormat& format, CreateEnvironment& environment) {
    ScopeExit clearConversionFlag([&state] { state.FromConversion = false; });

    // Every box must hold a number here; empty ones are errors.
    RunParameters run;
    const double height = ParseFieldReal(fields.height, kHeightLabel, format);
    run.scale = height / 137.5;
    run.widthFactor = ParseFieldReal(fields.widthFactor, kWidthLabel, format);
    run.oblique = ObliqueFactor(ParseFieldReal(fields.oblique, kObliqueLabel, format));
    run.subdivisions = ParseFieldInteger(fields.subdivisions, kSubdivisionsLabel);
    if (!state.DxfMode) return;
    if (fields.text.empty()) return;

    HatchGrid hatchGrid;
    if (fields.hatch) hatchGrid = ValidatedHatchGrid(fields, format);

    const std::optional<std::filesystem::path> chosen =
        environment.ui.ChooseDxfFile(fields.text + u".DXF");
    if (!chosen) return;
    state.DxfFileName = *chosen;
    state.LayerName = environment.dxfModeLayer;
    state.Building = true;
    const std::string layer = DxfLayerName(state.LayerName);
    const std::unique_ptr<DocumentOutput> output = OpenOutput(environment, state.DxfFileName);

    DxfLines dxf;
    ReserveForText(dxf, fields.text);
    AppendDxfStart(dxf, DxfVersionVariable::IJcadVer);
    DxfRecordWriter writer(dxf, layer);
    GlyphRunContext context = MakeGlyphContext(state, fields, environment, writer, hatchGrid);

    ProgressReset progress(environment.ui);
    try {
        LayOutText(context, environment.glyphs, fields.text, run, Variant::Hidden, progress);
    } catch (const DxfRealOutOfRange&) {
        ThrowCoordinateOutOfRange(fields);
    }
    AppendDxfEnd(dxf);
    SaveDocument(*output, dxf);
}

}  // namespace rimtext
