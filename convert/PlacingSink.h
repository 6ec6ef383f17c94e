#pragma once
// The lettering of a TEXT laid out at the origin, turned and moved to where
// the TEXT lies on its way into the target: whoever adds the entities (a
// drawing's file, a CAD's document) gets them in place, with no insertion
// step of its own.

#include <cmath>
#include <span>
#include <vector>

#include "base/LetteringSink.h"
#include "geometry/Geometry.h"
#include "convert/TextReading.h"

namespace rimtext {

// Points of the lettering turned and moved to where the TEXT lies.
class PlacingSink final : public LetteringSink {
public:
    PlacingSink(LetteringSink& target, const TextPlacement& placement)
        : target_(target), x_(placement.originX), y_(placement.originY) {
        const long double angle = static_cast<long double>(placement.rotationDegrees) * kPiExtended / 180.0L;
        turned_ = placement.rotationDegrees != 0.0;
        cos_ = std::cos(angle);
        sin_ = std::sin(angle);
    }
    void Polyline(std::span<const Point> vertices) override {
        points_.resize(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) points_[i] = Place(vertices[i]);
        target_.Polyline(points_);
    }
    void Line(double x1, double y1, double x2, double y2) override {
        const Point a = Place({x1, y1});
        const Point b = Place({x2, y2});
        target_.Line(a.x, a.y, b.x, b.y);
    }

private:
    Point Place(const Point& p) const {
        if (!turned_) return {static_cast<double>(x_ + p.x), static_cast<double>(y_ + p.y)};
        return {static_cast<double>(x_ + p.x * cos_ - p.y * sin_), static_cast<double>(y_ + p.x * sin_ + p.y * cos_)};
    }

    LetteringSink& target_;
    long double x_;
    long double y_;
    bool turned_ = false;
    long double cos_ = 1.0L;
    long double sin_ = 0.0L;
    std::vector<Point> points_;
};

}  // namespace rimtext
