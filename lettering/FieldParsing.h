#pragma once
// The main window's number boxes as the Create command reads them: parsed
// in the user's number format, and every error names the box by its label
// and quotes the text, so the user knows what to change.

#include <string>

#include "hatch/Hatch.h"

namespace rimtext {

inline constexpr char kHeightLabel[] = "文字高さ";
inline constexpr char kWidthLabel[] = "横幅係数";
inline constexpr char kObliqueLabel[] = "傾斜角度";
inline constexpr char kSubdivisionsLabel[] = "曲線分割数";
inline constexpr char kPitchLabel[] = "ﾋﾟｯﾁ";

// How the caller's user writes numbers: the window passes its locale's
// decimal separator, the command-line tool always a full stop.
struct NumberFormat {
    char32_t decimalSeparator = U'.';
};

// A finite number; throws UserError naming the field's label and the text,
// also for an empty text: a box that shows nothing has no value.
double ParseFieldReal(const std::string& text, const char* fieldLabel, const NumberFormat& format);
// A 32-bit integer; throws UserError naming the field's label and the text.
int ParseFieldInteger(const std::string& text, const char* fieldLabel);

// The hatch lines of the height and pitch boxes. Both must hold numbers,
// as every number box must (an empty one is not a number); throws
// UserError naming the box for values that give no hatch lines.
HatchGrid ParseHatchGrid(const std::string& height, const std::string& pitch, const NumberFormat& format);

// The same for values already read; the errors name the boxes all the same.
HatchGrid CheckedHatchGrid(double height, double pitch);

}  // namespace rimtext
