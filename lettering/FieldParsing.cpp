/*
 * Turns the text of number boxes into checked doubles, integers and hatch grids, and throws a
 * UserError that starts with the box's label when the text or the value will not do. Both parsers
 * trim the text first and let std::from_chars convert it, so the result does not depend on the C
 * locale. A hatch grid passes the same checks before it is built, whether its numbers come from
 * text or straight from the caller. No state is kept between calls.
 */
#include "lettering/FieldParsing.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/UserError.h"
#include "base/Utf.h"

namespace rimtext {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// For text of blanks alone the second loop stops at begin and the result is empty, which both
// parsers then refuse like an empty box.
std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string Quoted(const char* label, const std::string& text, const char* what) {
    return std::string(label) + ": '" + text + "' " + what;
}

// std::to_chars gives the shortest digits that read back as the same double, so 0.1 shows as 0.1.
// It writes no terminator, hence the end taken from result.ptr.
std::string FieldValue(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

// Rewrites the text into plain, with a full stop as the decimal point and no leading plus, then
// converts that. With a comma as separator, "+1,5e3" becomes "1.5e3" and gives 1500. Words such as
// "inf" fail at their first letter.
double ParseFieldReal(const std::string& text, const char* fieldLabel, const NumberFormat& format) {
    const std::string body = Trimmed(text);
    // The locale's separator and the full stop are both taken: the key
    // filter of the boxes lets only the full stop through, whatever the
    // locale says.
    std::string separator;
    AppendUtf8(separator, format.decimalSeparator);
    std::string plain;
    plain.reserve(body.size());
    std::size_t i = 0;
    bool digits = false;
    bool point = false;
    bool exponent = false;
    bool valid = !body.empty();
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
        if (body[i] == '-') plain.push_back('-');
        ++i;
    }
    while (valid && i < body.size()) {
        const char c = body[i];
        if (c >= '0' && c <= '9') {
            plain.push_back(c);
            digits = true;
            ++i;
        } else if (!point && !exponent && (c == '.' || body.compare(i, separator.size(), separator) == 0)) {
            plain.push_back('.');
            point = true;
            // A separator outside ASCII is several UTF-8 bytes long, and all of them must be
            // passed over.
            i += c == '.' ? 1 : separator.size();
        } else if (!exponent && digits && (c == 'e' || c == 'E')) {
            plain.push_back('e');
            exponent = true;
            digits = false;  // the exponent needs digits of its own
            ++i;
            if (i < body.size() && (body[i] == '+' || body[i] == '-')) plain.push_back(body[i++]);
        } else {
            valid = false;
        }
    }
    // Refuses ".", "-" and "1e", where no digit follows or surrounds the mark.
    valid = valid && digits;
    double value = 0.0;
    if (valid) {
        const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
        // "1e999" is well formed but no double holds it, so it gets the range message instead of
        // the one for text that is not a number.
        if (result.ec == std::errc::result_out_of_range)
            throw UserError(Quoted(fieldLabel, text, "は範囲外の数値です"));
        valid = result.ec == std::errc{} && result.ptr == plain.data() + plain.size();
    }
    if (!valid || !std::isfinite(value)) throw UserError(Quoted(fieldLabel, text, "は数値ではありません"));
    return value;
}

int ParseFieldInteger(const std::string& text, const char* fieldLabel) {
    const std::string body = Trimmed(text);
    std::size_t start = 0;
    // std::from_chars takes no leading plus, so it is stepped over here. "+-5" would then read as
    // -5, which the test for a minus after the plus prevents.
    if (!body.empty() && body[0] == '+') start = 1;
    int value = 0;
    const char* first = body.data() + start;
    const char* last = body.data() + body.size();
    const auto result = std::from_chars(first, last, value);
    // An overlong number still has all its digits consumed: "99999999999" passes this test and
    // meets the range check below, while "5.0" stops at the point and is refused here.
    if (body.size() == start || result.ptr != last || result.ec == std::errc::invalid_argument ||
        (start == 1 && !body.empty() && body.size() > 1 && body[1] == '-'))
        throw UserError(Quoted(fieldLabel, text, "は整数ではありません"));
    if (result.ec == std::errc::result_out_of_range) throw UserError(Quoted(fieldLabel, text, "は範囲外の数値です"));
    return value;
}

HatchGrid ParseHatchGrid(const std::string& heightText, const std::string& pitchText, const NumberFormat& format) {
    const double height = ParseFieldReal(heightText, kHeightLabel, format);
    const double pitch = ParseFieldReal(pitchText, kPitchLabel, format);
    return CheckedHatchGrid(height, pitch);
}

// The grid is made only once the check finds no problem. Too many lines leaves the switch for the
// last throw, which quotes both numbers because the count depends on the two together.
HatchGrid CheckedHatchGrid(double height, double pitch) {
    switch (CheckHatchGrid(height, pitch)) {
    case HatchGridProblem::None:
        return MakeHatchGrid(height, pitch);
    case HatchGridProblem::HeightNotFinite:
        throw UserError(std::string(kHeightLabel) + ": " + FieldValue(height) + " は有限の数ではありません");
    case HatchGridProblem::PitchNotFinite:
        throw UserError(std::string(kPitchLabel) + ": " + FieldValue(pitch) + " は有限の数ではありません");
    case HatchGridProblem::ZeroPitch:
        throw UserError(std::string(kPitchLabel) + ": 0 は使えません（0 以外の数を入れてください）");
    case HatchGridProblem::TooManyLines:
        break;
    }
    throw UserError(std::string(kPitchLabel) + ": " + FieldValue(pitch) + " は文字高さ " + FieldValue(height) +
                    " に対して細かすぎます（ﾊｯﾁ線の本数が多すぎます）");
}

}  // namespace rimtext
