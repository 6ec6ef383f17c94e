#include "glyph/OffsetOutline.h"

#include <clipper.hpp>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "base/RealFormat.h"
#include "glyph/ClipperUnion.h"

namespace rimtext {

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Clipper refuses coordinates beyond its full range, and a double beyond
// the 64-bit integers does not convert at all; the frame of an inward
// offset lies a little outside its points. A distance that carries the
// offset so far gives coordinates no file can hold.
constexpr double kIntegerLimit = static_cast<double>(ClipperLib::hiRange) - 64;

[[noreturn]] void ThrowBeyondRange() { throw CoordinateOutOfRange("offset coordinate beyond Clipper's range"); }

inline cInt CheckedInteger(double v) {
    if (!(std::fabs(v) <= kIntegerLimit)) [[unlikely]]
        ThrowBeyondRange();
    return static_cast<cInt>(v < 0 ? v - 0.5 : v + 0.5);
}

// Clipper works on integers: the points are taken about the middle of
// their box and scaled by a power of two that keeps the farthest offset
// point within Clipper's fast range.
class OffsetFrame {
public:
    OffsetFrame(const GlyphContours& contours, double distance) {
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -minX, maxY = -minX;
        for (const TGlyphPoint& p : contours.Points()) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        transposed_ = maxX - minX > 2 * (maxY - minY);
        centerX_ = (minX + maxX) / 2;
        centerY_ = (minY + maxY) / 2;
        size_ = std::max(maxX - minX, maxY - minY);
        const double reach = std::max(maxX - minX, maxY - minY) / 2 + kOffsetMiterLimit * std::fabs(distance) + 1.0;
        int exponent = 0;
        while (exponent < 40 && std::ldexp(reach, exponent + 1) <= static_cast<double>(ClipperLib::loRange) / 4)
            ++exponent;
        factor_ = std::ldexp(1.0, exponent);
        // Within Clipper's fast range every offset point lies far inside the
        // full one; beyond it, each is checked.
        far_ = reach > static_cast<double>(ClipperLib::loRange) / 4;
    }
    IntPoint ToInt(const TGlyphPoint& p) const {
        const double x = (p.x - centerX_) * factor_, y = (p.y - centerY_) * factor_;
        if (far_) {
            CheckedInteger(x);
            CheckedInteger(y);
        }
        return transposed_ ? IntPoint(std::llround(y), std::llround(x)) : IntPoint(std::llround(x), std::llround(y));
    }
    TGlyphPoint ToPoint(const IntPoint& q) const {
        const double a = static_cast<double>(q.X) / factor_, b = static_cast<double>(q.Y) / factor_;
        return transposed_ ? TGlyphPoint{b + centerX_, a + centerY_} : TGlyphPoint{a + centerX_, b + centerY_};
    }
    double Factor() const { return factor_; }
    bool Far() const { return far_; }
    bool Transposed() const { return transposed_; }
    // The larger side of the points' box.
    double Size() const { return size_; }

private:
    // Clipper sweeps along y, with every edge that spans the current y at
    // hand: a long line of glyphs is swept along its length instead.
    bool transposed_ = false;
    double centerX_ = 0.0;
    double centerY_ = 0.0;
    double factor_ = 1.0;
    double size_ = 0.0;
    bool far_ = false;
};

// Round joins: the arcs' chords sag at most this share of the distance.
constexpr double kArcTolerance = 5e-3;

// The contours in groups whose offsets cannot meet: boxes grown by the
// farthest reach of the offset that do not overlap. Clipper sweeps each
// group on its own, with the fewer edges alongside one another. A hole's
// box lies in its outer contour's, so the two stay together.
std::vector<Paths> ApartGroups(Paths& paths, double reach) {
    struct Box {
        double minX, minY, maxX, maxY;
    };
    const std::size_t n = paths.size();
    std::vector<Box> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        Box box{1e300, 1e300, -1e300, -1e300};
        for (const IntPoint& q : paths[i]) {
            box.minX = std::min(box.minX, static_cast<double>(q.X));
            box.maxX = std::max(box.maxX, static_cast<double>(q.X));
            box.minY = std::min(box.minY, static_cast<double>(q.Y));
            box.maxY = std::max(box.maxY, static_cast<double>(q.Y));
        }
        boxes[i] = Box{box.minX - reach, box.minY - reach, box.maxX + reach, box.maxY + reach};
    }
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
    auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    // Along the longer side, a box meets only those that start before it
    // ends (across a long line every box would be tried against every other).
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const Box& box : boxes) {
        minX = std::min(minX, box.minX);
        maxX = std::max(maxX, box.maxX);
        minY = std::min(minY, box.minY);
        maxY = std::max(maxY, box.maxY);
    }
    const bool alongX = maxX - minX >= maxY - minY;
    auto low = [alongX](const Box& box) { return alongX ? box.minX : box.minY; };
    auto high = [alongX](const Box& box) { return alongX ? box.maxX : box.maxY; };
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return low(boxes[a]) < low(boxes[b]); });
    for (std::size_t i = 0; i < n; ++i) {
        const Box& a = boxes[order[i]];
        for (std::size_t j = i + 1; j < n && low(boxes[order[j]]) <= high(a); ++j) {
            const Box& b = boxes[order[j]];
            if (b.minX <= a.maxX && a.minX <= b.maxX && b.minY <= a.maxY && a.minY <= b.maxY)
                parent[root(order[i])] = root(order[j]);
        }
    }
    std::vector<Paths> groups;
    std::vector<std::size_t> groupOf(n, SIZE_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t& group = groupOf[root(i)];
        if (group == SIZE_MAX) {
            group = groups.size();
            groups.emplace_back();
        }
        groups[group].push_back(std::move(paths[i]));
    }
    return groups;
}

