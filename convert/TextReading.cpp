#include "convert/TextReading.h"

#include <cmath>

#include "geometry/Geometry.h"

namespace rimtext {

namespace {

// Values no drawing of real things holds: beyond them the lettering's
// numbers lose their meaning.
constexpr double kCoordinateLimit = 1e15;
constexpr double kSizeLimit = 1e12;
constexpr double kWidthFactorLimit = 1e6;
// A normal off the z axis by less than this counts as on it.
constexpr double kNormalTolerance = 1e-9;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsControl(char16_t c) { return c < u' ' || c == u'\x7F'; }

bool Finite(const std::array<double, 3>& point) {
    return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}

bool WithinLimit(const std::array<double, 3>& point) {
    return std::fabs(point[0]) <= kCoordinateLimit && std::fabs(point[1]) <= kCoordinateLimit &&
           std::fabs(point[2]) <= kCoordinateLimit;
}

// The normal's direction along z: +1, -1, or 0 when it leaves the z axis.
// A zero normal is the default one, as CADs repair it.
int NormalAlongZ(const std::array<double, 3>& normal) {
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length == 0.0) return 1;
    if (std::fabs(normal[0] / length) > kNormalTolerance || std::fabs(normal[1] / length) > kNormalTolerance) return 0;
    return normal[2] > 0.0 ? 1 : -1;
}

bool PlacedByAlignmentPoint(const TextEntityValues& text) {
    return text.horizontal != kTextLeft || text.vertical != kTextBaseline;
}

}  // namespace

std::optional<TextStringReading> ReadTextString(std::u16string_view string, const CodePage& codePage) {
    TextStringReading reading;
    std::u16string& out = reading.text;
    out.reserve(string.size());
    for (std::size_t at = 0; at < string.size();) {
        // Control characters (a line feed spelt \U+000A) draw nothing.
        if (IsControl(string[at])) {
            ++at;
            continue;
        }
        if (string[at] != u'%' || at + 2 >= string.size() || string[at + 1] != u'%') {
            out.push_back(string[at++]);
            continue;
        }
        const char16_t code = Lower(string[at + 2]);
        if (code == u'c') {
            out.push_back(kDiameterSign);
        } else if (code == u'd') {
            out.push_back(u'\u00B0');
        } else if (code == u'p') {
            out.push_back(u'\u00B1');
        } else if (code == u'%') {
            out.push_back(u'%');
        } else if (code == u'u' || code == u'o') {
            ++reading.underlineOverlineCodes;
        } else if (at + 4 < string.size() && IsDigit(code) && IsDigit(string[at + 3]) && IsDigit(string[at + 4])) {
            const int number = (code - u'0') * 100 + (string[at + 3] - u'0') * 10 + (string[at + 4] - u'0');
            if (number > 255) return std::nullopt;
            const char byte = static_cast<char>(number);
            const std::optional<std::u16string> character = codePage.Decode(std::string_view(&byte, 1));
            if (!character || character->empty()) return std::nullopt;
            // A control byte (%%010) draws nothing, as the character itself.
            for (const char16_t c : *character)
                if (!IsControl(c)) out.push_back(c);
            at += 5;
            continue;
        } else {
            // Not a code: the percent signs stand as written.
            out.push_back(u'%');
            ++at;
            continue;
        }
        at += 3;
    }
    return reading;
}

TextValueProblem CheckTextValues(const TextEntityValues& text) {
    const bool finite = Finite(text.insertion) && (!text.alignmentPoint || Finite(*text.alignmentPoint)) &&
                        std::isfinite(text.height) && std::isfinite(text.rotationDegrees) &&
                        std::isfinite(text.widthFactor) && std::isfinite(text.obliqueDegrees) && Finite(text.normal);
    if (!finite) return TextValueProblem::NotFinite;
    const bool inRange = WithinLimit(text.insertion) && (!text.alignmentPoint || WithinLimit(*text.alignmentPoint)) &&
                         text.height > 0.0 && text.height <= kSizeLimit && text.widthFactor > 0.0 &&
                         text.widthFactor <= kWidthFactorLimit && std::fabs(text.obliqueDegrees) < 90.0;
    if (!inRange) return TextValueProblem::OutOfRange;
    if (NormalAlongZ(text.normal) == 0) return TextValueProblem::NotInXyPlane;
    return TextValueProblem::None;
}

LetteringValues TextLetteringValues(const TextEntityValues& text, const LetteringValues& options) {
    LetteringValues values = options;
    values.height = (text.generationFlags & kTextUpsideDown) ? -text.height : text.height;
    values.widthFactor = (text.generationFlags & kTextBackwards) ? -text.widthFactor : text.widthFactor;
    values.obliqueDegrees = text.obliqueDegrees;
    return values;
}

bool NeedsLetteringExtents(const TextEntityValues& text) {
    return text.horizontal == kTextCenter || text.horizontal == kTextRight || text.horizontal == kTextMiddle ||
           text.horizontal == kTextAligned || text.horizontal == kTextFit;
}

