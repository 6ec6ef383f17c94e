#include "hatch/Hatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace rimtext {

namespace {

using hatch_detail::EdgeCrossing;
using hatch_detail::EdgeSegment;
using hatch_detail::LineRange;

constexpr double kEdgeExtension = 0.00001;  // each edge, beyond both ends
constexpr double kLineShift = 0.0001;       // the shifted line of the vertex test
constexpr long double kCoincidence = 0.00001L;
constexpr long double kShortestLine = 0.001L;

// The glyph's hatch lines: line `no` runs at y = Oy + P k - P N / 5 from
// the span's start to its end. Every value is built in extended precision
// in one fixed order; the crossings depend on it to the last bit.
class HatchLineSet {
public:
    HatchLineSet(const HatchGrid& grid, const GlyphPlacement& placement, const HatchSpan& span)
        : count_(grid.count),
          // Line indices are 32-bit: a count of -2^31 (never made by
          // MakeHatchGrid) keeps its first 2^31 lines.
          last_(std::min<std::int64_t>(count_ < 0 ? -static_cast<std::int64_t>(count_) : count_,
                                       std::numeric_limits<std::int32_t>::max())),
          originY_(placement.originY),
          pitch_(grid.pitch),
          countPart_(static_cast<long double>(grid.pitch) * count_ / 5) {
        start_.x = span.startX;
        end_.x = span.endX;
        shiftAngle_ = static_cast<double>(DirectionAngle(start_, end_) + kHalfPiExtended);
        const long double first = Y(0);
        const long double last = Y(last_);
        // With a finite pitch y is monotone in the line index, so the lines
        // an edge can meet are found by bisection. It grows with the index
        // when the step number and the pitch have the same sign.
        ordered_ = pitch_ != 0 && std::isfinite(pitch_) && std::isfinite(first) && std::isfinite(last);
        increasing_ = (count_ > 0) == (pitch_ > 0);
    }

    std::int64_t Last() const { return last_; }
    bool Ordered() const { return ordered_; }

    long double Y(std::int64_t no) const {
        const std::int64_t k = count_ > 0 ? no + 1 : -(no + 1);
        return originY_ + pitch_ * static_cast<long double>(k) - countPart_;
    }
    TAcadPoint Start(std::int64_t no) const { return TAcadPoint{start_.x, Y(no), 0.0L}; }
    TAcadPoint End(std::int64_t no) const { return TAcadPoint{end_.x, Y(no), 0.0L}; }
    void Shifted(std::int64_t no, TAcadPoint& j1, TAcadPoint& j2) const {
        j1 = PolarPoint(Start(no), shiftAngle_, kLineShift);
        j2 = PolarPoint(End(no), shiftAngle_, kLineShift);
    }

    // The lines whose y may lie on a segment spanning [low, high] in y: a
    // superset of those IntersectLines accepts. Its segment parameter along
    // the edge is (y - a.y) / (b.y - a.y) up to a few units in the last
    // place, so a line more than that beyond the span is always rejected;
    // the margin here is a million times wider.
    void Candidates(long double low, long double high, std::int64_t& firstNo, std::int64_t& lastNo) const {
        firstNo = 0;
        lastNo = last_;
        if (!ordered_ || !std::isfinite(low) || !std::isfinite(high)) return;
        const long double margin = 1e-12L * (1 + std::fabs(low) + std::fabs(high));
        const long double from = low - margin;
        const long double to = high + margin;
        // j numbers the lines by increasing y.
        auto yAt = [&](std::int64_t j) { return Y(increasing_ ? j : last_ - j); };
        std::int64_t lo = 0, hi = last_ + 1;  // first j with y >= from
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (yAt(mid) < from)
                lo = mid + 1;
            else
                hi = mid;
        }
        const std::int64_t jFirst = lo;
        hi = last_ + 1;  // first j with y > to
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (yAt(mid) <= to)
                lo = mid + 1;
            else
                hi = mid;
        }
        const std::int64_t jLast = lo - 1;
        if (jLast < jFirst) {
            firstNo = 1;
            lastNo = 0;
        } else if (increasing_) {
            firstNo = jFirst;
            lastNo = jLast;
        } else {
            firstNo = last_ - jLast;
            lastNo = last_ - jFirst;
        }
    }

