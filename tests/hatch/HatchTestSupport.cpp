/*
 * Builds contours from literal points, hatches them by separate routes and reduces each result to
 * values a test can compare: the raw hit entries and the text of the LINE records. The fast and
 * reference routes share one driver, so they differ only in the collect and emit routines passed
 * to it. The streamed route yields text alone. All three take their span from the same function
 * and their text from the same writer.
 */
#include "tests/hatch/HatchTestSupport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <sstream>

#include "dxf/DxfDocument.h"
#include "fixtures/HatchReference.h"
#include "tests/support/TestSupport.h"

namespace rimtext::test {

ContourPoints MakeContour(const Polygon& points) {
    ContourPoints contour;
    for (const auto& [x, y] : points) contour.points[static_cast<std::size_t>(contour.count++)] = {x, y};
    return contour;
}

std::vector<DxfLine> ReadLines(const std::string& text) {
    std::vector<DxfLine> result;
    for (const DxfSegment& line : ReadDxfShapes(text).lines)
        result.push_back(DxfLine{line.from.x, line.from.y, line.to.x, line.to.y});
    return result;
}

std::string LineRecords(const std::vector<HatchSegment>& segments) {
    StringOutput output;
    DxfDocument dxf(output);
    DxfRecordWriter writer(dxf, "0");
    for (const HatchSegment& s : segments) writer.Line(s.x1, s.y1, s.x2, s.y2);
    // The text is read from output straight after this, so whatever the document still holds back
    // has to be written out first.
    dxf.Flush();
    return output.text;
}

namespace {

// Hits of all contours gather in one HatchHits before emit runs once, so the contours are hatched
// together as one glyph. Both steps get the same span.
template <typename Collect, typename Emit>
HatchRun Run(const std::vector<ContourPoints>& contours, const HatchGrid& grid, const GlyphPlacement& placement,
             Collect collect, Emit emit) {
    const HatchSpan span = SpanCovering(contours, placement);
    HatchHits hits;
    for (const ContourPoints& contour : contours) collect(hits, grid, contour, placement, span);
    std::vector<HatchSegment> segments;
    emit(hits, grid, placement, span, segments);
    return HatchRun{hits.Entries(), LineRecords(segments)};
}

}  // namespace

HatchSpan SpanCovering(const std::vector<ContourPoints>& contours, const GlyphPlacement& placement) {
    // The range starts inverted, so the first point sets both ends: x positions 3, 7, 5 give 3 to
    // 7. With no points it stays inverted and the standard span is used; a single point gives low
    // equal to high and still counts as a range.
    long double low = std::numeric_limits<long double>::infinity();
    long double high = -low;
    for (const ContourPoints& contour : contours) {
        for (int i = 0; i < contour.count; ++i) {
            const long double x = DrawingPosition(contour.points[static_cast<std::size_t>(i)], placement).x;
            low = std::min(low, x);
            high = std::max(high, x);
        }
    }
    if (low > high) return StandardHatchSpan(placement);
    return HatchSpanCovering(placement, low, high);
}

HatchRun HatchFast(const std::vector<ContourPoints>& contours, const HatchGrid& grid, const GlyphPlacement& placement) {
    return Run(
        contours, grid, placement,
        [](HatchHits& hits, const HatchGrid& g, const ContourPoints& c, const GlyphPlacement& p, const HatchSpan& s) {
            // Only the first count elements belong to the contour, so the view stops there.
            CollectHatchHits(hits, g, std::span<const TGlyphPoint>(c.points.data(), static_cast<std::size_t>(c.count)),
                             p, s);
        },
        [](const HatchHits& hits, const HatchGrid& g, const GlyphPlacement& p, const HatchSpan& s,
           std::vector<HatchSegment>& segments) { EmitHatchLines(hits, g, p, s, segments); });
}

std::string HatchStreamed(const std::vector<ContourPoints>& contours, const HatchGrid& grid,
                          const GlyphPlacement& placement, std::size_t bandCandidates) {
    GlyphContours glyph;
    for (const ContourPoints& contour : contours) glyph.Add(contour);
    std::vector<HatchSegment> segments;
    HatchHits hits;
    HatchGlyph(
        hits, grid, glyph, placement, SpanCovering(contours, placement),
        [&](std::span<const HatchSegment> batch) { segments.insert(segments.end(), batch.begin(), batch.end()); },
        bandCandidates);
    return LineRecords(segments);
}

HatchRun HatchReference(const std::vector<ContourPoints>& contours, const HatchGrid& grid,
                        const GlyphPlacement& placement) {
    return Run(contours, grid, placement, reference::CollectHatchHitsLiteral, reference::EmitHatchLinesLiteral);
}

std::string CompareEntries(const std::vector<TKpPos>& fast, const std::vector<TKpPos>& reference) {
    // An x87 extended value fills 10 bytes and the rest of a long double is padding, which must
    // not decide the result. Comparing bytes also tells 0.0 from -0.0.
    auto same = [](long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; };
    const std::size_t n = std::min(fast.size(), reference.size());
    for (std::size_t i = 0; i < n; ++i) {
        const TKpPos& f = fast[i];
        const TKpPos& r = reference[i];
        if (f.no != r.no || !same(f.pt.x, r.pt.x) || !same(f.pt.y, r.pt.y)) {
            std::ostringstream out;
            // 21 significant digits are enough to tell any two different 64-bit mantissas apart in
            // the message.
            out.precision(21);
            out << "entry " << i << ": fast line " << f.no << " (" << f.pt.x << ", " << f.pt.y << "), reference line "
                << r.no << " (" << r.pt.x << ", " << r.pt.y << ")";
            return out.str();
        }
    }
    // Lengths are compared last, so a differing entry is reported first; 5 entries against 7 reach
    // this only when the first 5 match.
    if (fast.size() != reference.size())
        return "fast has " + std::to_string(fast.size()) + " entries, reference " + std::to_string(reference.size());
    return "";
}

}  // namespace rimtext::test
