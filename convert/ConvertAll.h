#pragma once
// Converting every TEXT of a drawing in one run: the same conversion as a
// picked TEXT gets (ConvertEntity), for each TEXT the host lists, over one
// connection. A TEXT aligned by its alignment point (center, right,
// middle, top, aligned, fit, ...) is placed as a CAD places it, from the
// extents of its own lettering; a left/baseline TEXT is converted exactly
// as a picked one.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/DocumentOutput.h"
#include "convert/TextConversion.h"
#include "host/HostCad.h"
#include "lettering/CreateCommand.h"
#include "lettering/RimtextState.h"

namespace rimtext {

// The box around the lettering in the coordinates of its DXF file (the
// glyph origin of the first character at 0,0), before the host turns and
// moves it.
struct LetteringExtents {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    bool Empty() const { return !(minX <= maxX); }
    void Add(double x, double y);
};

// The extents of the POLYLINE vertices and LINE ends of an R12 DXF document
// as the Create command writes it (the POLYLINE's own dummy point is not
// part of the lettering).
LetteringExtents DxfLetteringExtents(std::string_view dxf);

// A Create command's output that keeps no file: when the document is
// complete, it puts the lettering's extents into `target`.
class ExtentsOutput final : public DocumentOutput {
public:
    explicit ExtentsOutput(LetteringExtents& target) : target_(target) {}
    void Write(std::string_view bytes) override { document_.append(bytes); }
    void Commit() override;

private:
    std::string document_;
    LetteringExtents& target_;
};

// False for left/baseline: the TEXT's insertion point is its lettering's
// origin, as for a picked TEXT.
bool PlacedByAlignmentPoint(const HostTextAlignment& alignment);

// Where and how large the lettering goes so that it sits where a CAD puts
// the TEXT.
struct AlignedPlacement {
    long double insertX = 0.0L;
    long double insertY = 0.0L;
    double rotationDegrees = 0.0;
    // Aligned: both; fit: x only. The lettering is made this much larger
    // (its height and width factor), not scaled on insertion, so that the
    // hatch pitch stays the user's.
    double scaleX = 1.0;
    double scaleY = 1.0;
};

// The reference point of the lettering follows its own extents, read in
// the TEXT's writing direction (a backwards TEXT's "right" is its
// lettering's left edge, an upside-down TEXT's "top" its lowest point):
// horizontal center and middle take the middle of the extents, right their
// end; vertical bottom, middle and top the lowest point, the middle and the
// highest point; horizontal middle is the middle both ways. Aligned and
// fit run from the insertion point to the alignment point: the lettering
// is turned along that line, its extents' middle sits on the line's middle
// and its width is scaled to the line's length (aligned: the height with
// it; fit: the width only, exact for a TEXT without oblique angle). Two
// equal points leave the size as it is.
AlignedPlacement PlaceByAlignment(const HostTextAlignment& alignment, const std::array<double, 3>& insertion,
                                  const std::array<double, 3>& alignmentPoint, double rotationDegrees,
                                  const LetteringExtents& lettering, std::int32_t generationFlags);

// The lettering's extents for the fields as they stand: a DXF-mode Create
// run into an ExtentsOutput, outlines only.
LetteringExtents MeasureLettering(const CreateFields& fields, GlyphSource& glyphs, const CodePage& codePage,
                                  const std::string& faceName);

// For ConversionWindow::BeforeCreate of a whole-drawing run: a TEXT placed
// by its alignment point moves the state's insertion point and rotation,
// and Aligned and Fit scale the fields' height and width factor. `measure`
// gives the extents for the fields as the conversion filled them. A
// left/baseline TEXT, or one without lettering, changes nothing.
void PlaceAlignedText(HostTextEntity& text, RimtextState& state, CreateFields& fields,
                      const std::function<LetteringExtents(const CreateFields&)>& measure);

// A connector that hands out one application, connected already, to every
// command of a run: the conversions and their Create commands share the
// run's one connection.
class SharedApplicationConnector final : public HostConnector {
public:
    explicit SharedApplicationConnector(HostApplication& application) : application_(application) {}
    bool IsCadRunning() override { return true; }
    std::unique_ptr<HostApplication> GetApplication() override;

private:
    HostApplication& application_;
};

// What a whole-drawing run did and what it left.
struct ConvertAllCounts {
    int converted = 0;
    int declined = 0;  // shape-font TEXT, the question answered No
    int blank = 0;     // TEXT of blanks only: no lettering
    std::int32_t mtexts = 0;
    std::int32_t inBlocks = 0;
};

// The closing line: "TEXT 12 件を変換, MTEXT 3 件はそのまま", with what else
// stayed.
std::string ConvertAllSummary(const ConvertAllCounts& counts);

// Converts every model-space TEXT of `document`, one after the other;
// `progress` hears (done, total) before the first and after each. The
// first error ends the run (the caller then throws the drawing away).
ConvertAllCounts ConvertAllTexts(RimtextState& state, HostDocument& document, ConversionWindow& window,
                                 const std::function<void(std::size_t, std::size_t)>& progress = {});

}  // namespace rimtext
