#pragma once
// Which of many boxes may hold a point, for the nesting tests: a grid of
// cells over the boxes, each box listed in the few cells it covers (a box
// that covers many is listed once, among the wide ones every point looks
// at), so that a point looks at the boxes of its own cell, not at all of
// them. The glyph folder's own, not for the folders above.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rimtext {

// Fewer contours than this are looked at pair by pair, as a grid would
// cost more than it saves.
inline constexpr std::size_t kGridContours = 32;

struct PlaneBox {
    double minX, minY, maxX, maxY;
};

class BoxGrid {
public:
    // Boxes whose `use` is false are left out.
    BoxGrid(const std::vector<PlaneBox>& boxes, const std::vector<bool>& use) {
        std::size_t count = 0;
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!use[i]) continue;
            ++count;
            minX = std::min(minX, boxes[i].minX);
            minY = std::min(minY, boxes[i].minY);
            maxX = std::max(maxX, boxes[i].maxX);
            maxY = std::max(maxY, boxes[i].maxY);
        }
        const bool finite = std::isfinite(maxX - minX) && std::isfinite(maxY - minY);
        if (count >= kGridContours && finite) {
            // About as many cells as boxes, as near square as the extent
            // lets them be: on a long line of lettering, square cells over
            // a square grid would be thin slivers that every box covers by
            // the dozen.
            const double width = maxX - minX, height = maxY - minY;
            const double aspect = height > 0 && width > 0 ? width / height : (width > 0 ? INFINITY : 0.0);
            auto sideFor = [count](double stretch) {
                const double side = std::round(std::sqrt(static_cast<double>(count) * stretch));
                if (!(side >= 1.0)) return std::size_t{1};
                return side >= static_cast<double>(kMaxSide) ? kMaxSide : static_cast<std::size_t>(side);
            };
            sideX_ = sideFor(aspect);
            sideY_ = sideFor(aspect > 0 ? 1.0 / aspect : INFINITY);
            originX_ = minX;
            originY_ = minY;
            cellX_ = width / static_cast<double>(sideX_);
            cellY_ = height / static_cast<double>(sideY_);
        }
        const bool grid = sideX_ * sideY_ > 1;
        // Each box in the cells it covers: counted, then filled.
        starts_.assign(sideX_ * sideY_ + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::uint32_t> at;
            if (pass == 1) {
                for (std::size_t c = 1; c < starts_.size(); ++c) starts_[c] += starts_[c - 1];
                at.assign(starts_.begin(), starts_.end() - 1);
                members_.resize(starts_.back());
            }
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                if (!use[i]) continue;
                const std::size_t x0 = CellX(boxes[i].minX), x1 = CellX(boxes[i].maxX);
                const std::size_t y0 = CellY(boxes[i].minY), y1 = CellY(boxes[i].maxY);
                if (!grid || (x1 - x0 + 1) * (y1 - y0 + 1) > kWideCells) {
                    if (pass == 0) wide_.push_back(static_cast<std::uint32_t>(i));
                    continue;
                }
                for (std::size_t y = y0; y <= y1; ++y)
                    for (std::size_t x = x0; x <= x1; ++x) {
                        const std::size_t cell = y * sideX_ + x;
                        if (pass == 0)
                            ++starts_[cell + 1];
                        else
                            members_[at[cell]++] = static_cast<std::uint32_t>(i);
                    }
            }
        }
    }

    // Calls `visit(i)` for every box that may hold the point: at least
    // every box whose closed extent holds it, each once.
    template <class Visit>
    void Candidates(double x, double y, Visit&& visit) const {
        for (const std::uint32_t i : wide_) visit(static_cast<std::size_t>(i));
        if (sideX_ * sideY_ == 1) return;
        const std::size_t cell = CellY(y) * sideX_ + CellX(x);
        for (std::uint32_t k = starts_[cell]; k < starts_[cell + 1]; ++k) visit(static_cast<std::size_t>(members_[k]));
    }

private:
    static constexpr std::size_t kMaxSide = 1024;
    // A box over more cells than this is a wide one.
    static constexpr std::size_t kWideCells = 16;

    // Monotone in the coordinate: a box that holds a point covers its cell.
    static std::size_t Cell(double v, double origin, double cell, std::size_t side) {
        if (side == 1 || !(cell > 0)) return 0;
        const double k = std::floor((v - origin) / cell);
        if (!(k > 0)) return 0;
        return k >= static_cast<double>(side - 1) ? side - 1 : static_cast<std::size_t>(k);
    }
    std::size_t CellX(double v) const { return Cell(v, originX_, cellX_, sideX_); }
    std::size_t CellY(double v) const { return Cell(v, originY_, cellY_, sideY_); }

    std::size_t sideX_ = 1, sideY_ = 1;
    double originX_ = 0.0, originY_ = 0.0, cellX_ = 0.0, cellY_ = 0.0;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> members_;
    std::vector<std::uint32_t> wide_;
};

}  // namespace rimtext
