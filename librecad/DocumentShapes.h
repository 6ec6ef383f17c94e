#pragma once
// The lettering on its way into LibreCAD's drawing: gathered whole first,
// so that a run that fails part way (a contour past the reading limit, a
// face without "A") adds nothing, then added as closed polylines and lines
// on the document's current layer.

#include <array>
#include <span>
#include <vector>

#include "base/LetteringSink.h"

class Document_Interface;

namespace rimtext {

class DocumentShapes final : public LetteringSink {
public:
    void Polyline(std::span<const Point> vertices) override;
    void Line(double x1, double y1, double x2, double y2) override;

    bool Empty() const { return polylines_.empty() && lines_.empty(); }
    std::size_t Count() const { return polylines_.size() + lines_.size(); }

    // Adds every shape to the document, polylines first (in the order laid
    // out), then the hatch lines, as the DXF file lists them.
    void AddTo(Document_Interface& document) const;

private:
    std::vector<std::vector<Point>> polylines_;
    std::vector<std::array<double, 4>> lines_;
};

}  // namespace rimtext
