#pragma once
// Walks a native glyph outline buffer contour by contour and flattens its
// quadratic spline records into point lists.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace rimtext {

struct TGlyphPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const TGlyphPoint&, const TGlyphPoint&) = default;
};

// Fixed capacities: the reading limit and the cut-short rules depend on them.
inline constexpr int kContourCapacity = 1201;
inline constexpr int kContourReadingLimit = 1100;
inline constexpr int kSplineCapacity = 20;

struct ContourPoints;

// Exact-equality membership of a contour's entries, kept beside the list so
// that a contour of n points costs n lookups instead of n*n/2 comparisons.
// Answers exactly as PointInList over entries 0..count-1 (both zeros of a
// coordinate compare equal, as they do there).
class ContourPointIndex {
public:
    // Forgets every entry: the next contour starts.
    void Reset();
    bool Contains(const ContourPoints& contour, TGlyphPoint point) const;
    // Records the entry just appended at `entry`.
    void Insert(const ContourPoints& contour, int entry);
    // Contains, then the append and Insert, with one probe.
    enum class Added { Present, Appended, Full };
    Added AppendNew(ContourPoints& contour, const TGlyphPoint& point);

private:
    static constexpr int kSlotBits = 12;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;  // over three times the capacity: short probes
    static std::size_t SlotOf(const TGlyphPoint& point);
    bool Current(std::size_t slot) const { return slots_[slot] >> 16 == stamp_; }
    int Entry(std::size_t slot) const { return static_cast<int>(slots_[slot] & 0xFFFFu) - 1; }
    void Take(std::size_t slot, int entry) { slots_[slot] = stamp_ << 16 | static_cast<std::uint32_t>(entry + 1); }
    // Per slot the contour's stamp (high half) and entry + 1 (low half):
    // a slot whose stamp is not the current one is free.
    std::array<std::uint32_t, kSlots> slots_{};
    std::uint32_t stamp_ = 1;  // 1 to 65535
};

struct ContourPoints {
    std::array<TGlyphPoint, kContourCapacity> points{};
    int count = 0;
    // When set, membership tests use it and appends keep it up to date.
    ContourPointIndex* index = nullptr;
};

// Exact entry test over entries 0..count-1, in index order, x before y.
bool PointInList(const TGlyphPoint* list, int count, TGlyphPoint point);

// The duplicate test of the reader and the flattening: PointInList over the
// contour's entries, through its index when it has one.
inline bool ContourHasPoint(const ContourPoints& contour, TGlyphPoint point) {
    if (contour.index != nullptr) return contour.index->Contains(contour, point);
    return PointInList(contour.points.data(), contour.count, point);
}

// Appends one entry (and records it in the index); false when the fixed
// capacity is full. The reading limit keeps the count at 1109 at most; the
// capacity check only guards the array should that reasoning ever be broken.
inline bool AppendContourPoint(ContourPoints& contour, TGlyphPoint point) {
    if (contour.count >= kContourCapacity) return false;
    contour.points[static_cast<std::size_t>(contour.count)] = point;
    if (contour.index != nullptr) contour.index->Insert(contour, contour.count);
    ++contour.count;
    return true;
}

// Appends the point unless the contour holds it already: ContourHasPoint,
// then AppendContourPoint. Full when the fixed capacity is.
inline ContourPointIndex::Added AppendNewContourPoint(ContourPoints& contour, const TGlyphPoint& point) {
    using Added = ContourPointIndex::Added;
    if (contour.index != nullptr) return contour.index->AppendNew(contour, point);
    if (PointInList(contour.points.data(), contour.count, point)) return Added::Present;
    return AppendContourPoint(contour, point) ? Added::Appended : Added::Full;
}

