/*
 * Builds the plugin's dialog from a set of PluginFields and turns the controls back into one. The
 * constructor creates every control for every DialogKind and leaves the text and height out of the
 * form when all TEXTs are converted. On OK, accept() passes what Fields() reads to the caller's
 * check and closes the dialog only when that reports no problem. The number boxes hold plain text
 * that nothing here parses, so a mistyped number comes to light in that check.
 */
#include "librecad/LetteringDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "lettering/Lettering.h"
#include "platform/fonts/GlyphFont.h"

namespace rimtext {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

const char* TitleOf(DialogKind kind) {
    switch (kind) {
    case DialogKind::Create:
        return "袋文字を作成";
    case DialogKind::ConvertText:
        return "TEXT を袋文字に変換";
    case DialogKind::ConvertAll:
        return "図面の TEXT をすべて袋文字に";
    }
    // Reached only by a value outside the three kinds; without a default label the compiler can
    // warn when a new kind has no title.
    return "Rimtext";
}

// A number box as the window's: right-aligned, the window's hint.
QLineEdit* NumberBox(const std::string& text, const char* objectName, const char* hint, QWidget* parent) {
    auto* box = new QLineEdit(Q(text), parent);
    box->setObjectName(Q(objectName));
    box->setAlignment(Qt::AlignRight);
    box->setToolTip(Q(hint));
    return box;
}

}  // namespace

// Entries without a family name are skipped, and a family listed for several faces appears once.
// Duplicates are compared with case but sorted without it, so names that differ only in case both
// stay, next to each other.
QStringList DialogFaceList() {
    QStringList families;
    for (const FontFaceEntry& face : ListFontFaces())
        if (!face.family.empty()) families.append(Q(face.family));
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    return families;
}

