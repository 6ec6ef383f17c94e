#include "glyph/Overlaps.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "glyph/BoxGrid.h"
#include "glyph/ClipperUnion.h"

namespace rimtext {

namespace {

// ---------------------------------------------------------------------------
// Contact: any two edges that meet, other than neighbours at their shared
// point. Each contour is cut into chains along which y only rises or only
// falls; edges of one chain cannot cross, and two chains can meet only
// where their boxes overlap, along the stretch of y they share. A glyph
// without overlaps costs little more than one pass over its points, and
// the first crossing ends the search.

double Cross(const TGlyphPoint& o, const TGlyphPoint& p, const TGlyphPoint& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
}

// How two closed segments meet. Only a crossing or a shared stretch changes
// the outline for sure; touching is settled by the exact comparison of the
// areas.
enum class Contact { None, Touch, Cross, Shared };

int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

Contact Classify(const TGlyphPoint& a, const TGlyphPoint& b, const TGlyphPoint& c, const TGlyphPoint& d) {
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
        return Contact::None;
    const int d1 = Sign(Cross(a, b, c)), d2 = Sign(Cross(a, b, d));
    const int d3 = Sign(Cross(c, d, a)), d4 = Sign(Cross(c, d, b));
    if ((d1 != 0 && d1 == d2) || (d3 != 0 && d3 == d4)) return Contact::None;
    if (d1 == -d2 && d1 != 0 && d3 == -d4 && d3 != 0) return Contact::Cross;
    if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0) {
        // On one line: a stretch of positive length in common, or one point.
        const bool alongX = std::fabs(b.x - a.x) + std::fabs(d.x - c.x) >= std::fabs(b.y - a.y) + std::fabs(d.y - c.y);
        const double lowAB = alongX ? std::min(a.x, b.x) : std::min(a.y, b.y);
        const double highAB = alongX ? std::max(a.x, b.x) : std::max(a.y, b.y);
        const double lowCD = alongX ? std::min(c.x, d.x) : std::min(c.y, d.y);
        const double highCD = alongX ? std::max(c.x, d.x) : std::max(c.y, d.y);
        if (std::min(highAB, highCD) > std::max(lowAB, lowCD)) return Contact::Shared;
    }
    return Contact::Touch;
}

// A run of a contour's edges along which y never turns back, its points
// copied upwards in y so that the walk below reads them in a row.
struct Chain {
    std::uint32_t contour;
    std::uint32_t begin;      // its lowest point in the finder's points
    std::uint32_t count;      // edges
    std::uint32_t firstEdge;  // the contour's index of the chain's lowest edge
    bool rising;              // y grows along the contour's direction
    double minX, maxX, minY, maxY;
};

class ContactFinder {
public:
    // Whether the glyph's outline changes under the union for sure: two
    // edges that cross, or two contours that share a stretch of edge (a
    // seam a cutter would cut). Otherwise `touching` tells whether any two
    // edges touch, which leaves the decision to the exact test.
    bool CrossOrSeam(const GlyphContours& contours, bool& touching) {
        contours_ = &contours;
        chains_.clear();
        points_.clear();
        touching = false;
        for (std::size_t c = 0; c < contours.Count(); ++c) AddChains(static_cast<std::uint32_t>(c));
        // Along the longer side: a chain meets only those that start before
        // its end. Across a glyph that is taller than wide, from the lowest
        // up; along a merged board of a long line, from the left, where from
        // the lowest up every chain would be tried against every other.
        double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
        for (std::size_t i = 0; i < chains_.size(); ++i) {
            const Chain& c = chains_[i];
            minX = i == 0 ? c.minX : std::min(minX, c.minX);
            maxX = i == 0 ? c.maxX : std::max(maxX, c.maxX);
            minY = i == 0 ? c.minY : std::min(minY, c.minY);
            maxY = i == 0 ? c.maxY : std::max(maxY, c.maxY);
        }
        if (maxX - minX > maxY - minY) return Sweep(touching, &Chain::minX, &Chain::maxX);
        return Sweep(touching, &Chain::minY, &Chain::maxY);
    }

private:
    // Every pair of chains whose boxes meet, found by sorting on one axis
    // (`low`, `high`: the chain's bounds along it).
    bool Sweep(bool& touching, double Chain::*low, double Chain::*high) {
        std::sort(chains_.begin(), chains_.end(), [low](const Chain& a, const Chain& b) { return a.*low < b.*low; });
        for (std::size_t i = 0; i < chains_.size(); ++i) {
            const Chain& a = chains_[i];
            for (std::size_t j = i + 1; j < chains_.size() && chains_[j].*low <= a.*high; ++j) {
                const Chain& b = chains_[j];
                if (a.maxX < b.minX || b.maxX < a.minX || b.maxY < a.minY || a.maxY < b.minY) continue;
                // Chains of one contour that can meet only on a line bounding
                // both (as neighbours meet at their shared point) cannot cross
                // there.
                const bool onALine = a.maxX == b.minX || b.maxX == a.minX || b.maxY == a.minY || a.maxY == b.minY;
                if (onALine && a.contour == b.contour) continue;
                if (ChainsCrossOrShare(a, b, touching)) return true;
            }
        }
        return false;
    }