// ClipperOffset's construction of the offset polygons, each vertex joined
// as it joins them, but for two things: a round join whose turn is so
// slight that the corner of the two offset edges stays within the arc
// tolerance gets that one corner point, not two ends of a tiny arc; and on
// the inner side of a corner the offset edges' crossing stands for the
// loop through the vertex when it lies within both edges. A flattened
// curve turns slightly at every point, so the union after it sweeps half
// the points and few of the crossings.
class OffsetPolygons {
public:
    OffsetPolygons(double delta, OffsetJoin join, bool far) : delta_(delta), join_(join), far_(far) {
        const double tolerance = std::min(std::fabs(delta) * kArcTolerance, std::fabs(delta) * 0.25);
        const double steps = kPi / std::acos(1 - tolerance / std::fabs(delta));
        sin_ = std::sin(2 * kPi / steps);
        cos_ = std::cos(2 * kPi / steps);
        stepsPerRadian_ = steps / (2 * kPi);
        if (delta < 0) sin_ = -sin_;
        tolerance_ = tolerance;
    }

    void Add(const Path& source, Path& out) {
        // Clipper drops repeated points and a last point equal to the first.
        path_.clear();
        for (const IntPoint& q : source)
            if (path_.empty() || q.X != path_.back().X || q.Y != path_.back().Y) path_.push_back(q);
        while (path_.size() > 1 && path_.back().X == path_.front().X && path_.back().Y == path_.front().Y)
            path_.pop_back();
        const std::size_t n = path_.size();
        out.clear();
        if (n < 3) return;
        normals_.resize(n);
        lengths_.resize(n);
        for (std::size_t j = 0; j < n; ++j) {
            const IntPoint& from = path_[j];
            const IntPoint& to = path_[(j + 1) % n];
            normals_[j] = UnitNormal(from, to);
            lengths_[j] = std::hypot(static_cast<double>(to.X - from.X), static_cast<double>(to.Y - from.Y));
        }
        for (std::size_t j = 0, k = n - 1; j < n; k = j++) Join(j, k, out);
    }

private:
    struct Normal {
        double x = 0.0, y = 0.0;
    };
    static Normal UnitNormal(const IntPoint& a, const IntPoint& b) {
        if (a.X == b.X && a.Y == b.Y) return {};
        double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
        const double f = 1.0 / std::sqrt(dx * dx + dy * dy);
        dx *= f;
        dy *= f;
        return {dy, -dx};
    }
    void Push(Path& out, double x, double y) {
        if (far_) {
            CheckedInteger(x);
            CheckedInteger(y);
        }
        out.push_back(IntPoint(Round(x), Round(y)));
    }
    static cInt Round(double v) { return static_cast<cInt>(v < 0 ? v - 0.5 : v + 0.5); }