private:
    std::int32_t count_;
    std::int64_t last_;
    long double originY_;
    long double pitch_;
    long double countPart_;
    TAcadPoint start_;
    TAcadPoint end_;
    double shiftAngle_ = 0.0;
    bool ordered_ = false;
    bool increasing_ = true;
};

// PolarPoint from both ends along the edge's direction. Off the axes the
// cosine and sine are taken once for both ends, in the same precision and
// order as PolarPoint, so the ends come out the same to the last bit.
EdgeSegment LengthenedEdge(const TAcadPoint& a, const TAcadPoint& b) {
    const double angle = static_cast<double>(DirectionAngle(a, b));
    if (angle == 0.0 || angle == static_cast<double>(kHalfPiExtended) || angle == static_cast<double>(kPiExtended) ||
        angle == static_cast<double>(kThreeHalfPiExtended))
        return EdgeSegment{PolarPoint(a, angle, -kEdgeExtension), PolarPoint(b, angle, kEdgeExtension), a.y, b.y};
    const long double cosine = std::cos(static_cast<long double>(angle));
    const long double sine = std::sin(static_cast<long double>(angle));
    const long double back = -kEdgeExtension;
    const long double ahead = kEdgeExtension;
    return EdgeSegment{TAcadPoint{a.x + back * cosine, a.y + back * sine, a.z},
                       TAcadPoint{b.x + ahead * cosine, b.y + ahead * sine, b.z}, a.y, b.y};
}

bool Coincide(const TAcadPoint& a, const TAcadPoint& b) {
    return std::fabs(a.x - b.x) < kCoincidence && std::fabs(a.y - b.y) < kCoincidence;
}

bool Meets(const TAcadPoint& j1, const TAcadPoint& j2, const EdgeSegment& segment) {
    TAcadPoint unused;
    return IntersectLines(j1, j2, segment.a, segment.b, true, unused);
}

// The outline crosses the hatch line at the vertex between two segments
// when the shifted line meets exactly one of them; otherwise it only
// touches the line there.
bool CrossesAtVertex(const TAcadPoint& j1, const TAcadPoint& j2, const EdgeSegment& one, const EdgeSegment& other) {
    return Meets(j1, j2, one) != Meets(j1, j2, other);
}

long double SortableDistance(long double d) { return std::isnan(d) ? std::numeric_limits<long double>::infinity() : d; }

// Indices 0..size-1 ordered by line number, keeping their order within a
// line: a counting sort over the lines present when they are few, an
// ordinary sort otherwise.
template <typename LineOf>
void OrderByLine(std::size_t size, LineOf lineOf, std::vector<std::uint32_t>& order,
                 std::vector<std::uint32_t>& counts) {
    order.resize(size);
    if (size == 0) return;
    std::int64_t low = lineOf(0), high = low;
    for (std::size_t i = 1; i < size; ++i) {
        const std::int64_t no = lineOf(i);
        low = std::min(low, no);
        high = std::max(high, no);
    }
    const std::uint64_t range = static_cast<std::uint64_t>(high - low) + 1;
    if (range > 4 * static_cast<std::uint64_t>(size) + 4096) {
        for (std::size_t i = 0; i < size; ++i) order[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t l, std::uint32_t r) { return lineOf(l) < lineOf(r); });
        return;
    }
    counts.assign(static_cast<std::size_t>(range) + 1, 0);
    for (std::size_t i = 0; i < size; ++i) ++counts[static_cast<std::size_t>(lineOf(i) - low) + 1];
    for (std::size_t k = 1; k < counts.size(); ++k) counts[k] += counts[k - 1];
    for (std::size_t i = 0; i < size; ++i)
        order[counts[static_cast<std::size_t>(lineOf(i) - low)]++] = static_cast<std::uint32_t>(i);
}

}  // namespace

