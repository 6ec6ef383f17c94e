#include "app/FontDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/fonts/GlyphFont.h"

namespace rimtext {

namespace {

// Style rows: caption, bold, italic.
struct StyleRow {
    const char* caption;
    bool bold;
    bool italic;
};
constexpr StyleRow kStyles[] = {
    {"標準", false, false}, {"斜体", false, true}, {"太字", true, false}, {"太字 斜体", true, true}};

constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Pixel-sized fonts (Edit4's 37 pixels) are shown in points at 96 dpi.
double PointsOf(const QFont& font) {
    if (font.pointSizeF() > 0) return font.pointSizeF();
    if (font.pixelSize() > 0) return std::round(font.pixelSize() * 72.0 / 96.0);
    return 12;
}

}  // namespace

void InstallFontAliasSubstitutes() {
    for (const FontAlias& alias : ListFontAliases())
        if (!alias.family.empty())
            QFont::insertSubstitution(QString::fromStdString(alias.face), QString::fromStdString(alias.family));
}

TFontDialog::TFontDialog(const QFont& initial, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("フォント"));

    faceEdit_ = new QLineEdit(this);
    faceList_ = new QListWidget(this);
    styleList_ = new QListWidget(this);
    sizeEdit_ = new QLineEdit(this);
    sizeList_ = new QListWidget(this);
    for (const StyleRow& row : kStyles) styleList_->addItem(QString::fromUtf8(row.caption));
    for (int size : kSizes) sizeList_->addItem(QString::number(size));

    auto* grid = new QGridLayout;
    const auto caption = [this](const char* text, QWidget* buddy) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->setBuddy(buddy);
        return label;
    };
    grid->addWidget(caption("フォント名(&F):", faceEdit_), 0, 0);
    grid->addWidget(caption("スタイル(&Y):", styleList_), 0, 1);
    grid->addWidget(caption("サイズ(&S):", sizeEdit_), 0, 2);
    grid->addWidget(faceEdit_, 1, 0);
    grid->addWidget(sizeEdit_, 1, 2);
    grid->addWidget(faceList_, 2, 0);
    grid->addWidget(styleList_, 1, 1, 2, 1);
    grid->addWidget(sizeList_, 2, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);

    auto* effects = new QGroupBox(QStringLiteral("文字飾り"), this);
    strikeOut_ = new QCheckBox(QStringLiteral("取り消し線(&K)"), effects);
    underline_ = new QCheckBox(QStringLiteral("下線(&U)"), effects);
    auto* effectsLayout = new QVBoxLayout(effects);
    effectsLayout->addWidget(strikeOut_);
    effectsLayout->addWidget(underline_);

    auto* sampleBox = new QGroupBox(QStringLiteral("サンプル"), this);
    sample_ = new QLabel(QStringLiteral("AaBbYyZz あア亜"), sampleBox);
    sample_->setAlignment(Qt::AlignCenter);
    sample_->setMinimumHeight(56);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(sample_);

    auto* lower = new QHBoxLayout;
    lower->addWidget(effects);
    lower->addWidget(sampleBox, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFontDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(lower);
    layout->addWidget(buttons);
    resize(460, 380);

    connect(faceList_, &QListWidget::currentTextChanged, this, [this](const QString& face) {
        if (!face.isEmpty() && faceEdit_->text() != face) faceEdit_->setText(face);
    });
    connect(faceEdit_, &QLineEdit::textEdited, this, [this](const QString& face) { SelectFaceInList(face); });
    connect(faceEdit_, &QLineEdit::textChanged, this, [this] {
        ok_->setEnabled(!faceEdit_->text().trimmed().isEmpty());
        UpdateSample();
    });
    connect(sizeList_, &QListWidget::currentTextChanged, this, [this](const QString& size) {
        if (!size.isEmpty()) sizeEdit_->setText(size);
    });
    connect(styleList_, &QListWidget::currentRowChanged, this, [this] { UpdateSample(); });
    connect(sizeEdit_, &QLineEdit::textChanged, this, [this] { UpdateSample(); });
    connect(strikeOut_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(underline_, &QCheckBox::toggled, this, [this] { UpdateSample(); });

    setCurrentFont(initial);
    selected_ = currentFont();
}

void TFontDialog::FillFaces() {
    if (facesFilled_) return;
    facesFilled_ = true;
    QStringList families;
    for (const FontFaceEntry& face : ListFontFaces())
        if (!face.family.empty()) families.append(QString::fromStdString(face.family));
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    const QString current = faceEdit_->text();
    faceList_->addItems(families);
    faceEdit_->setText(current);
    SelectFaceInList(current);
}

void TFontDialog::SelectFaceInList(const QString& face) {
    const QList<QListWidgetItem*> exact = faceList_->findItems(face, Qt::MatchFixedString);
    const QList<QListWidgetItem*> start = faceList_->findItems(face, Qt::MatchStartsWith);
    QListWidgetItem* item = !exact.isEmpty() ? exact.front() : (!start.isEmpty() ? start.front() : nullptr);
    const QSignalBlocker block(faceList_);  // the typed name stays as typed
    faceList_->setCurrentItem(item);
    if (item) faceList_->scrollToItem(item);
}

void TFontDialog::setCurrentFont(const QFont& font) {
    faceEdit_->setText(font.family());
    SelectFaceInList(font.family());
    for (int row = 0; row < static_cast<int>(std::size(kStyles)); ++row)
        if (kStyles[row].bold == font.bold() && kStyles[row].italic == font.italic()) styleList_->setCurrentRow(row);
    sizeEdit_->setText(QString::number(PointsOf(font)));
    const QList<QListWidgetItem*> size = sizeList_->findItems(sizeEdit_->text(), Qt::MatchExactly);
    {
        const QSignalBlocker block(sizeList_);
        sizeList_->setCurrentItem(size.isEmpty() ? nullptr : size.front());
    }
    strikeOut_->setChecked(font.strikeOut());
    underline_->setChecked(font.underline());
    UpdateSample();
}

QFont TFontDialog::currentFont() const {
    QFont font(faceEdit_->text().trimmed());
    const int row = std::max(0, styleList_->currentRow());
    font.setBold(kStyles[row].bold);
    font.setItalic(kStyles[row].italic);
    font.setStrikeOut(strikeOut_->isChecked());
    font.setUnderline(underline_->isChecked());
    bool ok = false;
    const double points = sizeEdit_->text().toDouble(&ok);
    font.setPointSizeF(ok && points > 0 ? points : 12);
    return font;
}

void TFontDialog::accept() {
    if (faceEdit_->text().trimmed().isEmpty()) return;
    selected_ = currentFont();
    QDialog::accept();
}

void TFontDialog::showEvent(QShowEvent* event) {
    FillFaces();
    QDialog::showEvent(event);
}

void TFontDialog::UpdateSample() {
    QFont font = currentFont();
    // The sample box keeps its size whatever size is chosen.
    font.setPixelSize(std::min(36, std::max(8, static_cast<int>(font.pointSizeF() * 96 / 72))));
    sample_->setFont(font);
}

}  // namespace rimtext
