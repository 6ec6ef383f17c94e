/*
 * Finds where a glyph's contours cross the hatch lines and turns those crossings into segments,
 * trying each line against each edge. Collecting runs once per contour and appends to the shared
 * hits; emitting runs after the last contour, since an outline and its hole must be paired
 * together. Both passes need the same grid, placement and span, because entries carry only a line
 * number and a point. The delicate part is a vertex or edge lying on a line: the entries left
 * there must keep the line's count even.
 */
#include "tests/hatch/HatchReference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>


namespace rimtext::reference {

namespace {

// One contour edge in drawing coordinates, lengthened by 0.00001 at both ends so that a vertex
// lying on a hatch line is met by both of its edges.
struct Segment {
    TAcadPoint a;
    TAcadPoint b;
};

TAcadPoint LineStart(const HatchGrid& grid, const GlyphPlacement& g, const HatchSpan& span,
                     std::int64_t no) {
    const std::int64_t n = grid.count;
    const std::int64_t k = n > 0 ? no + 1 : -(no + 1);
    TAcadPoint p;
    p.x = span.startX;
    p.y = g.originY + static_cast<long double>(grid.pitch) * k -
          static_cast<long double>(grid.pitch) * n / 5;
    return p;
}

TAcadPoint LineEnd(const HatchGrid& grid, const GlyphPlacement& g, const HatchSpan& span,
                   std::int64_t no) {
    TAcadPoint p = LineStart(grid, g, span, no);
    p.x = span.endX;
    return p;
}

bool Near(const TAcadPoint& a, const TAcadPoint& b) {
    return std::fabs(a.x - b.x) < 0.00001L && std::fabs(a.y - b.y) < 0.00001L;
}

// Tells whether an edge reaches the probe, a copy of the hatch line moved 0.0001 to one side. Of
// two edges meeting on the line, exactly one reaches it if the outline passes through; both or
// neither do if it only touches.
bool Hits(const TAcadPoint& j1, const TAcadPoint& j2, const Segment& s) {
    TAcadPoint x;
    return IntersectLines(j1, j2, s.a, s.b, true, x);
}

// The last line number is included in the loops, so a count of 15 gives 16 lines. The cap keeps
// each number within the 32 bits of an entry.
std::int64_t LastLine(const HatchGrid& grid) {
    const std::int64_t n = grid.count;
    return std::min<std::int64_t>(n < 0 ? -n : n, std::numeric_limits<std::int32_t>::max());
}

}  // namespace

void CollectHatchHitsLiteral(HatchHits& hits, const HatchGrid& grid, const ContourPoints& contour,
                             const GlyphPlacement& g, const HatchSpan& span) {
    const int count = contour.count;
    auto edgeOf = [&](int h) {
        const TAcadPoint a = DrawingPosition(contour.points[static_cast<std::size_t>(h)], g);
        const TAcadPoint bb = DrawingPosition(contour.points[static_cast<std::size_t>((h + 1) % count)], g);
        const double angle = static_cast<double>(DirectionAngle(a, bb));
        return Segment{PolarPoint(a, angle, -0.00001), PolarPoint(bb, angle, 0.00001)};
    };
    for (std::int64_t no = 0; no <= LastLine(grid); ++no) {
        const TAcadPoint l1 = LineStart(grid, g, span, no);
        const TAcadPoint l2 = LineEnd(grid, g, span, no);
        const double b = static_cast<double>(DirectionAngle(l1, l2) + kHalfPiExtended);
        const TAcadPoint j1 = PolarPoint(l1, b, 0.0001);
        const TAcadPoint j2 = PolarPoint(l2, b, 0.0001);
        Segment previous;
        Segment first;
        // Index into all of hits, earlier contours included, of this contour's first entry on this
        // line.
        std::ptrdiff_t firstEntry = -1;
        std::vector<int> recordedEdges;  // edges that recorded an entry on this line
        // An edge that lies along the line: both ends within 0.00001 of it,
        // no crossing of its own.
        auto along = [&](int e) {
            const long double ay = DrawingPosition(contour.points[static_cast<std::size_t>(e)], g).y;
            const long double by = DrawingPosition(contour.points[static_cast<std::size_t>((e + 1) % count)], g).y;
            TAcadPoint unused;
            const Segment s = edgeOf(e);
            return std::fabs(ay - l1.y) < 0.00001L && std::fabs(by - l1.y) < 0.00001L &&
                   !IntersectLines(l1, l2, s.a, s.b, true, unused);
        };
        auto wasRecorded = [&](int e) {
            return std::find(recordedEdges.begin(), recordedEdges.end(), e) != recordedEdges.end();
        };
        for (int h = 0; h < count; ++h) {
            const TAcadPoint a = DrawingPosition(contour.points[static_cast<std::size_t>(h)], g);
            const TAcadPoint bb = DrawingPosition(contour.points[static_cast<std::size_t>((h + 1) % count)], g);
            const double angle = static_cast<double>(DirectionAngle(a, bb));
            const Segment here{PolarPoint(a, angle, -0.00001), PolarPoint(bb, angle, 0.00001)};
            if (h == 0) first = here;
            TAcadPoint x;
            if (IntersectLines(l1, l2, here.a, here.b, true, x)) {
                bool keep = true;
                bool compared = false;
                // Edge 0 has no previous edge to compare with; the vertex it shares with the
                // closing edge is settled when that edge comes up.
                if (h >= 1) {
                    const std::vector<TKpPos>& e = hits.Entries();
                    const bool withLast = !e.empty() && Near(x, e.back().pt);
                    const bool withFirst = h == count - 1 && count >= 2 && firstEntry >= 0 &&
                                           Near(x, e[static_cast<std::size_t>(firstEntry)].pt);
                    const bool crossLast = Hits(j1, j2, here) != Hits(j1, j2, previous);
                    const bool crossFirst = Hits(j1, j2, here) != Hits(j1, j2, first);
                    if (withLast && withFirst) {
                        if (crossLast == crossFirst) {
                            keep = !crossLast;
                        } else {
                            // The two neighbours disagree, so parity decides: the entries at this
                            // spot must end up odd exactly when an odd number of the three edges
                            // reach the probe. With two entries there and one edge reaching it, a
                            // third is added; with one entry there, none is.
                            const int met = Hits(j1, j2, previous) + Hits(j1, j2, here) +
                                            Hits(j1, j2, first);
                            const int already =
                                static_cast<std::size_t>(firstEntry) == e.size() - 1 ? 1 : 2;
                            keep = ((already + 1) % 2 == 1) == (met % 2 == 1);
                        }
                    } else if (withLast) {
                        keep = !crossLast;
                    } else if (withFirst) {
                        keep = !crossFirst;
                    }
                    compared = withLast || withFirst;
                }
                if (keep && !compared && count >= 3) {
                    // Run along the line ending here, entered by an earlier edge.
                    int back = h - 1 < 0 ? count - 1 : h - 1;
                    int n = 0;
                    for (; n < count && along(back); ++n) back = back == 0 ? count - 1 : back - 1;
                    // For the outline (0,0) (10,0) (10,2) (6,2) (2,2) (2,10) (0,10) and the line y
                    // = 2, edge 4 walks back over edges 3 and 2 to edge 1, which has an entry.
                    // Only edge 4 reaches the probe, so the run is one crossing and edge 4 adds
                    // nothing. Had both edges lain on the same side, both ends would count.
                    if (n > 0 && n < count && back < h) {
                        if (wasRecorded(back)) keep = Hits(j1, j2, here) == Hits(j1, j2, edgeOf(back));
                    } else {
                        // Run along the line starting here, left by an edge
                        // already taken (the run passes point 0).
                        int ahead = (h + 1) % count;
                        n = 0;
                        for (; n < count && along(ahead); ++n) ahead = (ahead + 1) % count;
                        if (n > 0 && n < count && ahead < h && wasRecorded(ahead))
                            keep = Hits(j1, j2, here) == Hits(j1, j2, edgeOf(ahead));
                    }
                }
                if (keep) {
                    recordedEdges.push_back(h);
                    hits.Append(TKpPos{static_cast<std::int32_t>(no), x});
                    if (firstEntry < 0)
                        firstEntry = static_cast<std::ptrdiff_t>(hits.Entries().size()) - 1;
                }
            }
            previous = here;
        }
    }
}

void EmitHatchLinesLiteral(const HatchHits& hits, const HatchGrid& grid, const GlyphPlacement& g,
                           const HatchSpan& span, std::vector<HatchSegment>& segments) {
    const std::vector<TKpPos>& entries = hits.Entries();
    // Without entries this avoids walking a grid that may have billions of lines.
    if (entries.empty()) return;
    for (std::int64_t no = 0; no <= LastLine(grid); ++no) {
        const TAcadPoint l1 = LineStart(grid, g, span, no);
        std::vector<TAcadPoint> points;
        for (const TKpPos& e : entries)
            if (e.no == no) points.push_back(e.pt);
        // An odd number of crossings cannot be split into inside and outside stretches, so the
        // whole line is dropped.
        if (points.empty() || points.size() % 2 != 0) continue;
        auto distance = [&](const TAcadPoint& p) {
            const long double d = Distance2D(l1, p);
            // A NaN would break the strict ordering that the sort requires; as infinity it goes
            // last.
            return std::isnan(d) ? std::numeric_limits<long double>::infinity() : d;
        };
        std::stable_sort(points.begin(), points.end(),
                         [&](const TAcadPoint& l, const TAcadPoint& r) { return distance(l) < distance(r); });
        // Crossings at 0, 3, 7 and 10 give the segments 0 to 3 and 7 to 10, leaving the hole open.
        // A touching vertex entered twice makes a pair of no length, which the limit below
        // discards.
        for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
            if (Distance2D(points[i], points[i + 1]) > 0.001L)
                segments.push_back(HatchSegment{static_cast<double>(points[i].x), static_cast<double>(points[i].y),
                                                static_cast<double>(points[i + 1].x),
                                                static_cast<double>(points[i + 1].y)});
        }
    }
}

}  // namespace rimtext::reference