    void Join(std::size_t j, std::size_t k, Path& out) {
        const IntPoint& p = path_[j];
        const Normal& a = normals_[k];
        const Normal& b = normals_[j];
        const double px = static_cast<double>(p.X), py = static_cast<double>(p.Y);
        double sinA = a.x * b.y - b.x * a.y;
        const double cosA = a.x * b.x + a.y * b.y;
        if (std::fabs(sinA * delta_) < 1.0) {
            if (cosA > 0) {  // a straight run: one point
                Push(out, px + a.x * delta_, py + a.y * delta_);
                return;
            }
        } else {
            sinA = std::clamp(sinA, -1.0, 1.0);
        }
        if (sinA * delta_ < 0) {  // the inner side of the corner
            // Where the two offset edges meet within the near half of each
            // edge (the far half is its other corner's), that point is the
            // offset's corner; only otherwise the loop through the vertex
            // that the union cuts away.
            const double r = 1 + cosA;
            if (r > 0 && std::fabs(delta_) * std::fabs(sinA) / r <= std::min(lengths_[k], lengths_[j]) / 2) {
                Miter(px, py, a, b, r, out);
                return;
            }
            Push(out, px + a.x * delta_, py + a.y * delta_);
            out.push_back(p);
            Push(out, px + b.x * delta_, py + b.y * delta_);
            return;
        }
        const double r = 1 + cosA;
        switch (join_) {
        case OffsetJoin::Miter:
            if (r >= 2 / (kOffsetMiterLimit * kOffsetMiterLimit))
                Miter(px, py, a, b, r, out);
            else
                Square(px, py, a, b, sinA, cosA, out);
            return;
        case OffsetJoin::Square:
            Square(px, py, a, b, sinA, cosA, out);
            return;
        case OffsetJoin::Round:
            // The corner of the offset edges lies |D| (sqrt(2 / r) - 1)
            // beyond the arc.
            if (r > 0 && std::fabs(delta_) * (std::sqrt(2 / r) - 1) <= tolerance_) {
                Miter(px, py, a, b, r, out);
                return;
            }
            RoundJoin(px, py, a, b, sinA, cosA, out);
            return;
        }
    }

    void Miter(double px, double py, const Normal& a, const Normal& b, double r, Path& out) {
        const double q = delta_ / r;
        Push(out, px + (a.x + b.x) * q, py + (a.y + b.y) * q);
    }

    void Square(double px, double py, const Normal& a, const Normal& b, double sinA, double cosA, Path& out) {
        const double dx = std::tan(std::atan2(sinA, cosA) / 4);
        Push(out, px + delta_ * (a.x - a.y * dx), py + delta_ * (a.y + a.x * dx));
        Push(out, px + delta_ * (b.x + b.y * dx), py + delta_ * (b.y - b.x * dx));
    }

    void RoundJoin(double px, double py, const Normal& a, const Normal& b, double sinA, double cosA, Path& out) {
        const double angle = std::atan2(sinA, cosA);
        const int steps = std::max(static_cast<int>(std::lround(stepsPerRadian_ * std::fabs(angle))), 1);
        double x = a.x, y = a.y;
        for (int i = 0; i < steps; ++i) {
            Push(out, px + x * delta_, py + y * delta_);
            const double previous = x;
            x = x * cos_ - sin_ * y;
            y = previous * sin_ + y * cos_;
        }
        Push(out, px + b.x * delta_, py + b.y * delta_);
    }

    static constexpr double kPi = 3.14159265358979323846;
    double delta_;
    OffsetJoin join_;
    bool far_;
    double sin_ = 0.0, cos_ = 1.0, stepsPerRadian_ = 1.0, tolerance_ = 0.0;
    Path path_;
    std::vector<Normal> normals_;
    std::vector<double> lengths_;
};

// One group offset: outer contours turned positive (they hold the lowest
// point), the offset polygons of every contour, and their union, which
// cuts away where a polygon crosses itself or another, as ClipperOffset
// ends.
Paths OffsetGroup(Paths& group, double delta, OffsetJoin join, bool far) {
    std::size_t lowest = 0;
    const IntPoint* low = nullptr;
    for (std::size_t i = 0; i < group.size(); ++i)
        for (const IntPoint& q : group[i])
            if (low == nullptr || q.Y > low->Y || (q.Y == low->Y && q.X < low->X)) {
                low = &q;
                lowest = i;
            }
    if (low == nullptr) return {};
    if (!ClipperLib::Orientation(group[lowest])) ClipperLib::ReversePaths(group);

    OffsetPolygons polygons(delta, join, far);
    ClipperLib::Clipper clipper;
    Path raw;
    for (const Path& path : group) {
        polygons.Add(path, raw);
        if (raw.size() >= 3) clipper.AddPath(raw, ClipperLib::ptSubject, true);
    }
    Paths solution;
    if (delta > 0) {
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftPositive, ClipperLib::pftPositive);
        return solution;
    }
    // Inward the area is what the negative winding leaves inside a frame
    // round everything; the frame itself comes first and goes.
    const ClipperLib::IntRect r = clipper.GetBounds();
    const Path frame{IntPoint(r.left - 10, r.bottom + 10), IntPoint(r.right + 10, r.bottom + 10),
                     IntPoint(r.right + 10, r.top - 10), IntPoint(r.left - 10, r.top - 10)};
    clipper.AddPath(frame, ClipperLib::ptSubject, true);
    clipper.ReverseSolution(true);
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNegative, ClipperLib::pftNegative);
    if (!solution.empty()) solution.erase(solution.begin());
    return solution;
}