// The check is kept and called on each OK, so whatever it captures by reference has to outlive the
// dialog.
LetteringDialog::LetteringDialog(DialogKind kind, const PluginFields& fields, const QString& about, Check check,
                                 QWidget* parent)
    : QDialog(parent), kind_(kind), loaded_(fields), check_(std::move(check)) {
    setWindowTitle(Q(TitleOf(kind)));
    setObjectName(QStringLiteral("RimtextDialog"));
    const RimkitSettings& boxes = fields.boxes;

    text_ = new QLineEdit(Q(boxes.Text), this);
    text_->setObjectName(QStringLiteral("text"));
    // The window's text box holds 255 code units; a TEXT's string has no
    // such box.
    if (kind == DialogKind::Create) text_->setMaxLength(static_cast<int>(kTextBoxCodeUnits));
    text_->setMinimumWidth(280);

    face_ = new QComboBox(this);
    face_->setObjectName(QStringLiteral("face"));
    face_->setEditable(true);
    // Filling an empty combo box selects its first item and puts that in the edit field, so the
    // user's face has to be set after this call.
    face_->addItems(DialogFaceList());
    // The Windows faces of the alias file are not in the list but stay
    // what the user chose.
    face_->setEditText(Q(boxes.Font.empty() ? std::string(kDefaultFace) : boxes.Font));
    face_->setToolTip(Q("TrueTypeﾌｫﾝﾄの名前"));
    bold_ = new QCheckBox(Q("太字"), this);
    bold_->setObjectName(QStringLiteral("bold"));
    bold_->setChecked(fields.bold);
    italic_ = new QCheckBox(Q("斜体"), this);
    italic_->setObjectName(QStringLiteral("italic"));
    italic_->setChecked(fields.italic);
    auto* faceRow = new QHBoxLayout;
    faceRow->addWidget(face_, 1);
    faceRow->addWidget(bold_);
    faceRow->addWidget(italic_);

    height_ = NumberBox(boxes.TextH, "height", "\"A\"を基準、ﾏｲﾅｽで上下逆", this);
    widthFactor_ = NumberBox(boxes.TextW, "widthFactor", "ﾏｲﾅｽで左右逆", this);
    oblique_ = NumberBox(boxes.TextO, "oblique", "角度°", this);
    subdivisions_ = new QSpinBox(this);
    subdivisions_->setObjectName(QStringLiteral("subdivisions"));
    subdivisions_->setRange(1, 10);  // the window's up-down control
    // The box clamps to its range: a stored 0 shows as 1 and a stored 25 as 10, and Fields() then
    // returns the clamped number.
    subdivisions_->setValue(boxes.TextB);
    subdivisions_->setToolTip(Q("曲線->直線変換の分割数"));

    hatch_ = new QCheckBox(Q("ﾊｯﾁﾝｸﾞする"), this);
    hatch_->setObjectName(QStringLiteral("hatch"));
    hatch_->setChecked(boxes.Haatch);
    noOutline_ = new QCheckBox(Q("輪郭線不要"), this);
    noOutline_->setObjectName(QStringLiteral("noOutline"));
    noOutline_->setToolTip(Q("輪郭線を描かない"));
    // The handlers below are not connected yet, so the starting state is made consistent here: a
    // stored NoOutLine without Haatch starts unticked.
    noOutline_->setChecked(boxes.NoOutLine && boxes.Haatch);
    pitch_ = NumberBox(boxes.HatchP, "pitch", "ﾊｯﾁﾝｸﾞ線の間隔", this);
    // As in the window: never no outline without hatching.
    connect(noOutline_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) hatch_->setChecked(true);
    });
    // The two handlers cannot chase each other: unticking this box unticks the other, whose
    // toggled(false) does nothing here, and toggled fires only on a real change.
    connect(hatch_, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) noOutline_->setChecked(false);
    });

    auto* form = new QFormLayout;
    if (kind != DialogKind::ConvertAll) form->addRow(Q("文字列"), text_);
    form->addRow(Q(kFaceCaption), faceRow);
    if (kind != DialogKind::ConvertAll) form->addRow(Q("文字高さ"), height_);
    form->addRow(Q("横幅係数"), widthFactor_);
    form->addRow(Q("傾斜角度"), oblique_);
    form->addRow(Q("曲線分割数"), subdivisions_);
    auto* hatchRow = new QHBoxLayout;
    hatchRow->addWidget(hatch_);
    hatchRow->addWidget(noOutline_);
    hatchRow->addStretch(1);
    form->addRow(QString(), hatchRow);
    form->addRow(Q("ﾋﾟｯﾁ"), pitch_);
    // Both boxes are children of the dialog but in no layout for this kind; left visible, they
    // would be drawn over the other controls in its corner.
    if (kind == DialogKind::ConvertAll) {
        text_->hide();
        height_->hide();
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(Q("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LetteringDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    if (!about.isEmpty()) {
        auto* label = new QLabel(about, this);
        label->setObjectName(QStringLiteral("about"));
        layout->addWidget(label);
    }
    layout->addLayout(form);
    layout->addWidget(buttons);
    // With the text box hidden, typing starts in the first number box still shown instead of the
    // face list.
    if (kind == DialogKind::ConvertAll) widthFactor_->setFocus();
}

PluginFields LetteringDialog::Fields() const {
    // Starts from the loaded copy, so settings that have no control here come back unchanged.
    PluginFields fields = loaded_;
    RimkitSettings& boxes = fields.boxes;
    // Converting every TEXT keeps the last text and height for the window.
    if (kind_ != DialogKind::ConvertAll) {
        boxes.Text = text_->text().toStdString();
        boxes.TextH = height_->text().toStdString();
    }
    // Blanks around a typed name are dropped; a box of blanks only becomes empty, which the
    // commands read as the default face.
    boxes.Font = face_->currentText().trimmed().toStdString();
    fields.bold = bold_->isChecked();
    fields.italic = italic_->isChecked();
    boxes.TextW = widthFactor_->text().toStdString();
    boxes.TextO = oblique_->text().toStdString();
    boxes.TextB = subdivisions_->value();
    boxes.Haatch = hatch_->isChecked();
    boxes.NoOutLine = noOutline_->isChecked();
    boxes.HatchP = pitch_->text().toStdString();
    return fields;
}

void LetteringDialog::accept() {
    // Without a check, any input is accepted.
    if (check_) {
        if (const std::optional<QString> problem = check_(Fields())) {
            QMessageBox::warning(this, QStringLiteral("Rimtext"), *problem);
            return;
        }
    }
    // Calls the base class, which ends exec() with Accepted. It is reached only after a check that
    // passed, so the caller can use the results its check stored on this last run.
    QDialog::accept();
}

}  // namespace rimtext
