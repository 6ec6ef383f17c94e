#include "tests/librecad/RecordingDocument.h"

namespace rimtext::test {

QHash<int, QVariant> TextData(qulonglong id, const QString& string, double x, double y, double height,
                              double angleRadians, const QString& layer) {
    QHash<int, QVariant> data = EntityData(id, DPI::TEXT, layer);
    data.insert(DPI::TEXTCONTENT, string);
    data.insert(DPI::STARTX, x);
    data.insert(DPI::STARTY, y);
    data.insert(DPI::HEIGHT, height);
    data.insert(DPI::STARTANGLE, angleRadians);
    return data;
}

QHash<int, QVariant> EntityData(qulonglong id, enum DPI::ETYPE type, const QString& layer) {
    QHash<int, QVariant> data;
    data.insert(DPI::ETYPE, type);
    data.insert(DPI::EID, id);
    data.insert(DPI::LAYER, layer);
    return data;
}

void RecordingDocument::addPolyline(std::vector<Plug_VertexData> const& points, bool closed) {
    RecordedPolyline polyline;
    polyline.closed = closed;
    polyline.layer = currentLayer;
    for (const Plug_VertexData& vertex : points) {
        polyline.points.push_back(vertex.point);
        if (vertex.bulge != 0.0) polyline.straight = false;
    }
    polylines.push_back(std::move(polyline));
}

void RecordingDocument::removeEntity(Plug_Entity* entity) {
    QHash<int, QVariant> data;
    entity->getData(&data);
    removed.push_back(data.value(DPI::EID).toULongLong());
}

bool RecordingDocument::getPoint(QPointF* answer, const QString& message, QPointF*) {
    prompts << message;
    if (!point) return false;
    *answer = *point;
    return true;
}

Plug_Entity* RecordingDocument::getEnt(const QString& message) {
    prompts << message;
    return pick ? new FakeEntity(*pick) : nullptr;
}

bool RecordingDocument::getAllEntities(QList<Plug_Entity*>* selection, bool) {
    for (const QHash<int, QVariant>& data : drawing) selection->append(new FakeEntity(data));
    return true;
}

}  // namespace rimtext::test