// Rings the exact offset does not have. Where round joins' chords (which
// sag inside the true arc) and the corner points of slight turns meet at a
// slant, the union can leave a ring thinner than the arc tolerance: a hole
// inside the true offset, or an island outside it, that a cutter would
// trace. A ring that thin is judged by a point inside it: the exact offset
// fills the point when it lies in the outline or within the distance of it
// (outward), in the outline and at least the distance from its edge
// (inward). A ring the point cannot judge is kept.
class RingCheck {
public:
    RingCheck(const Paths& area, double delta) : delta_(delta), reach_(std::fabs(delta)) {
        for (const Path& path : area)
            for (std::size_t i = 0; i < path.size(); ++i) {
                const IntPoint& a = path[i];
                const IntPoint& b = path[i + 1 < path.size() ? i + 1 : 0];
                Edge e{static_cast<double>(a.X), static_cast<double>(a.Y), static_cast<double>(b.X),
                       static_cast<double>(b.Y)};
                widest_ = std::max(widest_, std::fabs(e.bx - e.ax));
                edges_.push_back(e);
            }
        std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.MinX() < b.MinX(); });
    }

    // Whether the ring is thin enough that the offset's own precision may
    // have made it.
    static bool Thin(const Path& ring, double tolerance) {
        // The sum of |dx| + |dy| bounds the perimeter from above: most
        // rings are told wide without a square root.
        double twiceArea = 0.0, bound = 0.0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const IntPoint& a = ring[i];
            const IntPoint& b = ring[i + 1 < ring.size() ? i + 1 : 0];
            const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
            const double bx = static_cast<double>(b.X), by = static_cast<double>(b.Y);
            twiceArea += ax * by - bx * ay;
            bound += std::fabs(bx - ax) + std::fabs(by - ay);
        }
        twiceArea = std::fabs(twiceArea);
        if (twiceArea > tolerance * bound) return false;
        double perimeter = 0.0;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const IntPoint& a = ring[i];
            const IntPoint& b = ring[i + 1 < ring.size() ? i + 1 : 0];
            const double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
            perimeter += std::sqrt(dx * dx + dy * dy);
        }
        return twiceArea <= tolerance * perimeter;
    }

    bool Real(const Path& ring) const {
        double x = 0.0, y = 0.0;
        for (const IntPoint& q : ring) {
            x += static_cast<double>(q.X);
            y += static_cast<double>(q.Y);
        }
        x /= static_cast<double>(ring.size());
        y /= static_cast<double>(ring.size());
        if (!InsideRing(ring, x, y)) return true;
        const bool near = Near(x, y);
        const bool filled = delta_ > 0 ? near || InsideOutline(x, y) : !near && InsideOutline(x, y);
        // Outer rings wind counter-clockwise on these integers, holes clockwise.
        return filled == (ClipperLib::Area(ring) > 0);
    }

