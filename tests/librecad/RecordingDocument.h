#pragma once
// A LibreCAD document of the tests' own: it answers the plugin's point and
// pick requests from a script and records every entity the plugin adds or
// removes, with the layer that was current when it was added.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

#include "document_interface.h"

namespace rimtext::test {

// An entity of the drawing as the plugin interface reports it.
class FakeEntity final : public Plug_Entity {
public:
    explicit FakeEntity(QHash<int, QVariant> data) : data_(std::move(data)) {}
    void getData(QHash<int, QVariant>* data) override { *data = data_; }
    void updateData(QHash<int, QVariant>*) override {}
    void getPolylineData(QList<Plug_VertexData>*) override {}
    void updatePolylineData(QList<Plug_VertexData>*) override {}
    void move(QPointF) override {}
    void moveRotate(QPointF const&, QPointF const&, double) override {}
    void rotate(QPointF, double) override {}
    void scale(QPointF, QPointF) override {}
    QString intColor2str(int) override { return {}; }

private:
    QHash<int, QVariant> data_;
};

// A TEXT as LibreCAD reports it: angle in radians.
QHash<int, QVariant> TextData(qulonglong id, const QString& string, double x, double y, double height,
                              double angleRadians, const QString& layer);
// Any other entity.
QHash<int, QVariant> EntityData(qulonglong id, enum DPI::ETYPE type, const QString& layer);

struct RecordedPolyline {
    std::vector<QPointF> points;
    bool closed = false;
    bool straight = true;  // every bulge 0
    QString layer;
};
struct RecordedLine {
    QPointF from;
    QPointF to;
    QString layer;
};

class RecordingDocument final : public Document_Interface {
public:
    // Script.
    std::optional<QPointF> point;               // getPoint's answer; none: cancelled
    std::optional<QHash<int, QVariant>> pick;   // getEnt's answer; none: nothing picked
    std::vector<QHash<int, QVariant>> drawing;  // getAllEntities
    QString currentLayer = QStringLiteral("0");

    // Record.
    std::vector<RecordedPolyline> polylines;
    std::vector<RecordedLine> lines;
    std::vector<qulonglong> removed;
    QStringList prompts;
    int otherAdditions = 0;

    void updateView() override {}
    void addPoint(QPointF*) override { ++otherAdditions; }
    void addLine(QPointF* start, QPointF* end) override { lines.push_back({*start, *end, currentLayer}); }
    void addText(QString, QString, QPointF*, double, double, DPI::HAlign, DPI::VAlign) override { ++otherAdditions; }
    void addCircle(QPointF*, qreal) override { ++otherAdditions; }
    void addArc(QPointF*, qreal, qreal, qreal) override { ++otherAdditions; }
    void addEllipse(QPointF*, QPointF*, qreal, qreal, qreal) override { ++otherAdditions; }
    void addLines(std::vector<QPointF> const&, bool) override { ++otherAdditions; }
    void addPolyline(std::vector<Plug_VertexData> const& points, bool closed) override;
    void addSplinePoints(std::vector<QPointF> const&, bool) override { ++otherAdditions; }
    void addImage(int, QPointF*, QPointF*, QPointF*, int, int, QString, int, int, int) override { ++otherAdditions; }
    void addInsert(QString, QPointF, QPointF, qreal) override { ++otherAdditions; }
    QString addBlockfromFromdisk(QString) override { return {}; }
    void addEntity(Plug_Entity*) override { ++otherAdditions; }
    Plug_Entity* newEntity(enum DPI::ETYPE) override { return nullptr; }
    void removeEntity(Plug_Entity* entity) override;
    void setLayer(QString name) override { currentLayer = name; }
    QString getCurrentLayer() override { return currentLayer; }
    QStringList getAllLayer() override { return {currentLayer}; }
    QStringList getAllBlocks() override { return {}; }
    bool deleteLayer(QString) override { return false; }
    void getCurrentLayerProperties(int*, DPI::LineWidth*, DPI::LineType*) override {}
    void getCurrentLayerProperties(int*, QString*, QString*) override {}
    void setCurrentLayerProperties(int, DPI::LineWidth, DPI::LineType) override {}
    void setCurrentLayerProperties(int, QString const&, QString const&) override {}
    bool getPoint(QPointF* answer, const QString& message, QPointF*) override;
    Plug_Entity* getEnt(const QString& message) override;
    bool getSelect(QList<Plug_Entity*>*, const QString&) override { return false; }
    bool getAllEntities(QList<Plug_Entity*>* selection, bool visible) override;
    bool getVariableInt(const QString&, int*) override { return false; }
    bool getVariableDouble(const QString&, double*) override { return false; }
    bool addVariable(const QString&, int, int) override { return false; }
    bool addVariable(const QString&, double, int) override { return false; }
    bool getInt(int*, const QString&, const QString&) override { return false; }
    bool getReal(qreal*, const QString&, const QString&) override { return false; }
    bool getString(QString*, const QString&, const QString&) override { return false; }
    QString realToStr(const qreal, const int, const int) override { return {}; }

    std::size_t Added() const { return polylines.size() + lines.size() + static_cast<std::size_t>(otherAdditions); }
};

}  // namespace rimtext::test