    static int Direction(const TGlyphPoint& a, const TGlyphPoint& b) { return b.y > a.y ? 1 : (b.y < a.y ? -1 : 0); }

    // The chain of `count` edges from contour point `first` on, in pieces
    // short enough that their boxes keep apart what lies apart.
    void AddChain(std::uint32_t contour, std::span<const TGlyphPoint> points, std::uint32_t first, std::uint32_t count,
                  int direction) {
        constexpr std::uint32_t kPiece = 8;
        const auto n = static_cast<std::uint32_t>(points.size());
        while (count > kPiece) {
            AddPiece(contour, points, first, kPiece, direction);
            first = (first + kPiece) % n;
            count -= kPiece;
        }
        AddPiece(contour, points, first, count, direction);
    }

    void AddPiece(std::uint32_t contour, std::span<const TGlyphPoint> points, std::uint32_t first, std::uint32_t count,
                  int direction) {
        const auto n = static_cast<std::uint32_t>(points.size());
        const bool rising = direction >= 0;
        Chain chain{contour, static_cast<std::uint32_t>(points_.size()),
                    count,   rising ? first : (first + count - 1) % n,
                    rising,  0,
                    0,       0,
                    0};
        for (std::uint32_t k = 0; k <= count; ++k) {
            const std::uint32_t step = rising ? k : count - k;
            std::uint32_t index = first + step;
            if (index >= n) index -= n;
            points_.push_back(points[index]);
        }
        const TGlyphPoint* p = points_.data() + chain.begin;
        chain.minY = p[0].y;
        chain.maxY = p[count].y;
        chain.minX = chain.maxX = p[0].x;
        for (std::uint32_t k = 1; k <= count; ++k) {
            chain.minX = std::min(chain.minX, p[k].x);
            chain.maxX = std::max(chain.maxX, p[k].x);
        }
        chains_.push_back(chain);
    }

    void AddChains(std::uint32_t contour) {
        const std::span<const TGlyphPoint> points = contours_->Contour(contour);
        const std::uint32_t n = static_cast<std::uint32_t>(points.size());
        if (n < 2) return;
        // Start where y turns, so that no chain wraps past the start: at
        // the first edge whose direction differs from the last direction
        // before it.
        int last = 0;
        for (std::uint32_t i = n; i-- > 0 && last == 0;) last = Direction(points[i], points[i + 1 < n ? i + 1 : 0]);
        std::uint32_t start = 0;
        for (std::uint32_t i = 0, previous = static_cast<std::uint32_t>(last); i < n; ++i) {
            const int d = Direction(points[i], points[i + 1 < n ? i + 1 : 0]);
            if (d != 0 && d != static_cast<int>(previous)) {
                start = i;
                break;
            }
            if (d != 0) previous = static_cast<std::uint32_t>(d);
        }
        std::uint32_t first = start;
        std::uint32_t count = 0;
        int direction = 0;
        std::uint32_t i = start;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t next = i + 1 < n ? i + 1 : 0;
            const int d = Direction(points[i], points[next]);
            if (d != 0 && direction != 0 && d != direction) {
                AddChain(contour, points, first, count, direction);
                first = i;
                count = 0;
                direction = 0;
            }
            if (d != 0) direction = d;
            ++count;
            i = next;
        }
        AddChain(contour, points, first, count, direction);
    }

