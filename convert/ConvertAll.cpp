#include "convert/ConvertAll.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "lettering/FieldParsing.h"

namespace rimtext {

namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Horizontal and vertical alignments (DXF groups 72 and 73).
enum Horizontal : std::int32_t { kLeft = 0, kCenter = 1, kRight = 2, kAligned = 3, kMiddle = 4, kFit = 5 };
enum Vertical : std::int32_t { kBaseline = 0, kBottom = 1, kVerticalMiddle = 2, kTop = 3 };

// One line of the document without its line end.
std::string_view NextLine(std::string_view dxf, std::size_t& at) {
    const std::size_t end = dxf.find('\n', at);
    std::string_view line = dxf.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? dxf.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

int GroupCode(std::string_view line) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    int code = -1;
    std::from_chars(line.data(), line.data() + line.size(), code);
    return code;
}

double GroupReal(std::string_view line) {
    double value = 0.0;
    std::from_chars(line.data(), line.data() + line.size(), value);
    return value;
}

// A number for a field box, as exact as a double goes: the scaled height
// or width factor must not lose the fit to a box's one or two decimals.
std::string ScaledFieldNumber(const std::string& text, const char* label, double scale) {
    const double value = ParseFieldReal(text, label, NumberFormat{U'.'}) * scale;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Answers a DXF-mode Create run that only measures.
class MeasuringUi final : public CreateUi {
public:
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string&) override {
        return std::filesystem::path();
    }
    void ShowMessage(const std::string&) override {}
};

// An application that belongs to the whole run: the commands that are
// handed it must not end the run's connection.
class BorrowedApplication final : public HostApplication {
public:
    explicit BorrowedApplication(HostApplication& application) : application_(application) {}
    std::unique_ptr<HostDocument> ActiveDocument() override { return application_.ActiveDocument(); }
    std::int32_t MainWindowHandle() override { return application_.MainWindowHandle(); }
    void SendCommand(const std::u16string& commandText) override { application_.SendCommand(commandText); }
    std::unique_ptr<HostState> GetState() override { return application_.GetState(); }

private:
    HostApplication& application_;
};

}  // namespace

