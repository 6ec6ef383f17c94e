#include "librecad/PluginCommands.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QMessageBox>
#include <QPointF>
#include <QVariant>
#include <QWidget>

#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "base/Utf.h"
#include "convert/PlacingSink.h"
#include "convert/TextReading.h"
#include "document_interface.h"
#include "create/CreateCommand.h"
#include "lettering/Lettering.h"
#include "librecad/DocumentShapes.h"
#include "librecad/LetteringDialog.h"
#include "platform/fonts/GlyphFont.h"
#include "platform/files/TextEncoding.h"
#include "settings/SettingsFile.h"

namespace rimtext {

namespace {

// The plugin's own keys beside the window's: the face's style, which the
// window does not keep.
constexpr char kPluginSection[] = "LibreCAD";

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
std::u16string U16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

void ShowError(QWidget* parent, const QString& message) {
    QMessageBox::warning(parent, QStringLiteral("Rimtext"), message);
}

NumberFormat UserNumberFormat() { return NumberFormat{QLocale().decimalPoint().unicode()}; }

// The shortest text that reads back as the value, in the user's format:
// a TEXT's height goes into the box exactly.
std::string ExactBoxNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    const char32_t separator = UserNumberFormat().decimalSeparator;
    if (separator == U'.') return text;
    std::string out;
    for (char c : text) {
        if (c == '.')
            AppendUtf8(out, separator);
        else
            out += c;
    }
    return out;
}

std::string FaceOf(const PluginFields& fields) {
    return fields.boxes.Font.empty() ? std::string(kDefaultFace) : fields.boxes.Font;
}

PluginFields LoadFields() {
    PluginFields fields;
    try {
        SettingsFile file(UserSettingsPath());
        file.Load();
        fields.boxes = ReadRimkitSettings(file);
        fields.bold = file.ReadBool(kPluginSection, "Bold", false);
        fields.italic = file.ReadBool(kPluginSection, "Italic", false);
    } catch (const UserError&) {
        // A settings folder that cannot be used leaves the fields at their
        // start values; saving says why.
    }
    return fields;
}

// Kept as soon as the dialog is accepted, as the window keeps them when it
// closes; the other keys and sections of the file stay as they were.
void SaveFields(const PluginFields& fields, QWidget* parent) {
    try {
        SettingsFile file(UserSettingsPath());
        file.Load();
        WriteRimkitSettings(file, fields.boxes);
        file.WriteBool(kPluginSection, "Bold", fields.bold);
        file.WriteBool(kPluginSection, "Italic", fields.italic);
        file.Save();
    } catch (const UserError& error) {
        ShowError(parent, Q(error.what()));
    }
}

CreateFields BoxesOf(const PluginFields& fields) {
    CreateFields create;
    create.height = fields.boxes.TextH;
    create.widthFactor = fields.boxes.TextW;
    create.oblique = fields.boxes.TextO;
    create.subdivisions = std::to_string(fields.boxes.TextB);
    create.text = Utf8ToUtf16(fields.boxes.Text);
    create.pitch = fields.boxes.HatchP;
    create.hatch = fields.boxes.Haatch;
    create.noOutline = fields.boxes.NoOutLine;
    return create;
}

// What an accepted dialog gives a command: the values (none where nothing
// is to be lettered) and the face's glyphs.
struct AcceptedRun {
    PluginFields fields;
    std::optional<LetteringValues> values;
    std::unique_ptr<GlyphFont> glyphs;
};

// Shows the dialog until its fields are good or it is cancelled; each OK
// reads the boxes as the Create command reads them and opens the face, so
// that every mistake gets the window's message.
std::optional<AcceptedRun> AskFields(DialogKind kind, const PluginFields& start, const QString& about,
                                     QWidget* parent) {
    AcceptedRun run;
    const auto check = [&run, kind](const PluginFields& fields) -> std::optional<QString> {
        try {
            CreateFields boxes = BoxesOf(fields);
            // Each TEXT brings its own string and height: only the other
            // boxes are read here.
            if (kind == DialogKind::ConvertAll) {
                boxes.text.assign(1, u'A');
                boxes.height = ExactBoxNumber(200.0);
            }
            run.values = ReadCreateFields(boxes, UserNumberFormat());
            run.glyphs = OpenGlyphFont(GlyphFontChoice{FaceOf(fields), fields.bold, fields.italic});
            run.fields = fields;
            return std::nullopt;
        } catch (const UserError& error) {
            return Q(error.what());
        }
    };
    LetteringDialog dialog(kind, start, about, check, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    SaveFields(run.fields, parent);
    return run;
}

// A TEXT as LibreCAD's plugin interface reports it: no width factor, no
// oblique angle, no style, no alignment; the point is the one LibreCAD
// keeps as the TEXT's insertion point.
struct PickedText {
    std::u16string string;
    double x = 0.0;
    double y = 0.0;
    double height = 0.0;
    double rotationDegrees = 0.0;
    QString layer;
};

std::optional<PickedText> ReadPickedText(Plug_Entity& entity) {
    QHash<int, QVariant> data;
    entity.getData(&data);
    if (data.value(DPI::ETYPE).toInt() != DPI::TEXT) return std::nullopt;
    PickedText text;
    text.string = U16(data.value(DPI::TEXTCONTENT).toString());
    text.x = data.value(DPI::STARTX).toDouble();
    text.y = data.value(DPI::STARTY).toDouble();
    text.height = data.value(DPI::HEIGHT).toDouble();
    // Radians to degrees in extended precision, as the conversion reads a
    // picked TEXT's rotation.
    constexpr long double kDegreesPerRadian = 57.29577951308232087679815481410517033L;
    text.rotationDegrees =
        static_cast<double>(static_cast<long double>(data.value(DPI::STARTANGLE).toDouble()) * kDegreesPerRadian);
    text.layer = data.value(DPI::LAYER).toString();
    return text;
}

// The string as a CAD draws it (%%c and the like; LibreCAD reads most of
// them itself when it loads a drawing).
std::u16string DrawnString(const std::u16string& string) {
    if (std::optional<TextStringReading> reading = ReadTextString(string, ShiftJis())) return reading->text;
    return string;
}

// The lettering of a TEXT as the TEXT conversion places it. The dialog's
// signed height and width factor stand for the mirror flags that LibreCAD
// does not report.
DocumentShapes LetterText(const PickedText& picked, const std::u16string& drawn, const LetteringValues& values,
                          GlyphFont& glyphs, const std::string& face) {
    TextEntityValues text;
    text.string = drawn;
    text.insertion = {picked.x, picked.y, 0.0};
    text.height = std::fabs(values.height);
    text.rotationDegrees = picked.rotationDegrees;
    text.widthFactor = std::fabs(values.widthFactor);
    text.obliqueDegrees = values.obliqueDegrees;
    text.generationFlags =
        (values.height < 0.0 ? kTextUpsideDown : 0) | (values.widthFactor < 0.0 ? kTextBackwards : 0);
    PlacedTextLettering placed;
    if (CheckTextValues(text) == TextValueProblem::None) {
        placed = PlaceTextLettering(text, drawn, values, glyphs, face, CapitalATop(glyphs, values.subdivisions, face));
    } else {
        // Values no placement can use are lettered at the insertion point,
        // as the window letters them.
        placed.text = WithDiameterSignOfFace(drawn, glyphs.HasCharacter(kDiameterSign));
        placed.values = values;
        placed.placement.originX = picked.x;
        placed.placement.originY = picked.y;
        placed.placement.rotationDegrees = picked.rotationDegrees;
    }
    DocumentShapes shapes;
    PlacingSink sink(shapes, placed.placement);
    LayOutLettering(glyphs, sink, placed.text, placed.values, face);
    return shapes;
}

// Adds the shapes on `layer`, leaving the current layer as it was.
void AddOnLayer(Document_Interface& document, const DocumentShapes& shapes, const QString& layer) {
    const QString current = document.getCurrentLayer();
    if (layer.isEmpty() || layer == current) {
        shapes.AddTo(document);
        return;
    }
    document.setLayer(layer);
    shapes.AddTo(document);
    document.setLayer(current);
}

QString AboutText(const PickedText& text) {
    return Q("挿入点 ") + QString::number(text.x, 'g', 12) + QStringLiteral(", ") + QString::number(text.y, 'g', 12) +
           Q("　回転 ") + QString::number(text.rotationDegrees, 'g', 12) + Q("°　画層 ") + text.layer;
}

struct EntityDeleter {
    void operator()(Plug_Entity* entity) const { delete entity; }
};
using EntityPtr = std::unique_ptr<Plug_Entity, EntityDeleter>;

}  // namespace

void RunCreateLettering(Document_Interface& document, QWidget* parent) {
    std::optional<AcceptedRun> run = AskFields(DialogKind::Create, LoadFields(), QString(), parent);
    if (!run || !run->values) return;
    QPointF point;
    if (!document.getPoint(&point, Q(kInsertionPrompt))) return;
    TextPlacement placement;
    placement.originX = point.x();
    placement.originY = point.y();
    DocumentShapes shapes;
    PlacingSink sink(shapes, placement);
    LayOutLettering(*run->glyphs, sink, Utf8ToUtf16(run->fields.boxes.Text), *run->values, FaceOf(run->fields));
    shapes.AddTo(document);
}

void RunConvertText(Document_Interface& document, QWidget* parent) {
    EntityPtr entity(document.getEnt(Q(kPickTextPrompt)));
    if (!entity) return;  // nothing picked: no message, as in the window
    const std::optional<PickedText> picked = ReadPickedText(*entity);
    if (!picked) {
        ShowError(parent, Q(kNotTextMessage));
        return;
    }
    PluginFields start = LoadFields();
    start.boxes.Text = Utf16ToUtf8(DrawnString(picked->string));
    start.boxes.TextH = ExactBoxNumber(picked->height);
    std::optional<AcceptedRun> run = AskFields(DialogKind::ConvertText, start, AboutText(*picked), parent);
    if (!run || !run->values) return;
    const std::string face = FaceOf(run->fields);
    const DocumentShapes shapes =
        LetterText(*picked, Utf8ToUtf16(run->fields.boxes.Text), *run->values, *run->glyphs, face);
    if (shapes.Empty()) return;  // a TEXT of nothing to draw stays
    AddOnLayer(document, shapes, picked->layer);
    document.removeEntity(entity.get());
}

void RunConvertAllTexts(Document_Interface& document, QWidget* parent) {
    std::optional<AcceptedRun> run = AskFields(DialogKind::ConvertAll, LoadFields(), QString(), parent);
    if (!run) return;
    const std::string face = FaceOf(run->fields);

    QList<Plug_Entity*> listed;
    // Visible entities only: an erased (undone) TEXT is still in the
    // document's list, and so is one on a frozen layer, which stays.
    document.getAllEntities(&listed, /*visible=*/true);
    std::vector<EntityPtr> entities;
    for (Plug_Entity* entity : listed) entities.emplace_back(entity);

    struct Lettered {
        Plug_Entity* entity;
        QString layer;
        DocumentShapes shapes;
    };
    std::vector<Lettered> lettered;
    int kept = 0;
    for (const EntityPtr& entity : entities) {
        const std::optional<PickedText> picked = ReadPickedText(*entity);
        if (!picked) continue;
        // A height no TEXT may have (LibreCAD keeps what the file said).
        if (!std::isfinite(picked->height) || picked->height <= 0.0) {
            ++kept;
            continue;
        }
        const std::u16string drawn = DrawnString(picked->string);
        CreateFields boxes = BoxesOf(run->fields);
        boxes.text = drawn;
        boxes.height = ExactBoxNumber(picked->height);
        std::optional<LetteringValues> values;
        try {
            values = ReadCreateFields(boxes, UserNumberFormat());
        } catch (const UserError& error) {
            // The TEXT's own height against the pitch: name the TEXT.
            throw UserError("TEXT '" + TextForMessage(drawn) + "': " + error.what());
        }
        if (!values) {
            ++kept;
            continue;
        }
        DocumentShapes shapes = LetterText(*picked, drawn, *values, *run->glyphs, face);
        if (shapes.Empty()) {
            ++kept;
            continue;
        }
        lettered.push_back({entity.get(), picked->layer, std::move(shapes)});
    }
    // Only once every TEXT is lettered does the drawing change.
    for (const Lettered& one : lettered) {
        AddOnLayer(document, one.shapes, one.layer);
        document.removeEntity(one.entity);
    }
    QString message = Q("TEXT ") + QString::number(lettered.size()) + Q(" 個を袋文字に変換しました");
    if (kept > 0) message += Q(" (袋文字にならない TEXT ") + QString::number(kept) + Q(" 個はそのままです)");
    QMessageBox::information(parent, QStringLiteral("Rimtext"), message);
}

void RunPluginCommand(const QString& entry, Document_Interface& document, QWidget* parent) {
    try {
        if (entry == Q(kCreateEntry)) RunCreateLettering(document, parent);
        if (entry == Q(kConvertTextEntry)) RunConvertText(document, parent);
        if (entry == Q(kConvertAllEntry)) RunConvertAllTexts(document, parent);
    } catch (const std::exception& error) {
        ShowError(parent, Q(UserMessageOf(error)));
    }
}

}  // namespace rimtext
