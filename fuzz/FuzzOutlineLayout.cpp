// Outline bytes from the input walked on their own, then laid out as every
// glyph of a short text with the lay-out's switches taken from the first
// bytes: hatching and its angle and pitch, outline or not, overlaps kept or
// joined, an offset with its join, merged or alone, one contour direction,
// flattening by tolerance, a slant and a mirror. It ends in its records or
// a UserError; the records' coordinates are finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/RealFormat.h"
#include "base/UserError.h"
#include "fuzz/FuzzSupport.h"
#include "glyph/OutlineReader.h"
#include "lettering/Lettering.h"

namespace {

using rimtext::fuzz::Expect;

// Every character has the input's outline.
class FuzzedGlyphs final : public rimtext::GlyphSource {
public:
    explicit FuzzedGlyphs(std::span<const std::uint8_t> outline) : outline_(outline.begin(), outline.end()) {}
    std::vector<std::uint8_t> GetGlyphOutline(char32_t) override { return outline_; }
    int GetCharWidth(char32_t) override { return 120; }
    int GetDescent() override { return 20; }

private:
    std::vector<std::uint8_t> outline_;
};

// Finite outline bytes and values make finite records; one too large for
// a file is refused as the file formats' sinks refuse it.
void Checked(double value) {
    Expect(std::isfinite(value), "a record's coordinate is not finite");
    rimtext::CheckWritableReal(value);
}

class CheckingSink final : public rimtext::LetteringSink {
public:
    void Polyline(std::span<const Point> vertices) override {
        for (const Point& p : vertices) {
            Checked(p.x);
            Checked(p.y);
        }
    }
    void Line(double x1, double y1, double x2, double y2) override {
        Checked(x1);
        Checked(y1);
        Checked(x2);
        Checked(y2);
    }
};

void WalkAlone(std::span<const std::uint8_t> outline, int subdivisions) {
    rimtext::WalkOutline(outline, subdivisions, [](const rimtext::ContourPoints& contour) {
        Expect(contour.count >= 1 && contour.count <= rimtext::kContourCapacity, "a contour's count out of bounds");
        for (int i = 0; i < contour.count; ++i) {
            const rimtext::TGlyphPoint& p = contour.points[static_cast<std::size_t>(i)];
            Expect(std::isfinite(p.x) && std::isfinite(p.y), "a contour point is not finite");
        }
    });
}

// Hatch lines at an angle are as many as the glyph's extent across them
// asks, up to the text's 10,000,000: a glyph far larger than its "A" gets
// millions, which under the sanitizers takes minutes and says nothing new.
// Inputs past a million are hatched at angle 0 here, so that a run goes on
// to other inputs. The lettering is measured plainly.
constexpr double kMaxAngledHatchLines = 1e6;

void KeepAngledHatchBounded(rimtext::GlyphSource& glyphs, const std::u16string& text,
                            rimtext::LetteringValues& values) {
    if (!(values.hatch || values.noOutline) || values.options.hatchAngle == 0.0) return;
    rimtext::LetteringValues plain = values;
    plain.options = {};
    plain.keepOverlaps = true;
    try {
        const rimtext::LetteringExtents extents = rimtext::MeasureLettering(glyphs, text, plain, "fuzz");
        if (extents.Empty()) return;
        const double across = (extents.maxX - extents.minX) + (extents.maxY - extents.minY);
        if (!(across / values.pitch < kMaxAngledHatchLines)) values.options.hatchAngle = 0.0;
    } catch (const rimtext::UserError&) {
    } catch (const rimtext::CoordinateOutOfRange&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rimtext::fuzz::FuzzInput input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::uint8_t shape = input.Byte();
    const std::uint8_t angle = input.Byte();
    const auto offset = static_cast<std::int8_t>(input.Byte());
    const std::uint8_t subdivisions = input.Byte();
    const std::uint8_t pitch = input.Byte();
    const auto oblique = static_cast<std::int8_t>(input.Byte());
    const std::uint8_t tolerance = input.Byte();
    const std::span<const std::uint8_t> outline = input.Rest();

    rimtext::LetteringValues values;
    values.hatch = (flags & 0x01) != 0;
    values.noOutline = (flags & 0x02) != 0;
    values.keepOverlaps = (flags & 0x04) != 0;
    values.options.offsetMerge = (flags & 0x08) != 0;
    values.options.offsetOnly = (flags & 0x10) != 0;
    if ((flags & 0x40) != 0) values.options.tolerance = (tolerance + 1) * 0.01;
    if ((flags & 0x80) != 0) values.widthFactor = -1.0;
    values.options.direction = static_cast<rimtext::ContourDirection>(shape % 3);
    values.options.offsetJoin = static_cast<rimtext::OffsetJoin>(shape / 3 % 3);
    // Steps of 1.5 degrees, 0 (the window's lines) among them.
    values.options.hatchAngle = (angle - 128) * 1.5;
    values.options.offset = offset / 4.0;
    values.subdivisions = subdivisions % 17;  // 0 is refused
    values.pitch = 1.0 + pitch / 4.0;
    values.obliqueDegrees = oblique * 0.5;
    // Two lines when asked, so that a line break and the merged offset of
    // neighbours are reached.
    const std::u16string text = (flags & 0x20) != 0 ? u"AB\nA" : u"A";

    WalkAlone(outline, values.subdivisions > 0 ? values.subdivisions : 1);

    FuzzedGlyphs glyphs(outline);
    KeepAngledHatchBounded(glyphs, text, values);
    CheckingSink sink;
    try {
        rimtext::LayOutLettering(glyphs, sink, text, values, "fuzz");
    } catch (const rimtext::UserError&) {
    } catch (const rimtext::CoordinateOutOfRange&) {
    }
    return 0;
}
