#include "app/ProgramPicture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace rimtext {

namespace {

// The letter in picture coordinates (32 x 33, y down): the outer contour
// and the counter of the bowl, even-odd like a glyph's contours.
QPainterPath LetterR() {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.moveTo(5, 4);
    path.lineTo(18, 4);
    path.cubicTo(24, 4, 27.5, 7, 27.5, 11);
    path.cubicTo(27.5, 14.8, 25, 17.2, 21.5, 18);
    path.lineTo(28.5, 29);
    path.lineTo(21.5, 29);
    path.lineTo(15, 18.7);
    path.lineTo(11, 18.7);
    path.lineTo(11, 29);
    path.lineTo(5, 29);
    path.closeSubpath();

    path.moveTo(11, 8.5);
    path.lineTo(17.5, 8.5);
    path.cubicTo(20.2, 8.5, 21.5, 9.7, 21.5, 11.4);
    path.cubicTo(21.5, 13.1, 20.2, 14.3, 17.5, 14.3);
    path.lineTo(11, 14.3);
    path.closeSubpath();
    return path;
}

}  // namespace

void PaintProgramPicture(QPainter& painter, const QRectF& target) {
    const qreal scale = std::min(target.width() / kProgramPictureWidth, target.height() / kProgramPictureHeight);
    const QPointF offset(target.x() + (target.width() - kProgramPictureWidth * scale) / 2,
                         target.y() + (target.height() - kProgramPictureHeight * scale) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(offset);
    painter.scale(scale, scale);

    // A sheet of drawing paper under the lettering.
    painter.setPen(QPen(QColor(0x6b, 0x7b, 0x8c), 1.0));
    painter.setBrush(QColor(0xfb, 0xfa, 0xf4));
    painter.drawRoundedRect(QRectF(0.5, 0.5, kProgramPictureWidth - 1, kProgramPictureHeight - 1), 2, 2);

    const QPainterPath letter = LetterR();
    // Hatch lines across the letter's inside, as the program fills glyphs.
    painter.save();
    painter.setClipPath(letter);
    painter.setPen(QPen(QColor(0xd0, 0x40, 0x30), 1.0));
    for (qreal y = 5.5; y < 29; y += 2.5) painter.drawLine(QPointF(4, y), QPointF(29, y));
    painter.restore();

    // The outline on top.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x10, 0x30, 0x90), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(letter);
    painter.restore();
}

QImage ProgramPicture() {
    QImage image(kProgramPictureWidth, kProgramPictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintProgramPicture(painter, QRectF(0, 0, kProgramPictureWidth, kProgramPictureHeight));
    return image;
}

QImage ProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintProgramPicture(painter, QRectF(0, 0, size, size));
    return image;
}

}  // namespace rimtext
