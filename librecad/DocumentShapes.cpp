/*
 * Stores the lettering as plain coordinates while it is laid out, then replays them into
 * LibreCAD's plugin interface in one pass.
 */
#include "librecad/DocumentShapes.h"

#include <QPointF>

#include "document_interface.h"

namespace rimtext {

void DocumentShapes::Polyline(std::span<const Point> vertices) {
    // Copies the points, since the span only borrows the caller's array.
    polylines_.emplace_back(vertices.begin(), vertices.end());
}

void DocumentShapes::Line(double x1, double y1, double x2, double y2) { lines_.push_back({x1, y1, x2, y2}); }

void DocumentShapes::AddTo(Document_Interface& document) const {
    std::vector<Plug_VertexData> vertices;
    for (const std::vector<Point>& polyline : polylines_) {
        vertices.clear();
        vertices.reserve(polyline.size());
        // Straight segments only: the contours are flattened already.
        for (const Point& p : polyline) vertices.emplace_back(QPointF(p.x, p.y), 0.0);
        document.addPolyline(vertices, /*closed=*/true);
    }
    for (const std::array<double, 4>& line : lines_) {
        // addLine takes its ends by pointer, so both need to be named variables, not temporaries.
        QPointF from(line[0], line[1]);
        QPointF to(line[2], line[3]);
        document.addLine(&from, &to);
    }
}

}  // namespace rimtext