inline std::size_t ContourPointIndex::SlotOf(const TGlyphPoint& point) {
    // +0.0 and -0.0 are equal points: hash them alike.
    const double x = point.x == 0.0 ? 0.0 : point.x;
    const double y = point.y == 0.0 ? 0.0 : point.y;
    // Outline points have mostly zero low mantissa bits: the slot comes
    // from the top bits of a product, which every bit of both reaches.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x) ^ std::rotl(std::bit_cast<std::uint64_t>(y), 32);
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

inline bool ContourPointIndex::Contains(const ContourPoints& contour, TGlyphPoint point) const {
    for (std::size_t slot = SlotOf(point);; slot = (slot + 1) & (kSlots - 1)) {
        if (!Current(slot)) return false;
        const TGlyphPoint& entry = contour.points[static_cast<std::size_t>(Entry(slot))];
        if (entry.x == point.x && entry.y == point.y) return true;
    }
}

// The probe for the point ends on the slot that Insert would take.
inline ContourPointIndex::Added ContourPointIndex::AppendNew(ContourPoints& contour, const TGlyphPoint& point) {
    std::size_t slot = SlotOf(point);
    for (; Current(slot); slot = (slot + 1) & (kSlots - 1)) {
        const TGlyphPoint& entry = contour.points[static_cast<std::size_t>(Entry(slot))];
        if (entry.x == point.x && entry.y == point.y) return Added::Present;
    }
    if (contour.count >= kContourCapacity) return Added::Full;
    contour.points[static_cast<std::size_t>(contour.count)] = point;
    Take(slot, contour.count++);
    return Added::Appended;
}

inline void ContourPointIndex::Insert(const ContourPoints& contour, int entry) {
    std::size_t slot = SlotOf(contour.points[static_cast<std::size_t>(entry)]);
    while (Current(slot)) slot = (slot + 1) & (kSlots - 1);
    Take(slot, entry);
}

struct SplinePoints {
    std::array<TGlyphPoint, kSplineCapacity> points{};
    int count = 0;
};

// Native format constants.
inline constexpr std::uint32_t kTtPolygonType = 24;
inline constexpr std::uint16_t kTtPrimLine = 1;
inline constexpr std::uint16_t kTtPrimQSpline = 2;
inline constexpr std::uint16_t kTtPrimCSpline = 3;
inline constexpr std::size_t kPolygonHeaderSize = 16;

struct FIXED {
    std::uint16_t fract = 0;
    std::int16_t value = 0;
};

struct POINTFX {
    FIXED x;
    FIXED y;
};

TGlyphPoint PointFxToXY(POINTFX point);

// d * 65536 truncated toward zero; the low 32 bits are the FIXED.
FIXED DoubleToFixed(double d);

// Appends the samples t = (1/N)*i, i = 1..N, of one quadratic segment that
// are not yet in the contour; stops once the count passes the reading limit.
// N of 0 or less appends nothing.
void SubdivideQuadBezier(TGlyphPoint p0, TGlyphPoint p1, TGlyphPoint p2, int subdivisions, ContourPoints& contour);

// Runs the segment table row for spline.count gathered points, each segment
// through SubdivideQuadBezier with the same subdivision count. Counts without
// a row (below 3, above 15) append nothing.
void FlattenQSpline(const SplinePoints& spline, int subdivisions, ContourPoints& contour);

// How many points each quadratic segment gets when the count is chosen
// segment by segment (flattening by tolerance) rather than fixed.
class SegmentSubdivisions {
public:
    virtual ~SegmentSubdivisions() = default;
    virtual int For(const TGlyphPoint& p0, const TGlyphPoint& p1, const TGlyphPoint& p2) const = 0;
};

// The segments of the table row, each sampled at t = i/N for its own N
// (N <= 0 appends nothing); the last sample is the segment's end exactly,
// whatever N is.
void FlattenQSpline(const SplinePoints& spline, const SegmentSubdivisions& rule, ContourPoints& contour);

// Enough points that no chord strays more than `tolerance` from its
// quadratic segment once the segment is mapped by the linear part
// (xx xy; yx yy) of the glyph's placement: a chord over a parameter step h
// strays at most |P0 - 2 P1 + P2| h^2 / 4 from the curve. At least one point,
// at most `maxPoints`.
class ToleranceSubdivisions final : public SegmentSubdivisions {
public:
    struct Linear {
        double xx = 1.0, xy = 0.0, yx = 0.0, yy = 1.0;
    };
    ToleranceSubdivisions(double tolerance, Linear map, int maxPoints = kContourReadingLimit)
        : tolerance_(tolerance), map_(map), maxPoints_(maxPoints) {}
    int For(const TGlyphPoint& p0, const TGlyphPoint& p1, const TGlyphPoint& p2) const override;

private:
    double tolerance_;
    Linear map_;
    int maxPoints_;
};

using ContourSink = std::function<void(const ContourPoints&)>;

struct WalkResult {
    // A contour passed the reading limit: the rest of it was left out (its
    // later records, or the rest of the samples of the spline that passed
    // the limit), and unless that spline was its last record, so were the
    // glyph's later contours.
    bool cutAtReadingLimit = false;
};

// Walks the whole buffer; calls sink once per finished contour. Never reads
// past the buffer: a truncated or malformed buffer yields fewer contours.
// A contour's records lie within both its cb and the buffer; a record that
// would cross either bound cuts the contour short (the walk ends after it).
// A cb below 16 leaves a contour of its start point alone.
WalkResult WalkOutline(std::span<const std::uint8_t> buffer, int subdivisions, const ContourSink& sink);

// The walk's working space (some 35 KB), for callers that walk glyph after
// glyph: kept, it need not be cleared for every glyph.
struct OutlineWalkSpace {
    ContourPointIndex index;
    ContourPoints contour;
};

WalkResult WalkOutline(std::span<const std::uint8_t> buffer, int subdivisions, const ContourSink& sink,
                       OutlineWalkSpace& space);

// The same with the points of each segment chosen by `rule`.
WalkResult WalkOutline(std::span<const std::uint8_t> buffer, const SegmentSubdivisions& rule, const ContourSink& sink,
                       OutlineWalkSpace& space);

}  // namespace rimtext
