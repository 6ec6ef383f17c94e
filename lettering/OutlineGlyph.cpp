#include "lettering/OutlineGlyph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dxf/DxfDocument.h"
#include "glyph/OutlineReader.h"

namespace rimtext {

namespace {

// The drawing positions first, then the records: two tight loops.
void WritePolyline(LetteringSink& writer, const ContourPoints& contour, const GlyphPlacement& placement,
                   std::vector<LetteringSink::Point>& vertices) {
    vertices.resize(static_cast<std::size_t>(contour.count));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const TAcadPoint p = DrawingPosition(contour.points[i], placement);
        vertices[i] = {static_cast<double>(p.x), static_cast<double>(p.y)};
    }
    writer.Polyline(vertices);
}

// The glyph's contours as they were read, kept for the hatching: the span
// of its hatch lines depends on the whole glyph. The storage is the run's,
// kept from glyph to glyph.
class GlyphContours {
public:
    GlyphContours(std::vector<TGlyphPoint>& points, std::vector<std::size_t>& ends)
        : points_(points), ends_(ends) {
        points_.clear();
        ends_.clear();
    }
    void Add(const ContourPoints& contour) {
        points_.insert(points_.end(), contour.points.begin(), contour.points.begin() + contour.count);
        ends_.push_back(points_.size());
    }
    std::size_t Count() const { return ends_.size(); }
    std::span<const TGlyphPoint> Contour(std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::span<const TGlyphPoint>(points_).subspan(begin, ends_[index] - begin);
    }
    HatchSpan Span(const GlyphPlacement& placement) const {
        long double low = std::numeric_limits<long double>::infinity();
        long double high = -low;
        for (const TGlyphPoint& point : points_) {
            const TAcadPoint p = DrawingPosition(point, placement);
            // Unwritable coordinates are refused here too: without outlines
            // nothing else would write them, and hatching infinite points
            // yields nothing at all.
            CheckDxfReal(static_cast<double>(p.x));
            CheckDxfReal(static_cast<double>(p.y));
            low = std::min(low, p.x);
            high = std::max(high, p.x);
        }
        if (points_.empty()) return StandardHatchSpan(placement);
        return HatchSpanCovering(placement, low, high);
    }

private:
    std::vector<TGlyphPoint>& points_;
    std::vector<std::size_t>& ends_;
};

}  // namespace

GlyphOutcome OutlineGlyph(GlyphRunContext& context, char32_t charCode, GlyphOrigin origin,
                          int subdivisions, double scale, double widthFactor, double oblique) {
    bool icadFound = false;
    if (context.cadMode && context.probe != nullptr) icadFound = context.probe->ProbeIntelliCad();
    if (!context.building && !icadFound) return GlyphOutcome::Complete;

    const GlyphPlacement placement{scale, widthFactor, oblique, origin.x, origin.y};
    GlyphContours contours(context.hatchPoints, context.hatchContourEnds);
    context.source.ReadGlyphOutline(charCode, context.outline);
    const WalkResult walk = WalkOutline(
        context.outline, subdivisions,
        [&](const ContourPoints& contour) {
            if (context.building && !context.noOutline)
                WritePolyline(context.writer, contour, placement, context.vertices);
            if (context.building && context.hatch) contours.Add(contour);
        },
        *context.walkSpace);
    if (context.hatch) {
        HatchHits& hits = context.hits;
        hits.Clear();
        const HatchSpan span = contours.Span(placement);
        for (std::size_t i = 0; i < contours.Count(); ++i)
            CollectHatchHits(hits, context.hatchGrid, contours.Contour(i), placement, span);
        context.segments.clear();
        EmitHatchLines(hits, context.hatchGrid, placement, span, context.segments);
        for (const HatchSegment& s : context.segments) context.writer.Line(s.x1, s.y1, s.x2, s.y2);
    }
    if (context.building) context.writer.EndGlyph();
    return walk.cutAtReadingLimit ? GlyphOutcome::CutAtReadingLimit : GlyphOutcome::Complete;
}

double MeasureGlyphTop(GlyphRunContext& context, char32_t charCode, GlyphOrigin /*origin*/,
                       int subdivisions, double /*scale*/, double /*widthFactor*/,
                       double /*oblique*/, GlyphOutcome* outcome) {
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
