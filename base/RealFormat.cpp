#include "base/RealFormat.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace rimtext {

namespace {

__extension__ using Uint128 = unsigned __int128;

// |value| in micro-units, rounded as "%.6f" rounds (to nearest, ties to
// even), without the general (and slow) decimal conversion. The value is
// m / 2^s for whole numbers m and s, so |value| 10^6 = m 10^6 / 2^s exactly:
// quotient and remainder of that division settle the rounding, ties
// included. False for magnitudes of 2^33 and more (and for infinity and
// NaN): they go the general way.
bool MicroUnits(double value, std::uint64_t& units) {
    // Most coordinates take a shorter way. Below 2^20 the product with 10^6
    // stays under 2^40, where every k + 1/2 is a double; rounding the product
    // to a double keeps its order to them, so it lies on the same side of
    // the half as the exact product, or on the half itself, which is left
    // to the exact way.
    const double magnitude = std::fabs(value);
    if (magnitude < 0x1p20) {
        const double scaled = magnitude * 1e6;
        const auto whole = static_cast<std::uint64_t>(scaled);
        const double fraction = scaled - static_cast<double>(whole);
        if (fraction != 0.5) {
            units = whole + (fraction > 0.5 ? 1u : 0u);
            return true;
        }
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int shift = 1074;  // subnormal: |value| = mantissa / 2^1074
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        shift = 1075 - biased;
    }
    if (shift < 20) return false;
    // m 10^6 < 2^73: from a shift of 74 on it is below half a micro-unit.
    if (shift > 73) {
        units = 0;
        return true;
    }
    // Adding half the divisor less one, and one more when the quotient is
    // odd, carries into the quotient exactly when it is to be rounded up.
    const Uint128 product = static_cast<Uint128>(mantissa) * 1000000u;
    const Uint128 odd = (product >> shift) & 1u;
    const Uint128 halfLessOne = (static_cast<Uint128>(1) << (shift - 1)) - 1u;
    units = static_cast<std::uint64_t>((product + halfLessOne + odd) >> shift);
    return true;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* PutDigitPair(char* p, std::uint32_t pair) {
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
    return p + 2;
}

// One or two digits.
char* PutShort(char* p, std::uint32_t value) {
    if (value >= 10u) return PutDigitPair(p, value);
    *p = static_cast<char>('0' + value);
    return p + 1;
}

// The digit pairs come from the top of a fixed-point fraction, each next
// one after multiplying what is left by 100: value / 10^4 (or / 10^2) as a
// 32.32 fraction, rounded up. Exact for every value in range (they have
// been checked one by one).
constexpr std::uint64_t kOver10000 = (std::uint64_t{1} << 32) / 10000 + 1;  // value < 10^6
constexpr std::uint64_t kOver100 = (std::uint64_t{1} << 32) / 100 + 1;      // value < 10^4

char* PutNextPair(char* p, std::uint64_t& fraction) {
    fraction = static_cast<std::uint32_t>(fraction) * std::uint64_t{100};
    return PutDigitPair(p, static_cast<std::uint32_t>(fraction >> 32));
}

// The whole part: coordinates mostly have five digits or fewer.
char* PutWhole(char* p, std::uint64_t whole) {
    if (whole >= 100000u) return std::to_chars(p, p + 24, whole).ptr;
    const auto value = static_cast<std::uint32_t>(whole);
    if (value < 100u) return PutShort(p, value);
    if (value < 10000u) {
        std::uint64_t fraction = value * kOver100;
        return PutNextPair(PutShort(p, static_cast<std::uint32_t>(fraction >> 32)), fraction);
    }
    std::uint64_t fraction = value * kOver10000;
    *p++ = static_cast<char>('0' + (fraction >> 32));
    return PutNextPair(PutNextPair(p, fraction), fraction);
}

// Always six digits.
char* PutMicro(char* p, std::uint32_t micro) {
    std::uint64_t fraction = micro * kOver10000;
    p = PutDigitPair(p, static_cast<std::uint32_t>(fraction >> 32));
    return PutNextPair(PutNextPair(p, fraction), fraction);
}

std::size_t FormatFastSixDecimals(double value, char* out) {
    std::uint64_t units = 0;
    if (!MicroUnits(value, units)) return 0;
    char* p = out;
    *p = '-';
    p += std::signbit(value) ? 1 : 0;
    const std::uint64_t whole = units / 1000000u;
    p = PutWhole(p, whole);
    *p++ = '.';
    p = PutMicro(p, static_cast<std::uint32_t>(units - whole * 1000000u));
    return static_cast<std::size_t>(p - out);
}

}  // namespace

void CheckWritableReal(double value) {
    if (!(std::fabs(value) < kWritableRealLimit)) throw CoordinateOutOfRange("coordinate out of range");
}

std::size_t FormatSixDecimals(double value, char* out) {
    if (const std::size_t length = FormatFastSixDecimals(value, out)) return length;
    CheckWritableReal(value);
    const auto result = std::to_chars(out, out + kSixDecimalsCapacity, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc{}) throw CoordinateOutOfRange("coordinate out of range");
    return static_cast<std::size_t>(result.ptr - out);
}

std::string FormatSixDecimals(double value) {
    char buffer[kSixDecimalsCapacity];
    return std::string(buffer, FormatSixDecimals(value, buffer));
}

}  // namespace rimtext
