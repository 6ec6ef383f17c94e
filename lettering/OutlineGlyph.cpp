#include "lettering/OutlineGlyph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/RealFormat.h"
#include "base/ScopeExit.h"
#include "glyph/OutlineReader.h"
#include "glyph/Overlaps.h"

namespace rimtext {

namespace {

// The drawing positions first, then the records: two tight loops.
void WritePolyline(LetteringSink& writer, std::span<const TGlyphPoint> contour, const GlyphPlacement& placement,
                   std::vector<LetteringSink::Point>& vertices) {
    vertices.resize(contour.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const TAcadPoint p = DrawingPosition(contour[i], placement);
        vertices[i] = {static_cast<double>(p.x), static_cast<double>(p.y)};
    }
    writer.Polyline(vertices);
}

// The span of the glyph's hatch lines depends on the whole glyph.
HatchSpan SpanOf(const GlyphContours& contours, const GlyphPlacement& placement) {
    long double low = std::numeric_limits<long double>::infinity();
    long double high = -low;
    for (const TGlyphPoint& point : contours.Points()) {
        const TAcadPoint p = DrawingPosition(point, placement);
        // Unwritable coordinates are refused here too: without outlines
        // nothing else would write them, and hatching infinite points
        // yields nothing at all.
        CheckWritableReal(static_cast<double>(p.x));
        CheckWritableReal(static_cast<double>(p.y));
        low = std::min(low, p.x);
        high = std::max(high, p.x);
    }
    if (contours.Points().empty()) return StandardHatchSpan(placement);
    return HatchSpanCovering(placement, low, high);
}

}  // namespace

GlyphOutcome OutlineGlyph(GlyphRunContext& context, char32_t charCode, GlyphOrigin origin, int subdivisions,
                          double scale, double widthFactor, double oblique) {
    bool icadFound = false;
    if (context.cadMode && context.probe != nullptr) icadFound = context.probe->ProbeIntelliCad();
    ScopeExit release([&] {
        if (icadFound) context.probe->ReleaseIntelliCad();
    });
    if (!context.building && !icadFound) return GlyphOutcome::Complete;

    const GlyphPlacement placement{scale, widthFactor, oblique, origin.x, origin.y};
    GlyphContours& contours = context.contours;
    contours.Clear();
    context.source.ReadGlyphOutline(charCode, context.outline);
    const WalkResult walk = WalkOutline(
        context.outline, subdivisions,
        [&](const ContourPoints& contour) {
            if (context.building && (!context.noOutline || context.hatch)) contours.Add(contour);
        },
        *context.walkSpace);
    // Contours that overlap are drawn and hatched as their union: read one
    // by one they would cross inside the letter and hatch with holes.
    const GlyphContours* drawn = &contours;
    GlyphContours merged;
    if (!context.keepOverlaps && HasOverlaps(contours)) {
        merged = UnionOfContours(contours);
        drawn = &merged;
    }
    if (context.building && !context.noOutline)
        for (std::size_t i = 0; i < drawn->Count(); ++i)
            WritePolyline(context.writer, drawn->Contour(i), placement, context.vertices);
    if (context.hatch) {
        // Written as they are made: a glyph may have millions of lines.
        const HatchSpan span = SpanOf(*drawn, placement);
        HatchGlyph(context.hits, context.hatchGrid, *drawn, placement, span,
                   [&writer = context.writer](std::span<const HatchSegment> segments) {
                       for (const HatchSegment& s : segments) writer.Line(s.x1, s.y1, s.x2, s.y2);
                   });
    }
    if (context.building) context.writer.EndGlyph();
    return walk.cutAtReadingLimit ? GlyphOutcome::CutAtReadingLimit : GlyphOutcome::Complete;
}

double MeasureGlyphTop(GlyphRunContext& context, char32_t charCode, GlyphOrigin /*origin*/, int subdivisions,
                       double /*scale*/, double /*widthFactor*/, double /*oblique*/, GlyphOutcome* outcome) {
    double top = 0.0;
    if (outcome != nullptr) *outcome = GlyphOutcome::Complete;
    if (!context.building) return top;
    context.source.ReadGlyphOutline(charCode, context.outline);
    const WalkResult walk = WalkOutline(
        context.outline, subdivisions,
        [&](const ContourPoints& contour) {
            for (int i = 0; i < contour.count; ++i) {
                const double y = contour.points[static_cast<std::size_t>(i)].y;
                if (y > top) top = y;
            }
        },
        *context.walkSpace);
    if (outcome != nullptr && walk.cutAtReadingLimit) *outcome = GlyphOutcome::CutAtReadingLimit;
    return top;
}

}  // namespace rimtext
