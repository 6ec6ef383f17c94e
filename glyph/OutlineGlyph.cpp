/*
 * Turns one character's native outline into polylines and hatch lines, or into a height alone.
 * Both paths have WalkOutline flatten the source's bytes and hand over one contour at a time;
 * drawing applies the placement to each point, measuring does not.
 */
#include "glyph/OutlineGlyph.h"

#include <vector>

#include "glyph/OutlineReader.h"
#include "output/DxfLines.h"

namespace rimtext {

namespace {

void WritePolyline(DxfRecordWriter& writer, const ContourPoints& contour,
                   const GlyphPlacement& placement) {
    writer.BeginPolyline();
    for (int i = 0; i < contour.count; ++i) {
        const TAcadPoint p = DrawingPosition(contour.points[static_cast<std::size_t>(i)], placement);
        writer.Vertex(static_cast<double>(p.x), static_cast<double>(p.y));
    }
    writer.EndPolyline();
}

}  // namespace

void OutlineGlyph(GlyphRunContext& context, char32_t charCode, GlyphOrigin origin,
                  int subdivisions, double scale, double widthFactor, double oblique) {
    bool icadFound = false;
    if (context.cadMode && context.probe != nullptr) icadFound = context.probe->ProbeIntelliCad();
    // When not building, a true answer from the probe still lets the walk run, but no polyline is
    // written and hits stays empty.
    if (!context.building && !icadFound) return;

    const GlyphPlacement placement{scale, widthFactor, oblique, origin.x, origin.y};
    HatchHits hits;
    const std::vector<std::uint8_t> outline = context.source.GetGlyphOutline(charCode);
    WalkOutline(outline, subdivisions, [&](const ContourPoints& contour) {
        if (context.building && !context.noOutline) WritePolyline(context.writer, contour, placement);
        if (context.building && context.hatch)
            CollectHatchHits(hits, context.hatchGrid, contour, placement);
    });
    // Waits for the end of the walk because hits gathers from all contours of the glyph.
    if (context.hatch) EmitHatchLines(hits, context.hatchGrid, placement, context.writer);
}

double MeasureGlyphTop(GlyphRunContext& context, char32_t charCode, GlyphOrigin /*origin*/,
                       int subdivisions, double /*scale*/, double /*widthFactor*/,
                       double /*oblique*/) {
    // Starting at 0 sets a floor: contours topping out at -3 and -1 give 0, as does an empty
    // outline.
    double top = 0.0;
    if (!context.building) return top;
    const std::vector<std::uint8_t> outline = context.source.GetGlyphOutline(charCode);
    WalkOutline(outline, subdivisions, [&](const ContourPoints& contour) {
        for (int i = 0; i < contour.count; ++i) {
            const double y = contour.points[static_cast<std::size_t>(i)].y;
            if (y > top) top = y;
        }
    });
    return top;
}

}  // namespace rimtext