HatchSpan StandardHatchSpan(const GlyphPlacement& placement) {
    const long double s = placement.scale;
    return HatchSpan{placement.originX - 200.0L * s * placement.widthFactor,
                     placement.originX + 400.0L * s * placement.widthFactor};
}

HatchSpan HatchSpanCovering(const GlyphPlacement& placement, long double minX, long double maxX) {
    const HatchSpan standard = StandardHatchSpan(placement);
    const long double sw = static_cast<long double>(placement.scale) * placement.widthFactor;
    // Without width the lines have no length and nothing to cover.
    if (!(sw != 0.0L) || !std::isfinite(sw) || !std::isfinite(minX) || !std::isfinite(maxX) ||
        !std::isfinite(standard.startX) || !std::isfinite(standard.endX))
        return standard;
    const long double low = std::min(standard.startX, standard.endX);
    const long double high = std::max(standard.startX, standard.endX);
    // Edges reach 0.00001 beyond their points; a glyph that keeps well
    // clear of both ends is hatched on exactly the standard lines.
    constexpr long double kClearance = 0.001L;
    if (minX >= low + kClearance && maxX <= high - kClearance) return standard;
    const long double pad = std::max(kClearance, 10.0L * std::fabs(sw));
    const long double left = std::min(low, minX - pad);
    const long double right = std::max(high, maxX + pad);
    return sw > 0.0L ? HatchSpan{left, right} : HatchSpan{right, left};
}

namespace {

// In double, like the fields: 200 / 0.05 gives 7000 lines, not the 6999
// that the parsing error of 0.05 leaves in extended precision.
double HatchCount(double height, double pitch) { return std::trunc(height / pitch * 1.75); }

}  // namespace

HatchGridProblem CheckHatchGrid(double height, double pitch) {
    if (!std::isfinite(height)) return HatchGridProblem::HeightNotFinite;
    if (!std::isfinite(pitch)) return HatchGridProblem::PitchNotFinite;
    if (pitch == 0.0) return HatchGridProblem::ZeroPitch;
    const double n = HatchCount(height, pitch);
    if (!(n >= -std::numeric_limits<std::int32_t>::max() && n <= std::numeric_limits<std::int32_t>::max()))
        return HatchGridProblem::TooManyLines;
    return HatchGridProblem::None;
}

HatchGrid MakeHatchGrid(double height, double pitch) {
    if (CheckHatchGrid(height, pitch) != HatchGridProblem::None)
        throw std::invalid_argument("no hatch lines for this height and pitch");
    return HatchGrid{height, pitch, static_cast<std::int32_t>(HatchCount(height, pitch))};
}

std::int64_t HatchLineCount(const HatchGrid& grid) {
    const std::int64_t n = grid.count;
    return (n < 0 ? -n : n) + 1;
}

void HatchHits::Clear() {
    entries_.clear();
    work_.edges.clear();
    work_.ranges.clear();
    work_.edgeEnds.clear();
    work_.crossings.clear();
    work_.order.clear();
    work_.counts.clear();
    work_.recorded.clear();
    work_.line.clear();
    work_.placed.clear();
    work_.bands.clear();
    work_.events.clear();
    work_.carries.clear();
    work_.out.clear();
}

bool HatchHits::Empty() const { return entries_.empty(); }

