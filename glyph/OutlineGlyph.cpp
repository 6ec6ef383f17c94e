#include "glyph/OutlineGlyph.h"

#include <vector>

#include "glyph/OutlineReader.h"
#include "output/DxfLines.h"

namespace rimtext {

namespace {

// Drawing position of a glyph point, in extended precision like the hatch
// crossings so that both agree to the last digit.
void WritePolyline(DxfRecordWriter& writer, const ContourPoints& contour,
                   const GlyphPlacement& placement) {
    const long double s = placement.scale;
    const long double sw = s * placement.widthFactor;
    const long double so = s * placement.oblique;
    writer.BeginPolyline();
    for (int i = 0; i < contour.count; ++i) {
        const TGlyphPoint& p = contour.points[static_cast<std::size_t>(i)];
        const long double x = p.x * sw + p.y * so + placement.originX;
        const long double y = p.y * s + placement.originY;
        writer.Vertex(static_cast<double>(x), static_cast<double>(y));
    }
    writer.EndPolyline();
}

}  // namespace

void OutlineGlyph(GlyphRunContext& context, char32_t charCode, GlyphOrigin origin,
                  int subdivisions, double scale, double widthFactor, double oblique) {
    bool icadFound = false;
    if (context.cadMode && context.probe != nullptr) icadFound = context.probe->ProbeIntelliCad();
    if (!context.building && !icadFound) return;

    const GlyphPlacement placement{scale, widthFactor, oblique, origin.x, origin.y};
    HatchHits hits;
    const std::vector<std::uint8_t> outline = context.source.GetGlyphOutline(charCode);
    WalkOutline(outline, subdivisions, [&](const ContourPoints& contour) {
        if (context.building && !context.noOutline) WritePolyline(context.writer, contour, placement);
        if (context.building && context.hatch)
            CollectHatchHits(hits, context.hatchGrid, contour, placement);
    });
    if (context.hatch) EmitHatchLines(hits, context.hatchGrid, placement, context.writer);
}

double MeasureGlyphTop(GlyphRunContext& context, char32_t charCode, GlyphOrigin /*origin*/,
                       int subdivisions, double /*scale*/, double /*widthFactor*/,
                       double /*oblique*/) {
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