    // The first edge (counted upwards) whose top reaches y.
    static std::uint32_t FirstReaching(const TGlyphPoint* p, std::uint32_t count, double y) {
        std::uint32_t lo = 0, hi = count - 1;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (p[mid + 1].y < y)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    // The contour's index of a chain's edge `k`, counted upwards.
    std::uint32_t EdgeIndex(const Chain& chain, std::uint32_t k) const {
        const auto n = static_cast<std::uint32_t>(contours_->Contour(chain.contour).size());
        return chain.rising ? (chain.firstEdge + k) % n : (chain.firstEdge + n - k % n) % n;
    }

    bool Neighbours(const Chain& a, std::uint32_t i, const Chain& b, std::uint32_t j) const {
        if (a.contour != b.contour) return false;
        const auto n = static_cast<std::uint32_t>(contours_->Contour(a.contour).size());
        const std::uint32_t ea = EdgeIndex(a, i), eb = EdgeIndex(b, j);
        return (ea + 1) % n == eb || (eb + 1) % n == ea;
    }

    // Every pair of edges of the two chains whose y ranges overlap: for each
    // edge of one, the edges of the other from the first that reaches its
    // bottom to the last that starts below its top (edges along a line of
    // constant y may follow each other at one height).
    bool ChainsCrossOrShare(const Chain& a, const Chain& b, bool& touching) const {
        const double from = std::max(a.minY, b.minY);
        const double to = std::min(a.maxY, b.maxY);
        const TGlyphPoint* pa = points_.data() + a.begin;
        const TGlyphPoint* pb = points_.data() + b.begin;
        for (std::uint32_t i = FirstReaching(pa, a.count, from); i < a.count && pa[i].y <= to; ++i) {
            for (std::uint32_t j = FirstReaching(pb, b.count, pa[i].y); j < b.count && pb[j].y <= pa[i + 1].y; ++j) {
                if (Neighbours(a, i, b, j)) continue;
                switch (Classify(pa[i], pa[i + 1], pb[j], pb[j + 1])) {
                case Contact::None:
                    break;
                case Contact::Touch:
                    touching = true;
                    break;
                case Contact::Cross:
                    return true;
                case Contact::Shared:
                    // A contour that runs back along itself (a slit to a
                    // hole) is left as the font draws it.
                    if (a.contour != b.contour) return true;
                    touching = true;
                    break;
                }
            }
        }
        return false;
    }

    const GlyphContours* contours_ = nullptr;
    std::vector<Chain> chains_;
    std::vector<TGlyphPoint> points_;
};

// ---------------------------------------------------------------------------
// Nesting: without contact, contours are disjoint or nested, and the area
// just inside a contour has the winding of that contour plus the windings of
// the contours around it. An even winding other than 0 is filled under the
// nonzero rule and empty under the even-odd one.

double SignedArea(std::span<const TGlyphPoint> points) {
    double twice = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TGlyphPoint& p = points[i];
        const TGlyphPoint& q = points[i + 1 < points.size() ? i + 1 : 0];
        twice += p.x * q.y - q.x * p.y;
    }
    return twice / 2.0;
}

// The winding number of the contour around p (p not on it).
int Winding(std::span<const TGlyphPoint> points, const TGlyphPoint& p) {
    int winding = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TGlyphPoint& a = points[i];
        const TGlyphPoint& b = points[i + 1 < points.size() ? i + 1 : 0];
        if (a.y <= p.y) {
            if (b.y > p.y && Cross(a, b, p) > 0) ++winding;
        } else if (b.y <= p.y && Cross(a, b, p) < 0) {
            --winding;
        }
    }
    return winding;
}