namespace {

// The lengthened edges of one contour in drawing units, appended; the
// last one closes the contour.
void BuildEdges(std::span<const TGlyphPoint> contour, const GlyphPlacement& placement,
                std::vector<EdgeSegment>& segments) {
    const std::size_t count = contour.size();
    const std::size_t base = segments.size();
    segments.resize(base + count);
    for (std::size_t h = 0; h < count; ++h) {
        const TAcadPoint a = DrawingPosition(contour[h], placement);
        const TAcadPoint b = DrawingPosition(contour[h + 1 < count ? h + 1 : 0], placement);
        segments[base + h] = LengthenedEdge(a, b);
    }
}

// The lines each edge may meet, appended.
void FindRanges(const HatchLineSet& lines, std::span<const EdgeSegment> segments, std::vector<LineRange>& ranges) {
    for (const EdgeSegment& segment : segments) {
        LineRange range;
        lines.Candidates(std::min(segment.a.y, segment.b.y), std::max(segment.a.y, segment.b.y), range.first,
                         range.last);
        ranges.push_back(range);
    }
}

// Every crossing of a hatch line first..last with a lengthened edge, edge
// by edge. Each edge is tried only against the lines whose y it spans, so
// the cost grows with edges plus crossings rather than with their product.
void FindCrossings(const HatchLineSet& lines, std::span<const EdgeSegment> segments, std::span<const LineRange> ranges,
                   std::int64_t first, std::int64_t last, std::vector<EdgeCrossing>& crossings) {
    std::size_t candidates = 0;
    for (const LineRange& range : ranges) {
        const std::int64_t from = std::max(range.first, first), to = std::min(range.last, last);
        if (to >= from) candidates += static_cast<std::size_t>(to - from + 1);
    }
    crossings.clear();
    crossings.reserve(candidates);
    for (std::size_t h = 0; h < segments.size(); ++h) {
        const EdgeSegment& segment = segments[h];
        const std::int64_t from = std::max(ranges[h].first, first), to = std::min(ranges[h].last, last);
        for (std::int64_t no = from; no <= to; ++no) {
            TAcadPoint x;
            if (IntersectLines(lines.Start(no), lines.End(no), segment.a, segment.b, true, x))
                crossings.push_back(EdgeCrossing{static_cast<std::int32_t>(no), static_cast<std::int32_t>(h), x});
        }
    }
}

// The crossings of one contour with one hatch line, in edge order, and the
// rules that decide which of them are recorded: the vertex rule where two
// edges meet on the line, and the rule for runs of edges along it.
class ContourOnLine {
public:
    ContourOnLine(std::span<const EdgeSegment> segments, const HatchLineSet& lines, std::int32_t no,
                  std::span<const EdgeCrossing* const> crossings, const TKpPos* carry, std::vector<TKpPos>& entries,
                  std::vector<int>& recorded)
        : segments_(segments),
          count_(static_cast<int>(segments.size())),
          no_(no),
          y_(lines.Y(no)),
          crossings_(crossings),
          carry_(carry),
          lineBegin_(entries.size()),
          entries_(entries),
          recorded_(recorded) {
        lines.Shifted(no, j1_, j2_);
        recorded_.clear();
    }

    void Record() {
        for (const EdgeCrossing* crossing : crossings_) {
            bool compared = false;
            bool record = VertexRule(*crossing, compared);
            if (record && !compared && count_ >= 3) record = AlongLineRule(crossing->edge);
            if (!record) continue;
            entries_.push_back(TKpPos{no_, crossing->pt});
            recorded_.push_back(crossing->edge);
            if (firstEntry_ < 0) firstEntry_ = static_cast<std::ptrdiff_t>(entries_.size()) - 1;
        }
    }

private:
    const EdgeSegment& Segment(int edge) const { return segments_[static_cast<std::size_t>(edge)]; }