TextPlacement PlaceText(const TextEntityValues& text, const LetteringExtents& extents, double capitalTop, int descent) {
    const bool backwards = (text.generationFlags & kTextBackwards) != 0;
    const bool upsideDown = (text.generationFlags & kTextUpsideDown) != 0;
    const bool measured = !extents.Empty();
    // The extents along the writing direction: a mirror flag turns them over.
    const long double start = !measured ? 0.0L : backwards ? -extents.maxX : extents.minX;
    const long double end = !measured ? 0.0L : backwards ? -extents.minX : extents.maxX;
    const long double height = text.height;
    const long double below = capitalTop > 0.0 ? height * descent / capitalTop : 0.0L;

    TextPlacement placement;
    placement.rotationDegrees = text.rotationDegrees;
    const std::array<double, 3>& first = text.insertion;
    const std::array<double, 3>& second =
        PlacedByAlignmentPoint(text) && text.alignmentPoint ? *text.alignmentPoint : text.insertion;
    long double anchorX = second[0];
    long double anchorY = second[1];
    long double across = 0.0L;  // the reference point in the writing direction
    long double up = 0.0L;      // and above the baseline
    if (text.horizontal == kTextAligned || text.horizontal == kTextFit) {
        const long double dx = static_cast<long double>(second[0]) - first[0];
        const long double dy = static_cast<long double>(second[1]) - first[1];
        const long double length = std::hypot(dx, dy);
        const long double width = end - start;
        anchorX = (static_cast<long double>(first[0]) + second[0]) / 2.0L;
        anchorY = (static_cast<long double>(first[1]) + second[1]) / 2.0L;
        if (length > 0.0L && width > 0.0L) {
            placement.rotationDegrees = static_cast<double>(std::atan2(dy, dx) * 180.0L / kPiExtended);
            placement.widthScale = static_cast<double>(length / width);
            if (text.horizontal == kTextAligned) placement.heightScale = placement.widthScale;
        }
        across = (start + end) / 2.0L * placement.widthScale;
    } else {
        if (text.horizontal == kTextCenter || text.horizontal == kTextMiddle) across = (start + end) / 2.0L;
        if (text.horizontal == kTextRight) across = end;
        if (text.horizontal == kTextMiddle) {
            up = (height - below) / 2.0L;
        } else if (text.vertical == kTextBottom) {
            up = -below;
        } else if (text.vertical == kTextVerticalMiddle) {
            up = height / 2.0L;
        } else if (text.vertical == kTextTop) {
            up = height;
        }
    }
    // Back into the lettering's own coordinates, then turned about its
    // origin as it will be.
    const long double x = backwards ? -across : across;
    const long double y = upsideDown ? -up : up;
    const long double angle = static_cast<long double>(placement.rotationDegrees) * kPiExtended / 180.0L;
    const long double c = std::cos(angle);
    const long double s = std::sin(angle);
    placement.originX = anchorX - (x * c - y * s);
    placement.originY = anchorY - (x * s + y * c);
    placement.elevation = text.insertion[2];
    // The object coordinates of a TEXT extruded along -z are the world's
    // mirrored in x (the arbitrary axis algorithm gives x' = -X, y' = Y):
    // its origin mirrors, its angle turns the other way, and the lettering
    // itself is mirrored left to right.
    if (NormalAlongZ(text.normal) < 0) {
        placement.originX = -placement.originX;
        placement.rotationDegrees = -placement.rotationDegrees;
        placement.mirrored = true;
        placement.elevation = -placement.elevation;
    }
    return placement;
}

LetteringValues PlacedLetteringValues(const LetteringValues& values, const TextPlacement& placement) {
    LetteringValues placed = values;
    placed.height = values.height * placement.heightScale;
    placed.widthFactor = values.widthFactor * (placement.widthScale / placement.heightScale);
    if (placement.mirrored) placed.widthFactor = -placed.widthFactor;
    return placed;
}

std::u16string WithDiameterSignOfFace(std::u16string text, bool faceHasDiameterSign) {
    if (!faceHasDiameterSign)
        for (char16_t& c : text)
            if (c == kDiameterSign) c = kDiameterLetter;
    return text;
}

PlacedTextLettering PlaceTextLettering(const TextEntityValues& text, const std::u16string& drawn,
                                       const LetteringValues& options, GlyphSource& glyphs, const std::string& faceName,
                                       double capitalTop) {
    PlacedTextLettering placed;
    placed.text = WithDiameterSignOfFace(drawn, glyphs.HasCharacter(kDiameterSign));
    const LetteringValues values = TextLetteringValues(text, options);
    const LetteringExtents extents =
        NeedsLetteringExtents(text) ? MeasureLettering(glyphs, placed.text, values, faceName) : LetteringExtents{};
    placed.placement = PlaceText(text, extents, capitalTop, glyphs.GetDescent());
    placed.values = PlacedLetteringValues(values, placed.placement);
    return placed;
}

}  // namespace rimtext