struct Box {
    double minX, minY, maxX, maxY;
    bool Holds(const TGlyphPoint& p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
};

Box BoxOf(std::span<const TGlyphPoint> points) {
    Box box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const TGlyphPoint& p : points) {
        box.minX = std::min(box.minX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxX = std::max(box.maxX, p.x);
        box.maxY = std::max(box.maxY, p.y);
    }
    return box;
}

bool NestedSameWay(const GlyphContours& contours) {
    const std::size_t count = contours.Count();
    if (count < 2) return false;
    std::vector<Box> boxes(count);
    std::vector<int> directions(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const TGlyphPoint> points = contours.Contour(i);
        if (points.size() < 3) continue;
        boxes[i] = BoxOf(points);
        const double area = SignedArea(points);
        directions[i] = area > 0 ? 1 : (area < 0 ? -1 : 0);
    }
    // Only the contours whose boxes hold the point can wind round it; with
    // many contours, a grid of their boxes names them.
    std::optional<BoxGrid> grid;
    if (count >= kGridContours) {
        std::vector<PlaneBox> extents(count);
        std::vector<bool> use(count);
        for (std::size_t i = 0; i < count; ++i) {
            extents[i] = PlaneBox{boxes[i].minX, boxes[i].minY, boxes[i].maxX, boxes[i].maxY};
            use[i] = directions[i] != 0;
        }
        grid.emplace(extents, use);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (directions[i] == 0) continue;
        const TGlyphPoint p = contours.Contour(i)[0];
        int winding = directions[i];
        const auto add = [&](std::size_t j) {
            if (j != i && directions[j] != 0 && boxes[j].Holds(p)) winding += Winding(contours.Contour(j), p);
        };
        if (grid) {
            grid->Candidates(p.x, p.y, add);
        } else {
            for (std::size_t j = 0; j < count; ++j) add(j);
        }
        if (winding != 0 && winding % 2 == 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The union, on Clipper's integer coordinates. Glyph points read from the
// outline are multiples of 1/65536; a power-of-two scale of at least 2^16
// keeps them exact, and the largest one that keeps every coordinate within
// Clipper's fast 64-bit range leaves its crossings within a few millionths
// of a glyph unit.

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

class Scale {
public:
    explicit Scale(const GlyphContours& contours) {
        double largest = 1.0;
        for (const TGlyphPoint& p : contours.Points()) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
        int exponent = 16;
        while (exponent < 30 && std::ldexp(largest, exponent + 1) <= static_cast<double>(ClipperLib::loRange))
            ++exponent;
        factor_ = std::ldexp(1.0, exponent);
    }
    cInt ToInt(double v) const { return static_cast<cInt>(std::llround(v * factor_)); }
    double ToGlyph(cInt v) const { return static_cast<double>(v) / factor_; }
    double Squared() const { return factor_ * factor_; }

private:
    double factor_ = 65536.0;
};

struct IntPointHash {
    std::size_t operator()(const IntPoint& p) const {
        return std::hash<cInt>()(p.X) * 0x9E3779B97F4A7C15ull ^ std::hash<cInt>()(p.Y);
    }
};
struct IntPointEqual {
    bool operator()(const IntPoint& a, const IntPoint& b) const { return a.X == b.X && a.Y == b.Y; }
};

Paths ToPaths(const GlyphContours& contours, const Scale& scale) {
    Paths paths;
    paths.reserve(contours.Count());
    for (std::size_t c = 0; c < contours.Count(); ++c) {
        const std::span<const TGlyphPoint> points = contours.Contour(c);
        if (points.size() < 3) continue;
        Path path;
        path.reserve(points.size());
        for (const TGlyphPoint& p : points) path.push_back(IntPoint(scale.ToInt(p.x), scale.ToInt(p.y)));
        paths.push_back(std::move(path));
    }
    return paths;
}

Paths Union(const Paths& paths, ClipperLib::PolyFillType fill) {
    ClipperLib::Clipper clipper;
    clipper.PreserveCollinear(true);
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, fill, fill);
    return solution;
}

double TotalArea(const Paths& paths) {
    double area = 0.0;
    for (const Path& path : paths) area += ClipperLib::Area(path);
    return area;
}

// The exact test where contours meet: the areas filled under both rules.
bool AreasDiffer(const GlyphContours& contours) {
    const Scale scale(contours);
    const Paths paths = ToPaths(contours, scale);
    const double nonZero = TotalArea(Union(paths, ClipperLib::pftNonZero));
    const double evenOdd = TotalArea(Union(paths, ClipperLib::pftEvenOdd));
    // Areas are in scaled units squared; a sliver of a thousandth of a
    // square glyph unit is still an overlap, rounding is not.
    const double tolerance = 1e-3 * scale.Squared();
    return std::fabs(nonZero - evenOdd) > tolerance;
}

// ---------------------------------------------------------------------------
// Where every contour winds one way only, the nonzero area is the plain
// union of their areas, which can be joined a few at a time.

constexpr std::size_t kTreeLeafContours = 8;

// +1 when the path winds only counter-clockwise round what it encloses,
// -1 only clockwise, 0 both ways (a bow tie) or not at all.
int WindingSign(const Path& path) {
    // The area's sign says which way it mostly winds; one union tells
    // whether any part winds the other way.
    const double area = ClipperLib::Area(path);
    if (area == 0.0) return 0;
    const Paths one{path};
    if (!Union(one, area > 0 ? ClipperLib::pftNegative : ClipperLib::pftPositive).empty()) return 0;
    return area > 0 ? 1 : -1;
}

// Many contours that cross each other (a hostile font's thousands of stars
// laid over one another) are joined a few at a time where every contour
// winds one way only (UnionOfOneWayPaths), else at once.
Paths TreeUnion(const Paths& paths) {
    if (std::optional<Paths> joined = UnionOfOneWayPaths(paths)) return std::move(*joined);
    return Union(paths, ClipperLib::pftNonZero);
}

// Rotates the path to start at its lowest, then leftmost point.
void StartAtLowest(Path& path) {
    const auto lowest = std::min_element(path.begin(), path.end(), [](const IntPoint& a, const IntPoint& b) {
        return a.Y != b.Y ? a.Y < b.Y : a.X < b.X;
    });
    std::rotate(path.begin(), lowest, path.end());
}

}  // namespace

std::optional<Paths> UnionOfOneWayPaths(const Paths& paths) {
    if (paths.empty()) return Paths();
    const int sign = WindingSign(paths.front());
    for (const Path& path : paths)
        if (sign == 0 || WindingSign(path) != sign) return std::nullopt;

    // Neighbours in the plane go into the same partial unions.
    struct Placed {
        cInt x;
        cInt y;
        std::size_t index;
    };
    std::vector<Placed> order;
    order.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        cInt minX = paths[i][0].X, maxX = minX, minY = paths[i][0].Y, maxY = minY;
        for (const IntPoint& p : paths[i]) {
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
        order.push_back({minX / 2 + maxX / 2, minY / 2 + maxY / 2, i});
    }
    std::sort(order.begin(), order.end(), [](const Placed& a, const Placed& b) {
        return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.index < b.index);
    });

    // Clipper's solutions wind counter-clockwise round what they fill, so
    // partial unions of clockwise contours join as they are.
    const ClipperLib::PolyFillType fill = sign > 0 ? ClipperLib::pftPositive : ClipperLib::pftNegative;
    std::vector<Paths> level;
    for (std::size_t at = 0; at < order.size(); at += kTreeLeafContours) {
        Paths leaf;
        for (std::size_t k = at; k < std::min(order.size(), at + kTreeLeafContours); ++k)
            leaf.push_back(paths[order[k].index]);
        level.push_back(Union(leaf, fill));
    }
    while (level.size() > 1) {
        std::vector<Paths> next;
        for (std::size_t k = 0; k < level.size(); k += 2) {
            if (k + 1 == level.size()) {
                next.push_back(std::move(level[k]));
                continue;
            }
            Paths pair = std::move(level[k]);
            pair.insert(pair.end(), level[k + 1].begin(), level[k + 1].end());
            next.push_back(Union(pair, ClipperLib::pftNonZero));
        }
        level = std::move(next);
    }
    return level.front();
}

bool HasOverlaps(const GlyphContours& contours) {
    thread_local ContactFinder finder;
    bool touching = false;
    if (finder.CrossOrSeam(contours, touching)) return true;
    // Contours that only touch bound the same area under both rules unless
    // one lies in another of the same direction, which the exact test sees
    // whether or not they touch.
    if (touching) return AreasDiffer(contours);
    return NestedSameWay(contours);
}

GlyphContours UnionOfContours(const GlyphContours& contours) {
    const Scale scale(contours);
    const Paths paths = ToPaths(contours, scale);
    // The font's direction for outer contours: that of its largest contour.
    double largest = 0.0;
    for (const Path& path : paths) {
        const double area = ClipperLib::Area(path);
        if (std::fabs(area) > std::fabs(largest)) largest = area;
    }
    Paths solution = paths.size() > kTreeUnionPaths ? TreeUnion(paths) : Union(paths, ClipperLib::pftNonZero);
    // Clipper gives outer contours a positive area and holes a negative one.
    if (largest < 0) ClipperLib::ReversePaths(solution);
    for (Path& path : solution) StartAtLowest(path);
    std::sort(solution.begin(), solution.end(), [](const Path& a, const Path& b) {
        const IntPoint& p = a.front();
        const IntPoint& q = b.front();
        if (p.Y != q.Y) return p.Y < q.Y;
        if (p.X != q.X) return p.X < q.X;
        return a.size() < b.size();
    });

    // Points of the outline come back as they were read.
    std::unordered_map<IntPoint, TGlyphPoint, IntPointHash, IntPointEqual> original;
    for (const TGlyphPoint& p : contours.Points())
        original.try_emplace(IntPoint(scale.ToInt(p.x), scale.ToInt(p.y)), p);
    GlyphContours result;
    std::vector<TGlyphPoint> points;
    for (const Path& path : solution) {
        if (path.size() < 3) continue;
        points.clear();
        for (const IntPoint& q : path) {
            const auto known = original.find(q);
            points.push_back(known != original.end() ? known->second
                                                     : TGlyphPoint{scale.ToGlyph(q.X), scale.ToGlyph(q.Y)});
        }
        result.Add(points);
    }
    return result;
}

}  // namespace rimtext