    // Whether the crossing on edge h is recorded, by the vertex rule: a
    // crossing that coincides with the last entry (or, on the closing edge,
    // with this contour's first entry on the line) is the other edge's
    // vertex, recorded a second time only where the outline touches the
    // line there. `compared` tells whether a coincidence was found.
    bool VertexRule(const EdgeCrossing& c, bool& compared) const {
        const int h = c.edge;
        if (h < 1) return true;
        const EdgeSegment& here = Segment(h);
        const EdgeSegment& previous = Segment(h - 1);
        const EdgeSegment& first = Segment(0);
        const TKpPos* last = entries_.size() > lineBegin_ ? &entries_.back() : carry_;
        const bool atLast = last != nullptr && Coincide(c.pt, last->pt);
        const bool atFirst = h == count_ - 1 && count_ >= 2 && firstEntry_ >= 0 &&
                             Coincide(c.pt, entries_[static_cast<std::size_t>(firstEntry_)].pt);
        compared = atLast || atFirst;
        if (atLast && atFirst) {
            const bool crossesAtLast = CrossesAtVertex(j1_, j2_, here, previous);
            const bool crossesAtFirst = CrossesAtVertex(j1_, j2_, here, first);
            if (crossesAtLast == crossesAtFirst) return !crossesAtLast;
            // The closing edge lies within the tolerance at both ends:
            // vertex count-1, the closing edge and point 0 are one place
            // where the outline meets the line. It crosses there when the
            // shifted line meets an odd number of the three segments; the
            // crossing is recorded when that makes the entries there odd
            // for a crossing and even for a touch.
            const int met = Meets(j1_, j2_, previous) + Meets(j1_, j2_, here) + Meets(j1_, j2_, first);
            const bool crosses = met % 2 == 1;
            const bool oneEntryThere = static_cast<std::size_t>(firstEntry_) + 1 == entries_.size();
            const int already = oneEntryThere ? 1 : 2;
            return ((already + 1) % 2 == 1) == crosses;
        }
        if (atLast) return !CrossesAtVertex(j1_, j2_, here, previous);
        if (atFirst) return !CrossesAtVertex(j1_, j2_, here, first);
        return true;
    }

    // A run of edges along the line is a vertex stretched along it: the
    // edges on either side record its two ends. Where the outline steps
    // across the line there (the shifted line meets exactly one of those
    // two edges), the second end is not recorded, so that the run counts
    // once; where it only touches, both ends stay.
    bool AlongLineRule(int h) const {
        int before = (h + count_ - 1) % count_;
        int steps = 0;
        while (steps < count_ && AlongLine(before)) {
            before = (before + count_ - 1) % count_;
            ++steps;
        }
        if (steps > 0 && steps < count_ && before < h)
            return !RecordedBy(before) || !CrossesAtVertex(j1_, j2_, Segment(h), Segment(before));
        int after = (h + 1) % count_;
        steps = 0;
        while (steps < count_ && AlongLine(after)) {
            after = (after + 1) % count_;
            ++steps;
        }
        if (steps > 0 && steps < count_ && after < h && RecordedBy(after))
            return !CrossesAtVertex(j1_, j2_, Segment(h), Segment(after));
        return true;
    }

    bool CrossesHere(int edge) const {
        return std::any_of(crossings_.begin(), crossings_.end(),
                           [edge](const EdgeCrossing* c) { return c->edge == edge; });
    }

    // An edge along the line: both ends within the tolerance of it and no
    // crossing of its own.
    bool AlongLine(int edge) const {
        const EdgeSegment& s = Segment(edge);
        return std::fabs(s.fromY - y_) < kCoincidence && std::fabs(s.toY - y_) < kCoincidence && !CrossesHere(edge);
    }

    bool RecordedBy(int edge) const { return std::find(recorded_.begin(), recorded_.end(), edge) != recorded_.end(); }