private:
    struct Edge {
        double ax, ay, bx, by;
        double MinX() const { return std::min(ax, bx); }
    };

    static bool Crosses(double ax, double ay, double bx, double by, double x, double y) {
        return (ay > y) != (by > y) && x < (bx - ax) * (y - ay) / (by - ay) + ax;
    }

    static bool InsideRing(const Path& ring, double x, double y) {
        bool inside = false;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const IntPoint& a = ring[i];
            const IntPoint& b = ring[i + 1 < ring.size() ? i + 1 : 0];
            if (Crosses(static_cast<double>(a.X), static_cast<double>(a.Y), static_cast<double>(b.X),
                        static_cast<double>(b.Y), x, y))
                inside = !inside;
        }
        return inside;
    }

    // The outline's area has the same extent under both fill rules.
    bool InsideOutline(double x, double y) const {
        bool inside = false;
        for (const Edge& e : edges_)
            if (Crosses(e.ax, e.ay, e.bx, e.by, x, y)) inside = !inside;
        return inside;
    }

    // Whether an edge of the outline comes within the distance; only the
    // edges that start near enough along x are looked at.
    bool Near(double x, double y) const {
        const auto end = std::upper_bound(edges_.begin(), edges_.end(), x + reach_,
                                          [](double v, const Edge& e) { return v < e.MinX(); });
        for (auto it = end; it != edges_.begin();) {
            const Edge& e = *--it;
            if (e.MinX() < x - reach_ - widest_) break;
            const double dx = e.bx - e.ax, dy = e.by - e.ay;
            const double length = dx * dx + dy * dy;
            const double t = length > 0 ? std::clamp(((x - e.ax) * dx + (y - e.ay) * dy) / length, 0.0, 1.0) : 0.0;
            if (std::hypot(x - e.ax - t * dx, y - e.ay - t * dy) <= reach_) return true;
        }
        return false;
    }

    double delta_;
    double reach_;
    double widest_ = 0.0;
    std::vector<Edge> edges_;
};

// The group's offset without the rings its precision made.
void DropUnrealRings(Paths& grown, const Paths& area, double delta) {
    const double tolerance = std::fabs(delta) * kArcTolerance;
    std::optional<RingCheck> check;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < grown.size(); ++i) {
        if (grown[i].size() >= 3 && RingCheck::Thin(grown[i], tolerance)) {
            if (!check) check.emplace(area, delta);
            if (!check->Real(grown[i])) continue;
        }
        if (kept != i) grown[kept] = std::move(grown[i]);
        ++kept;
    }
    grown.resize(kept);
}

bool Finite(const GlyphContours& contours) {
    for (const TGlyphPoint& p : contours.Points())
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

}  // namespace

GlyphContours OffsetContours(const GlyphContours& contours, double distance, OffsetJoin join) {
    GlyphContours result;
    if (!(distance != 0.0) || !std::isfinite(distance) || contours.Points().empty() || !Finite(contours)) return result;
    const OffsetFrame frame(contours, distance);
    // Inward by more than the contours' box is wide, nothing is left: the
    // answer for a distance of any size.
    if (distance < 0 && -distance > frame.Size()) return result;
    Paths paths;
    paths.reserve(contours.Count());
    for (std::size_t c = 0; c < contours.Count(); ++c) {
        const std::span<const TGlyphPoint> points = contours.Contour(c);
        if (points.size() < 3) continue;
        Path path;
        path.reserve(points.size());
        for (const TGlyphPoint& p : points) path.push_back(frame.ToInt(p));
        paths.push_back(std::move(path));
    }
    // The offsetting takes holes from their direction, against that of the
    // outer contours whichever way the font draws them. Contours that
    // overlap, cross or nest the same way are made one area first.
    Paths area;
    if (HasOverlaps(contours)) {
        // Many contours that wind one way are joined a few at a time, as
        // the glyph's own union joins them (kept with --keep-overlaps, or
        // the glyphs of a merged board laid over each other).
        std::optional<Paths> joined;
        if (paths.size() > kTreeUnionPaths) joined = UnionOfOneWayPaths(paths);
        if (joined) {
            area = std::move(*joined);
        } else {
            ClipperLib::Clipper clipper;
            clipper.AddPaths(paths, ClipperLib::ptSubject, true);
            clipper.Execute(ClipperLib::ctUnion, area, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        }
    } else {
        area = std::move(paths);
    }
    const double delta = distance * frame.Factor();
    Paths solution;
    for (Paths& group : ApartGroups(area, std::fabs(delta) * kOffsetMiterLimit + 2)) {
        Paths grown = OffsetGroup(group, delta, join, frame.Far());
        DropUnrealRings(grown, group, delta);
        solution.insert(solution.end(), grown.begin(), grown.end());
    }
    // Transposed, the sweep ran along the lettering; the mirror turned the
    // contours round.
    if (frame.Transposed()) ClipperLib::ReversePaths(solution);
    std::vector<TGlyphPoint> points;
    for (const Path& path : solution) {
        if (path.size() < 3) continue;
        points.clear();
        for (const IntPoint& q : path) points.push_back(frame.ToPoint(q));
        result.Add(points);
    }
    return result;
}

}  // namespace rimtext
