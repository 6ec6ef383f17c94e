#pragma once
// Small helpers of the hatch tests: contours from literal points, a glyph
// hatched by the production path and by the long-way reference, and the
// LINE records read back from the document text.

#include <string>
#include <utility>
#include <vector>

#include "hatch/Hatch.h"

namespace rimtext::test {

using Polygon = std::vector<std::pair<double, double>>;

ContourPoints MakeContour(const Polygon& points);

struct DxfLine {
    double x1, y1, x2, y2;
};

// The LINE records of a document text, in order.
std::vector<DxfLine> ReadLines(const std::string& dxfText);

// The segments as LINE records on layer "0", as the document holds them.
std::string LineRecords(const std::vector<HatchSegment>& segments);

struct HatchRun {
    std::vector<TKpPos> entries;
    std::string text;  // the LINE records as the document holds them
};

// The span of the glyph's hatch lines, chosen as the glyph routine does.
HatchSpan SpanCovering(const std::vector<ContourPoints>& contours, const GlyphPlacement& placement);

// Hatches the contours as one glyph (layer "0").
HatchRun HatchFast(const std::vector<ContourPoints>& contours, const HatchGrid& grid, const GlyphPlacement& placement);
HatchRun HatchReference(const std::vector<ContourPoints>& contours, const HatchGrid& grid,
                        const GlyphPlacement& placement);

// The LINE records of HatchGlyph on the same contours, with bands of at
// most `bandCandidates` edge-line pairs.
std::string HatchStreamed(const std::vector<ContourPoints>& contours, const HatchGrid& grid,
                          const GlyphPlacement& placement, std::size_t bandCandidates);

// Both entry lists equal bit for bit ("" when equal, else where they part).
std::string CompareEntries(const std::vector<TKpPos>& fast, const std::vector<TKpPos>& reference);

}  // namespace rimtext::test
