#pragma once
// The lettering as an SVG file, for cutter, plotter and engraving software
// that takes SVG rather than DXF. One drawing unit is one millimetre: the
// width and height are given in mm and the viewBox in drawing units, so the
// lettering opens at its size. y is written negated (SVG's y runs down), so
// readers need no transform. Each glyph is one path whose closed subpaths
// are its contours (the POLYLINEs of the DXF file), and its hatch segments
// one path of M/L pairs; all lie in one group named after the layer.
//
// The viewBox must stand in the header, but the extents are known only at
// the end: the body is held until Finish, in memory up to `heldBytes`, past
// that in the platform's scratch file (handed in: nameless or deleted on
// close, in the user's temporary folder, its path never narrowed), so a
// finely hatched run of hundreds of megabytes stays small in memory.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/DocumentOutput.h"
#include "base/LetteringSink.h"
#include "base/ScratchFile.h"

namespace rimtext {

// A number as the SVG file writes it: the DXF file's "%.6f" (the same
// rounding, a full stop whatever the locale) without trailing zeros, and
// "0" for anything that rounds to zero. Throws CoordinateOutOfRange as
// FormatSixDecimals does. `out` holds kSvgRealCapacity bytes.
inline constexpr std::size_t kSvgRealCapacity = 32;
std::size_t FormatSvgReal(double value, char* out);
std::string FormatSvgReal(double value);

// The layer name as the SVG file holds it (UTF-8). Throws UserError naming
// the layer when XML cannot hold it: empty, a control character, a lone
// surrogate, U+FFFE or U+FFFF.
std::string SvgLayerName(const std::u16string& layer);

// The layer group's id: the name itself where it is an XML name (NCName),
// else with each character that may not stand in its place written as
// _xHH_ ("0" becomes "_x30_"). The exact name is in inkscape:label.
std::string SvgLayerId(std::string_view layer);

// `text` with & < > " written as entities, for an attribute value.
std::string XmlEscaped(std::string_view text);

class SvgDocument final : public LetteringSink {
public:
    // Body bytes held in memory before they go to a temporary file.
    static constexpr std::size_t kDefaultHeldBytes = std::size_t{16} << 20;
    // The pen width in mm (a standard technical pen); cutters ignore it.
    static constexpr std::string_view kStrokeWidth = "0.25";
    // Room around the lettering in drawing units: the stroke's width, so
    // that no stroke is cut at the edge.
    static constexpr double kMargin = 0.25;

    // `layer` is the layer name in UTF-8 (SvgLayerName). `openScratch` is
    // called once, when the body first outgrows `heldBytes`; a run that
    // never does needs none.
    SvgDocument(DocumentOutput& output, std::string layer, ScratchFileOpener openScratch,
                std::size_t heldBytes = kDefaultHeldBytes);
    ~SvgDocument() override;
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    void Polyline(std::span<const Point> vertices) override;
    void Line(double x1, double y1, double x2, double y2) override;
    void EndGlyph() override;

    // Hands the whole document to the output: the header with the extents,
    // the body, the end. The caller commits the output.
    void Finish();

    // Whether the body went to a temporary file (for tests).
    bool Spilled() const { return spill_ != nullptr; }

private:
    enum class Element { None, Outline, Hatch };
    void Open(Element element);
    void Close();
    void PutPoint(char command, double x, double y);
    void Put(std::string_view text) { pending_.append(text); }
    void HandOnPending();
    void SpillHeld();

    DocumentOutput& output_;
    std::string layer_;
    ScratchFileOpener openScratch_;
    std::size_t heldLimit_;
    std::string pending_;            // the body's newest bytes
    std::vector<std::string> held_;  // older pieces, while they fit the limit
    std::size_t heldBytes_ = 0;
    std::unique_ptr<ScratchFile> spill_;
    Element open_ = Element::None;
    bool firstInElement_ = false;
    bool empty_ = true;
    double minX_ = 0.0, maxX_ = 0.0, minY_ = 0.0, maxY_ = 0.0;
};

}  // namespace rimtext
