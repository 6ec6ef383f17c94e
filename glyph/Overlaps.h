#pragma once
// Glyphs drawn from overlapping contours (the crossbar of "A" laid over its
// stems, as variable fonts and many CFF fonts draw them). Read contour by
// contour, such a glyph gives polylines that cross inside the letter and
// even-odd hatching with holes wherever two contours overlap. Their outline
// is the union of the contours under the nonzero rule, which is the area the
// font means; every other glyph keeps its contours exactly as read.

#include <cstddef>
#include <span>
#include <vector>

#include "glyph/OutlineReader.h"

namespace rimtext {

// The contours of one glyph in glyph units, in the order they were read.
class GlyphContours {
public:
    void Clear() {
        points_.clear();
        ends_.clear();
    }
    void Add(std::span<const TGlyphPoint> contour) {
        points_.insert(points_.end(), contour.begin(), contour.end());
        ends_.push_back(points_.size());
    }
    void Add(const ContourPoints& contour) {
        Add(std::span<const TGlyphPoint>(contour.points.data(), static_cast<std::size_t>(contour.count)));
    }
    std::size_t Count() const { return ends_.size(); }
    std::span<const TGlyphPoint> Contour(std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return std::span<const TGlyphPoint>(points_).subspan(begin, ends_[index] - begin);
    }
    const std::vector<TGlyphPoint>& Points() const { return points_; }

private:
    std::vector<TGlyphPoint> points_;
    std::vector<std::size_t> ends_;
};

// Whether the glyph must be written as the union of its contours: the area
// they fill under the nonzero rule differs from the even-odd one (contours
// that overlap, one nested in another of the same direction), or edges
// cross (a bow tie, contours drawn opposite ways across each other), or two
// contours share a stretch of edge (an ogonek drawn against its letter),
// all of which a cutter would cut. Contours that only touch at points, and
// holes that keep inside their outer contour, do not count.
bool HasOverlaps(const GlyphContours& contours);

// The outline of the union of the contours under the nonzero rule: outer
// contours and holes in the direction the font gives its outer contours
// and holes, each starting at its lowest (then leftmost) point, in a fixed
// order, so that the same glyph gives the same records from run to run.
// Points of the glyph's own outline come back exactly as they were read.
GlyphContours UnionOfContours(const GlyphContours& contours);

}  // namespace rimtext
