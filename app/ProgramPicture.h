#pragma once
// The program's picture: a hollow capital R with its inside hatched, the
// lettering this program makes. Drawn from coordinates, no font involved,
// for the about box (32 x 33 pixels) and the desktop icon (square sizes).

#include <QImage>

class QPainter;
class QRectF;

namespace rimtext {

inline constexpr int kProgramPictureWidth = 32;
inline constexpr int kProgramPictureHeight = 33;

// Paints the picture into `target`, scaled proportionally and centred.
void PaintProgramPicture(QPainter& painter, const QRectF& target);

// The 32 x 33 picture of the about box.
QImage ProgramPicture();

// A square icon of `size` pixels with the picture centred.
QImage ProgramIcon(int size);

}  // namespace rimtext