    std::span<const EdgeSegment> segments_;
    const int count_;
    const std::int32_t no_;
    const long double y_;
    TAcadPoint j1_;
    TAcadPoint j2_;
    std::span<const EdgeCrossing* const> crossings_;
    const TKpPos* carry_;          // the last entry before this line's, if any
    const std::size_t lineBegin_;  // where this line's entries start
    std::vector<TKpPos>& entries_;
    std::vector<int>& recorded_;      // edges of this contour that recorded on the line
    std::ptrdiff_t firstEntry_ = -1;  // this contour's first entry on the line
};

// Records the crossings of one contour with the lines first..last, taken
// line by line, edges in order on each line. `carry` is the last entry
// recorded before them (the vertex rule compares with it) and becomes the
// last one after them.
void RecordContourLines(hatch_detail::HatchWork& work, const HatchLineSet& lines, std::span<const EdgeSegment> segments,
                        std::span<const LineRange> ranges, std::int64_t first, std::int64_t last,
                        std::optional<TKpPos>& carry, std::vector<TKpPos>& entries) {
    if (segments.empty()) return;
    FindCrossings(lines, segments, ranges, first, last, work.crossings);
    const std::vector<EdgeCrossing>& crossings = work.crossings;
    std::vector<std::uint32_t>& order = work.order;
    OrderByLine(
        crossings.size(), [&](std::size_t k) { return crossings[k].no; }, order, work.counts);
    // Room for this contour's entries, grown by half at least: reserving
    // just enough for each contour would copy every entry once per contour.
    if (entries.size() + crossings.size() > entries.capacity())
        entries.reserve(std::max(entries.size() + crossings.size(), entries.capacity() + entries.capacity() / 2));
    std::vector<const EdgeCrossing*>& line = work.line;
    for (std::size_t i = 0; i < order.size();) {
        const std::int32_t no = crossings[order[i]].no;
        line.clear();
        for (; i < order.size() && crossings[order[i]].no == no; ++i) line.push_back(&crossings[order[i]]);
        const std::size_t before = entries.size();
        ContourOnLine(segments, lines, no, line, carry ? &*carry : nullptr, entries, work.recorded).Record();
        if (entries.size() > before) carry = entries.back();
    }
}

// Lines in increasing index; on each, the crossings by distance from the
// line's start, equal distances in recording order.
void EmitLines(std::span<const TKpPos> entries, const HatchLineSet& lines, std::vector<std::uint32_t>& order,
               std::vector<std::uint32_t>& counts, std::vector<hatch_detail::PlacedEntry>& line,
               std::vector<HatchSegment>& segments) {
    if (entries.empty()) return;
    OrderByLine(
        entries.size(), [&](std::size_t k) { return entries[k].no; }, order, counts);
    using hatch_detail::PlacedEntry;
    std::size_t i = 0;
    while (i < order.size()) {
        const std::int32_t no = entries[order[i]].no;
        std::size_t end = i;
        while (end < order.size() && entries[order[end]].no == no) ++end;
        const std::size_t n = end - i;
        const std::size_t first = i;
        i = end;
        if (no < 0 || no > lines.Last() || n % 2 != 0) continue;  // no such line, or odd
        const TAcadPoint start = lines.Start(no);
        line.clear();
        for (std::size_t k = first; k < end; ++k)
            line.push_back(PlacedEntry{SortableDistance(Distance2D(start, entries[order[k]].pt)), order[k]});
        std::sort(line.begin(), line.end(), [](const PlacedEntry& l, const PlacedEntry& r) {
            return l.distance != r.distance ? l.distance < r.distance : l.index < r.index;
        });
        for (std::size_t k = 0; k < n; k += 2) {
            const TAcadPoint& from = entries[line[k].index].pt;
            const TAcadPoint& to = entries[line[k + 1].index].pt;
            if (Distance2D(from, to) > kShortestLine)
                segments.push_back(HatchSegment{static_cast<double>(from.x), static_cast<double>(from.y),
                                                static_cast<double>(to.x), static_cast<double>(to.y)});
        }
    }
}

// Cuts the lines into bands of at most `budget` candidates (edge against
// line) each, ascending; a single line with more stands alone. Lines that
// no edge spans belong to no band, or to the band around them.
void CutBands(std::span<const LineRange> ranges, std::int64_t lastLine, std::size_t budget,
              std::vector<std::pair<std::int64_t, std::int64_t>>& events, std::vector<LineRange>& bands) {
    bands.clear();
    std::uint64_t total = 0;
    for (const LineRange& r : ranges)
        if (r.last >= r.first) total += static_cast<std::uint64_t>(r.last - r.first + 1);
    if (total <= budget) {
        bands.push_back(LineRange{0, lastLine});
        return;
    }
    events.clear();
    for (const LineRange& r : ranges) {
        if (r.last < r.first) continue;
        events.emplace_back(r.first, 1);
        events.emplace_back(r.last + 1, -1);
    }
    std::sort(events.begin(), events.end());
    std::int64_t density = 0;  // edges spanning the lines from `at` on
    std::int64_t at = 0;
    std::int64_t start = 0;
    std::uint64_t held = 0;  // candidates of the open band
    for (std::size_t i = 0; i < events.size();) {
        const std::int64_t next = events[i].first;
        while (at < next) {
            if (density == 0) {
                at = next;
                break;
            }
            if (held == 0) start = at;
            const auto each = static_cast<std::uint64_t>(density);
            std::uint64_t room = held < budget ? (budget - held) / each : 0;
            if (room == 0) {
                if (held > 0) {
                    bands.push_back(LineRange{start, at - 1});
                    held = 0;
                    continue;
                }
                room = 1;
            }
            const std::uint64_t take = std::min(room, static_cast<std::uint64_t>(next - at));
            held += take * each;
            at += static_cast<std::int64_t>(take);
        }
        for (; i < events.size() && events[i].first == next; ++i) density += events[i].second;
    }
    if (held > 0) bands.push_back(LineRange{start, at - 1});
}

// The first line any of the edges crosses; INT64_MAX when none does.
std::int64_t LowestCrossing(const HatchLineSet& lines, std::span<const EdgeSegment> segments,
                            std::span<const LineRange> ranges) {
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    for (std::size_t h = 0; h < segments.size(); ++h) {
        for (std::int64_t no = ranges[h].first; no <= ranges[h].last && no < lowest; ++no) {
            TAcadPoint x;
            if (IntersectLines(lines.Start(no), lines.End(no), segments[h].a, segments[h].b, true, x)) {
                lowest = no;
                break;
            }
        }
    }
    return lowest;
}

// Whether no crossing in a band can coincide with an entry on a line below
// it: a crossing's y is its line's exactly, the lines' y is monotone in
// the index, and each band's first line lies the tolerance or more from
// the line before it.
bool BandsApart(const HatchLineSet& lines, std::span<const LineRange> bands) {
    if (!lines.Ordered()) return false;
    for (const LineRange& band : bands)
        if (band.first > 0 && !(std::fabs(lines.Y(band.first) - lines.Y(band.first - 1)) >= kCoincidence)) return false;
    return true;
}

}  // namespace

