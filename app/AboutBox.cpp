#include "app/AboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "app/ProgramPicture.h"

namespace rimtext {

namespace {

QFont GothicFont(int pixels) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(pixels);
    return font;
}

// Labels size themselves to their caption, as auto-sized labels do, so
// that a face slightly wider than the original never clips them.
void FitWidth(QLabel* label) {
    label->resize(std::max(label->width(), label->fontMetrics().horizontalAdvance(label->text()) + 1), label->height());
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(244, 144);
    setFont(GothicFont(12));
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);  // raised inner, lowered outer bevel
    Panel1->setGeometry(8, 8, 233, 97);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 34, 30);
    // Stretched proportionally into its 34 x 30 frame.
    const QImage picture = rimtext::ProgramPicture();
    const QSize frame = ProgramIcon->size();
    const bool widthBinds = picture.width() * frame.height() > frame.width() * picture.height();
    ProgramIcon->setPixmap(QPixmap::fromImage(widthBinds
                                                  ? picture.scaledToWidth(frame.width(), Qt::SmoothTransformation)
                                                  : picture.scaledToHeight(frame.height(), Qt::SmoothTransformation)));
    ProgramIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ProductName = new QLabel(QStringLiteral("Rimtext for BricsCAD V23"), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->setGeometry(45, 8, 180, 12);

    Version = new QLabel(QStringLiteral("Ver.1.30 (Builed 2023.02.12)"), Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setGeometry(48, 26, 140, 12);
    FitWidth(ProductName);
    FitWidth(Version);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(83, 113, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen, not on the main window.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

}  // namespace rimtext
