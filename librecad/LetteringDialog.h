#pragma once
// The plugin's dialog: the main window's fields (text, face with bold and
// italic, height, width factor, oblique angle, subdivisions, hatching,
// pitch, no outline) in one box. Its OK runs the command's check first, so
// that bad input gets its message while the fields are still there to
// mend, and nothing reaches the drawing.

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

#include "settings/RimkitSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace rimtext {

// The fields as the settings file keeps them (the window's keys), and the
// face's style, which the window does not keep.
struct PluginFields {
    RimkitSettings boxes;
    bool bold = false;
    bool italic = false;
};

// The caption of the dialog's font control, and how the message of a face
// that is not installed tells the plugin's user to choose one: there.
inline constexpr char kFaceCaption[] = "ﾌｫﾝﾄ";
inline constexpr char kPluginFaceChoiceHint[] = "使えるフォントはダイアログの「ﾌｫﾝﾄ」の一覧から選べます";

enum class DialogKind {
    Create,       // every field
    ConvertText,  // every field, the text and height filled from the TEXT
    ConvertAll,   // no text and no height: each TEXT has its own
};

class LetteringDialog final : public QDialog {
    Q_OBJECT
public:
    // The message of what is wrong with the fields, or nullopt.
    using Check = std::function<std::optional<QString>(const PluginFields&)>;

    // `about` says where the picked TEXT lies (shown above the fields).
    LetteringDialog(DialogKind kind, const PluginFields& fields, const QString& about, Check check,
                    QWidget* parent = nullptr);

    PluginFields Fields() const;

public slots:
    void accept() override;

private:
    DialogKind kind_;
    PluginFields loaded_;
    Check check_;
    QLineEdit* text_;
    QComboBox* face_;
    QCheckBox* bold_;
    QCheckBox* italic_;
    QLineEdit* height_;
    QLineEdit* widthFactor_;
    QLineEdit* oblique_;
    QSpinBox* subdivisions_;
    QCheckBox* hatch_;
    QCheckBox* noOutline_;
    QLineEdit* pitch_;
};

// The faces as the main window's font dialog lists them.
QStringList DialogFaceList();

}  // namespace rimtext
