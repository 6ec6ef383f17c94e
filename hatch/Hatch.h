#pragma once
// Horizontal hatch lines inside one glyph: crossings are collected contour
// by contour, then paired by the even-odd rule into the glyph's hatch
// segments (HatchGlyph: the same, a band of lines at a time). The caller
// writes them; this module knows no file format.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "geometry/Geometry.h"
#include "glyph/GlyphPlacement.h"
#include "glyph/OutlineReader.h"
#include "glyph/Overlaps.h"

namespace rimtext {

// Height H and pitch P, and the hatch count N = trunc(H / P * 1.75).
struct HatchGrid {
    double height = 200.0;
    double pitch = 2.0;
    std::int32_t count = 175;
};

// Why a height and pitch give no hatch lines.
enum class HatchGridProblem {
    None,
    HeightNotFinite,
    PitchNotFinite,
    ZeroPitch,
    TooManyLines,  // N outside the 32-bit signed range
};

HatchGridProblem CheckHatchGrid(double height, double pitch);

// Derives N; the values must pass CheckHatchGrid (std::invalid_argument
// otherwise). A negative pitch gives the lines of its magnitude.
HatchGrid MakeHatchGrid(double height, double pitch);

// |N| + 1: the number of hatch lines of every glyph.
std::int64_t HatchLineCount(const HatchGrid& grid);

// One hatch segment as it goes into the drawing, from its first crossing
// along the line to its second.
struct HatchSegment {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

namespace hatch_detail {

// An outline edge lengthened by 0.00001 beyond both ends.
struct EdgeSegment {
    TAcadPoint a;
    TAcadPoint b;
    long double fromY = 0.0L;  // the edge's own ends, before lengthening
    long double toY = 0.0L;
};

// The hatch lines first..last that one edge may meet (none when last < first).
struct LineRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// A crossing of one hatch line with one edge, before the vertex rule.
struct EdgeCrossing {
    std::int32_t no = 0;
    std::int32_t edge = 0;
    TAcadPoint pt;
};

// One line's entry placed along the line.
struct PlacedEntry {
    long double distance = 0.0L;
    std::uint32_t index = 0;
};

// Working space of the hatching, kept from contour to contour and from
// glyph to glyph.
struct HatchWork {
    std::vector<EdgeSegment> edges;
    std::vector<LineRange> ranges;
    std::vector<std::size_t> edgeEnds;  // where each contour's edges end
    std::vector<EdgeCrossing> crossings;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> counts;
    std::vector<int> recorded;              // edges that recorded an entry on the current line
    std::vector<const EdgeCrossing*> line;  // one line's crossings
    std::vector<PlacedEntry> placed;        // one line's entries along it
    std::vector<LineRange> bands;           // of HatchGlyph
    std::vector<std::pair<std::int64_t, std::int64_t>> events;
    std::vector<std::optional<TKpPos>> carries;
    std::vector<HatchSegment> out;
};

}  // namespace hatch_detail

// Where a glyph's hatch lines start and end in x, in drawing units. The
// standard span runs from 200 glyph units left of the origin to 400 right
// of it, scaled by S W; when S W is negative the start lies to the right.
struct HatchSpan {
    long double startX = 0.0L;
    long double endX = 0.0L;
};

HatchSpan StandardHatchSpan(const GlyphPlacement& placement);

// The standard span when the glyph's drawing x range [minX, maxX] lies
// inside it; otherwise the standard span widened to take the whole glyph
// in. The oblique shift moves a glyph's upper part sideways by y S O, which
// the standard span does not follow: a narrow glyph sheared far would keep
// lines that end inside it, and such lines are dropped as odd.
HatchSpan HatchSpanCovering(const GlyphPlacement& placement, long double minX, long double maxX);

class HatchHits;

// A batch of a glyph's hatch segments, in their order.
using HatchSegmentBatch = std::function<void(std::span<const HatchSegment>)>;

// The candidates (an edge against a line) HatchGlyph takes at once: a few
// megabytes of crossings, entries and segments, whatever the line count.
inline constexpr std::size_t kHatchBandCandidates = std::size_t{1} << 16;

// The glyph's segments (its contours in glyph units, each as
// CollectHatchHits takes it, then EmitHatchLines), in the same order,
// handed to `out` a band of lines at a time as they are made: `hits` holds
// the crossings of at most `bandCandidates` edge-line pairs at once, so
// that memory does not grow with the glyph's lines.
void HatchGlyph(HatchHits& hits, const HatchGrid& grid, const GlyphContours& contours, const GlyphPlacement& placement,
                const HatchSpan& span, const HatchSegmentBatch& out, std::size_t bandCandidates = kHatchBandCandidates);

// The crossings of one glyph, in recording order (contour, line, edge);
// lives for one glyph.
class HatchHits {
public:
    void Clear();
    bool Empty() const;
    const std::vector<TKpPos>& Entries() const { return entries_; }
    // Records one crossing as it stands (hand-built cases, reference runs).
    void Append(const TKpPos& entry) { entries_.push_back(entry); }

private:
    friend void CollectHatchHits(HatchHits&, const HatchGrid&, std::span<const TGlyphPoint>, const GlyphPlacement&,
                                 const HatchSpan&);
    friend void EmitHatchLines(const HatchHits&, const HatchGrid&, const GlyphPlacement&, const HatchSpan&,
                               std::vector<HatchSegment>&);
    friend void HatchGlyph(HatchHits&, const HatchGrid&, const GlyphContours&, const GlyphPlacement&, const HatchSpan&,
                           const HatchSegmentBatch&, std::size_t);
    std::vector<TKpPos> entries_;
    hatch_detail::HatchWork work_;
};

// Finds where the glyph's hatch lines cross one contour and records the
// crossings; a line through a vertex where the outline only touches it
// counts the vertex twice, one where the outline crosses counts it once.
// Edges that lie along a line count like one stretched vertex: twice where
// the outline only touches the line there, once where it steps across.
void CollectHatchHits(HatchHits& hits, const HatchGrid& grid, std::span<const TGlyphPoint> contour,
                      const GlyphPlacement& placement, const HatchSpan& span);

// Orders each line's crossings along the line, pairs them by the even-odd
// rule and appends a segment for every pair longer than 0.001, line by line.
void EmitHatchLines(const HatchHits& hits, const HatchGrid& grid, const GlyphPlacement& placement,
                    const HatchSpan& span, std::vector<HatchSegment>& segments);

// The same on the standard span.
inline void CollectHatchHits(HatchHits& hits, const HatchGrid& grid, const ContourPoints& contour,
                             const GlyphPlacement& placement) {
    CollectHatchHits(hits, grid,
                     std::span<const TGlyphPoint>(contour.points.data(),
                                                  static_cast<std::size_t>(contour.count > 0 ? contour.count : 0)),
                     placement, StandardHatchSpan(placement));
}
inline void EmitHatchLines(const HatchHits& hits, const HatchGrid& grid, const GlyphPlacement& placement,
                           std::vector<HatchSegment>& segments) {
    EmitHatchLines(hits, grid, placement, StandardHatchSpan(placement), segments);
}

}  // namespace rimtext
