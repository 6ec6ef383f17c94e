#pragma once
// Numbers as the program writes them for outside readers (the DXF and SVG
// files): fixed-point with six decimals and a full stop whatever the
// locale, and the range beyond which a coordinate cannot be written so.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace rimtext {

// A coordinate that cannot be written: not finite, or so large that "%.6f"
// would need an exponent or a string of meaningless digits. The caller
// knows which of the user's values made it so.
class CoordinateOutOfRange : public std::range_error {
public:
    using std::range_error::range_error;
};

// Coordinates are written for magnitudes below this only.
inline constexpr double kWritableRealLimit = 1e18;

// Throws CoordinateOutOfRange unless |value| < kWritableRealLimit.
void CheckWritableReal(double value);

// "%.6f" with a full stop whatever the locale; returns the number of chars
// written into `out`, which holds kSixDecimalsCapacity bytes. Throws
// CoordinateOutOfRange as CheckWritableReal does.
inline constexpr std::size_t kSixDecimalsCapacity = 32;
std::size_t FormatSixDecimals(double value, char* out);
std::string FormatSixDecimals(double value);

}  // namespace rimtext
