#pragma once
// Horizontal hatch lines inside one glyph: crossings are collected contour
// by contour, then paired by the even-odd rule into LINE records.

#include <cstdint>
#include <vector>

#include "geometry/Geometry.h"
#include "glyph/OutlineReader.h"

namespace rimtext {

class DxfRecordWriter;

// Height H and pitch P as parsed from the window's fields, and the hatch
// count N = trunc(H / P * 1.75).
struct HatchSpec {
    double height = 200.0;
    double pitch = 2.0;
    std::int32_t count = 175;
};

// Validates height and pitch and computes N; throws UserError naming the
// field for a pitch of 0 or below, a value that is not finite, or a count
// outside the 32-bit range.
HatchSpec MakeHatchSpec(double height, double pitch);

// Hatch lines computed per glyph: |N| + 1.
std::int64_t HatchLineCount(const HatchSpec& spec);

// Placement of the glyph being hatched: scale, width factor, oblique factor
// and origin in drawing units.
struct GlyphPlacement {
    double scale = 1.0;
    double widthFactor = 1.0;
    double oblique = 0.0;
    double originX = 0.0;
    double originY = 0.0;
};

// The crossings of one glyph; lives for one glyph.
class HatchHits {
public:
    void Clear();
    bool Empty() const;
    // Every entry in recording order (contour, line, edge).
    std::vector<TKpPos> Entries() const;

private:
    friend void CollectHatchHits(HatchHits&, const HatchSpec&, const ContourPoints&,
                                 const GlyphPlacement&);
    friend void EmitHatchLines(const HatchHits&, const HatchSpec&, const GlyphPlacement&,
                               DxfRecordWriter&);
    std::vector<TKpPos> entries_;
};

void CollectHatchHits(HatchHits& hits, const HatchSpec& spec, const ContourPoints& contour,
                      const GlyphPlacement& placement);
void EmitHatchLines(const HatchHits& hits, const HatchSpec& spec, const GlyphPlacement& placement,
                    DxfRecordWriter& writer);

}  // namespace rimtext