// The crossings are found edge by edge, then taken line by line, edges in
// order on each line, exactly as if every line had been tried against
// every edge: the vertex rule's "last entry" may come from an earlier line
// or an earlier contour, and that order keeps it the same entry.
void CollectHatchHits(HatchHits& hits, const HatchGrid& grid, std::span<const TGlyphPoint> contour,
                      const GlyphPlacement& placement, const HatchSpan& span) {
    if (contour.empty()) return;
    const HatchLineSet lines(grid, placement, span);
    hatch_detail::HatchWork& work = hits.work_;
    work.edges.clear();
    BuildEdges(contour, placement, work.edges);
    work.ranges.clear();
    FindRanges(lines, work.edges, work.ranges);
    std::optional<TKpPos> carry;
    if (!hits.entries_.empty()) carry = hits.entries_.back();
    RecordContourLines(work, lines, work.edges, work.ranges, 0, lines.Last(), carry, hits.entries_);
}

void EmitHatchLines(const HatchHits& hits, const HatchGrid& grid, const GlyphPlacement& placement,
                    const HatchSpan& span, std::vector<HatchSegment>& segments) {
    if (hits.entries_.empty()) return;
    const HatchLineSet lines(grid, placement, span);
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> counts;
    std::vector<hatch_detail::PlacedEntry> line;
    EmitLines(hits.entries_, lines, order, counts, line, segments);
}