void LetteringExtents::Add(double x, double y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

LetteringExtents DxfLetteringExtents(std::string_view dxf) {
    LetteringExtents extents;
    std::string_view entity;
    // The x of a point waits for its y; NaN: none read yet.
    const double none = std::nan("");
    double x = none, x2 = none;
    std::size_t at = 0;
    while (at < dxf.size()) {
        const int code = GroupCode(NextLine(dxf, at));
        const std::string_view value = NextLine(dxf, at);
        if (code == 0) {
            entity = value;
            x = x2 = none;
            continue;
        }
        if (entity != "VERTEX" && entity != "LINE") continue;
        if (code == 10) x = GroupReal(value);
        if (code == 20 && !std::isnan(x)) extents.Add(x, GroupReal(value));
        if (entity == "LINE" && code == 11) x2 = GroupReal(value);
        if (entity == "LINE" && code == 21 && !std::isnan(x2)) extents.Add(x2, GroupReal(value));
    }
    return extents;
}

void ExtentsOutput::Commit() {
    target_ = DxfLetteringExtents(document_);
    document_.clear();
}

bool PlacedByAlignmentPoint(const HostTextAlignment& alignment) {
    return alignment.horizontal != kLeft || alignment.vertical != kBaseline;
}

AlignedPlacement PlaceByAlignment(const HostTextAlignment& alignment, const std::array<double, 3>& insertion,
                                  const std::array<double, 3>& alignmentPoint, double rotationDegrees,
                                  const LetteringExtents& lettering, std::int32_t generationFlags) {
    // The extents in the writing direction: a mirror flag turns them over.
    const bool backwards = (generationFlags & kTextBackwards) != 0;
    const bool upsideDown = (generationFlags & kTextUpsideDown) != 0;
    const long double startX = backwards ? -lettering.maxX : lettering.minX;
    const long double endX = backwards ? -lettering.minX : lettering.maxX;
    const long double lowY = upsideDown ? -lettering.maxY : lettering.minY;
    const long double highY = upsideDown ? -lettering.minY : lettering.maxY;

    AlignedPlacement placement;
    placement.rotationDegrees = rotationDegrees;
    long double anchorX = alignmentPoint[0];
    long double anchorY = alignmentPoint[1];
    long double referenceX = 0.0L;
    long double referenceY = 0.0L;
    const std::int32_t horizontal = alignment.horizontal;
    if (horizontal == kAligned || horizontal == kFit) {
        const long double dx = static_cast<long double>(alignmentPoint[0]) - insertion[0];
        const long double dy = static_cast<long double>(alignmentPoint[1]) - insertion[1];
        const long double length = std::hypot(dx, dy);
        const long double width = endX - startX;
        anchorX = (static_cast<long double>(insertion[0]) + alignmentPoint[0]) / 2.0L;
        anchorY = (static_cast<long double>(insertion[1]) + alignmentPoint[1]) / 2.0L;
        if (length > 0.0L && width > 0.0L) {
            placement.rotationDegrees = static_cast<double>(std::atan2(dy, dx) * 180.0L / kPi);
            placement.scaleX = static_cast<double>(length / width);
            if (horizontal == kAligned) placement.scaleY = placement.scaleX;
        }
        referenceX = (startX + endX) / 2.0L * placement.scaleX;
    } else {
        if (horizontal == kCenter || horizontal == kMiddle) referenceX = (startX + endX) / 2.0L;
        if (horizontal == kRight) referenceX = endX;
        if (horizontal == kMiddle) {
            referenceY = (lowY + highY) / 2.0L;
        } else if (alignment.vertical == kBottom) {
            referenceY = lowY;
        } else if (alignment.vertical == kVerticalMiddle) {
            referenceY = (lowY + highY) / 2.0L;
        } else if (alignment.vertical == kTop) {
            referenceY = highY;
        }
    }
    // Back into the lettering's own coordinates, then turned as the host
    // turns the lettering about its origin.
    const long double x = backwards ? -referenceX : referenceX;
    const long double y = upsideDown ? -referenceY : referenceY;
    const long double angle = static_cast<long double>(placement.rotationDegrees) * kPi / 180.0L;
    const long double c = std::cos(angle);
    const long double s = std::sin(angle);
    placement.insertX = anchorX - (x * c - y * s);
    placement.insertY = anchorY - (x * s + y * c);
    return placement;
}

LetteringExtents MeasureLettering(const CreateFields& fields, GlyphSource& glyphs, const CodePage& codePage,
                                  const std::string& faceName) {
    CreateFields outlines = fields;
    outlines.hatch = false;
    outlines.noOutline = false;
    MeasuringUi ui;
    NotRunningHostConnector noHost;
    CreateEnvironment environment(glyphs, noHost, ui);
    environment.faceName = faceName;
    environment.codePage = &codePage;
    LetteringExtents extents;
    environment.openOutput = [&extents](const std::filesystem::path&) -> std::unique_ptr<DocumentOutput> {
        return std::make_unique<ExtentsOutput>(extents);
    };
    RimtextState state;
    state.DxfMode = true;
    RunCreateCommand(state, outlines, NumberFormat{U'.'}, environment);
    return extents;
}

void PlaceAlignedText(HostTextEntity& text, RimtextState& state, CreateFields& fields,
                      const std::function<LetteringExtents(const CreateFields&)>& measure) {
    const HostTextAlignment alignment = text.Alignment();
    if (!PlacedByAlignmentPoint(alignment)) return;
    const LetteringExtents extents = measure(fields);
    if (extents.Empty()) return;
    const std::array<double, 3> insertion{static_cast<double>(state.SourceInsertX),
                                          static_cast<double>(state.SourceInsertY), 0.0};
    const AlignedPlacement placement = PlaceByAlignment(alignment, insertion, text.TextAlignmentPoint(),
                                                        state.SourceRotation, extents, text.TextGenerationFlags());
    state.SourceInsertX = placement.insertX;
    state.SourceInsertY = placement.insertY;
    state.SourceRotation = placement.rotationDegrees;
    // The height scales the whole lettering, the width factor its x only.
    if (placement.scaleY != 1.0) fields.height = ScaledFieldNumber(fields.height, kHeightLabel, placement.scaleY);
    if (placement.scaleX != placement.scaleY)
        fields.widthFactor =
            ScaledFieldNumber(fields.widthFactor, kWidthLabel, placement.scaleX / placement.scaleY);
}

std::unique_ptr<HostApplication> SharedApplicationConnector::GetApplication() {
    return std::make_unique<BorrowedApplication>(application_);
}

std::string ConvertAllSummary(const ConvertAllCounts& counts) {
    std::string line = "TEXT " + std::to_string(counts.converted) + " 件を変換, MTEXT " +
                       std::to_string(counts.mtexts) + " 件はそのまま";
    if (counts.inBlocks > 0) line += ", ブロック内の TEXT/MTEXT " + std::to_string(counts.inBlocks) + " 件はそのまま";
    if (counts.declined > 0) line += ", SHX フォントの TEXT " + std::to_string(counts.declined) + " 件はそのまま";
    if (counts.blank > 0) line += ", 空白だけの TEXT " + std::to_string(counts.blank) + " 件はそのまま";
    return line;
}

ConvertAllCounts ConvertAllTexts(RimtextState& state, HostDocument& document, ConversionWindow& window,
                                 const std::function<void(std::size_t, std::size_t)>& progress) {
    using End = ConversionOutcome::End;
    const HostTextList list = document.ListTexts();
    ConvertAllCounts counts;
    counts.mtexts = list.mtexts;
    counts.inBlocks = list.inBlocks;
    const std::size_t total = list.texts.size();
    if (progress) progress(0, total);
    for (std::size_t done = 0; done < total; ++done) {
        std::unique_ptr<HostObject> object = document.ObjectForId(list.texts[done]);
        const ConversionOutcome outcome = ConvertEntity(state, document, *object, window);
        if (outcome.end == End::Declined) {
            ++counts.declined;
        } else if (outcome.end != End::Converted) {
            throw HostError("図形 " + std::to_string(list.texts[done]) + " は TEXT として読めません");
        } else if (!state.Building) {
            ++counts.blank;  // the Create command ended at the blank text
        } else {
            ++counts.converted;
        }
        if (progress) progress(done + 1, total);
    }
    return counts;
}

}  // namespace rimtext
