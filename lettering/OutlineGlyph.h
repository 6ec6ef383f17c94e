#pragma once
// The two per-glyph operations: write one glyph's contours (and hatch) into
// the document, and measure a glyph's top. The glyph's outline is read by
// glyph/, its hatch segments found by hatch/; here they go to the run's
// LetteringSink as closed polylines and lines (POLYLINE and LINE records in
// a DXF file).

#include <cstdint>
#include <memory>
#include <vector>

#include "base/LetteringSink.h"
#include "glyph/GlyphSource.h"
#include "glyph/OutlineReader.h"
#include "glyph/Overlaps.h"
#include "hatch/Hatch.h"

namespace rimtext {

struct GlyphOrigin {
    double x = 0.0;
    double y = 0.0;
};

// What the glyph routine reads besides its arguments.
struct GlyphRunContext {
    GlyphSource& source;
    LetteringSink& writer;
    bool building = false;
    bool cadMode = false;
    IcadProbe* probe = nullptr;
    bool hatch = false;      // hatching
    bool noOutline = false;  // hatch lines only
    HatchGrid hatchGrid;     // valid when hatch is on
    // Draw overlapping contours one by one as read, not as their union.
    bool keepOverlaps = false;
    // Working space kept from glyph to glyph.
    HatchHits hits{};
    std::vector<std::uint8_t> outline{};
    std::vector<LetteringSink::Point> vertices{};
    std::unique_ptr<OutlineWalkSpace> walkSpace = std::make_unique<OutlineWalkSpace>();
    GlyphContours contours{};  // the glyph's contours as read
};

// How the glyph's outline was read.
enum class GlyphOutcome {
    Complete,
    // A contour passed the reading limit of ContourPoints and was cut
    // there; the glyph's later contours are missing. The records of what
    // was read are written all the same: the caller decides whether such
    // lettering may stand.
    CutAtReadingLimit,
};

GlyphOutcome OutlineGlyph(GlyphRunContext& context, char32_t charCode, GlyphOrigin origin, int subdivisions,
                          double scale, double widthFactor, double oblique);

double MeasureGlyphTop(GlyphRunContext& context, char32_t charCode, GlyphOrigin origin, int subdivisions, double scale,
                       double widthFactor, double oblique, GlyphOutcome* outcome = nullptr);

}  // namespace rimtext