// Band by band: the contours' crossings with the band's lines, recorded
// with the entry each contour would see before them in the order contour,
// line, edge; then the band's lines emitted. A line's entries are those of
// one band, in the same order as when all are collected, so the segments
// come out the same and in the same order. With more than one band, the
// entry before each contour's first is found first by a pass that keeps
// only the last entry, or where lines lie apart by a band of each contour.
void HatchGlyph(HatchHits& hits, const HatchGrid& grid, const GlyphContours& contours, const GlyphPlacement& placement,
                const HatchSpan& span, const HatchSegmentBatch& out, std::size_t bandCandidates) {
    hits.Clear();
    if (contours.Count() == 0) return;
    const HatchLineSet lines(grid, placement, span);
    hatch_detail::HatchWork& work = hits.work_;
    std::vector<std::size_t>& ends = work.edgeEnds;
    for (std::size_t c = 0; c < contours.Count(); ++c) {
        BuildEdges(contours.Contour(c), placement, work.edges);
        ends.push_back(work.edges.size());
    }
    FindRanges(lines, work.edges, work.ranges);
    CutBands(work.ranges, lines.Last(), std::max<std::size_t>(bandCandidates, 1), work.events, work.bands);
    const auto edgesOf = [&](std::size_t c) {
        const std::size_t begin = c == 0 ? 0 : ends[c - 1];
        return std::span<const EdgeSegment>(work.edges).subspan(begin, ends[c] - begin);
    };
    const auto rangesOf = [&](std::size_t c) {
        const std::size_t begin = c == 0 ? 0 : ends[c - 1];
        return std::span<const LineRange>(work.ranges).subspan(begin, ends[c] - begin);
    };
    std::vector<TKpPos>& entries = hits.entries_;
    std::vector<std::optional<TKpPos>>& carries = work.carries;
    carries.assign(contours.Count(), std::nullopt);
    const bool banded = work.bands.size() > 1;
    if (banded && BandsApart(lines, work.bands)) {
        // A contour's last entry lies in the highest band where it crosses
        // a line. The entry before that band matters there only when the
        // contour crosses no line below it (it is then the entry before
        // the contour); otherwise it lies on a line below and no crossing
        // of the band can coincide with it.
        for (std::size_t c = 0; c + 1 < contours.Count(); ++c) {
            const std::int64_t lowest = LowestCrossing(lines, edgesOf(c), rangesOf(c));
            std::optional<TKpPos> last = carries[c];
            for (std::size_t k = work.bands.size(); k-- > 0;) {
                const LineRange& band = work.bands[k];
                if (band.last < lowest) break;
                const bool below = lowest < band.first;
                std::optional<TKpPos> carry = below ? std::nullopt : carries[c];
                entries.clear();
                RecordContourLines(work, lines, edgesOf(c), rangesOf(c), band.first, band.last, carry, entries);
                if (!entries.empty()) {
                    last = entries.back();
                    break;
                }
                if (!below) break;
            }
            carries[c + 1] = last;
        }
    } else if (banded) {
        // Lines closer than the tolerance: the last entry may come from a
        // neighbouring line, so every contour is taken in full.
        std::optional<TKpPos> carry;
        for (std::size_t c = 0; c + 1 < contours.Count(); ++c) {
            for (const LineRange& band : work.bands) {
                entries.clear();
                RecordContourLines(work, lines, edgesOf(c), rangesOf(c), band.first, band.last, carry, entries);
            }
            carries[c + 1] = carry;
        }
    }
    for (const LineRange& band : work.bands) {
        entries.clear();
        std::optional<TKpPos> running;  // one band: the entries in their own order
        for (std::size_t c = 0; c < contours.Count(); ++c)
            RecordContourLines(work, lines, edgesOf(c), rangesOf(c), band.first, band.last,
                               banded ? carries[c] : running, entries);
        work.out.clear();
        EmitLines(entries, lines, work.order, work.counts, work.placed, work.out);
        if (!work.out.empty()) out(work.out);
    }
}

}  // namespace rimtext
