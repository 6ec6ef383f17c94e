#pragma once
// The hatching written the long way, line by line and edge by edge, every
// line's crossings gathered by scanning all of them. Compiled into the
// tests and benchmarks only: the production path must match it byte for
// byte.

#include "hatch/Hatch.h"

namespace rimtext::reference {

void CollectHatchHitsLiteral(HatchHits& hits, const HatchGrid& grid, const ContourPoints& contour,
                             const GlyphPlacement& placement, const HatchSpan& span);
void EmitHatchLinesLiteral(const HatchHits& hits, const HatchGrid& grid,
                           const GlyphPlacement& placement, const HatchSpan& span,
                           std::vector<HatchSegment>& segments);

}  // namespace rimtext::reference
