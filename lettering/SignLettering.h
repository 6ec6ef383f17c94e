#pragma once
// The lay-out of lettering with LetteringOptions, or of a text in several
// lines: lines and columns, shaped or character by character, each glyph
// with its offset outline, contour direction and hatch angle. Used by
// LayOutLettering only; the plain line of the window keeps its own road.

#include <functional>
#include <string>

#include "lettering/Lettering.h"
#include "lettering/OutlineGlyph.h"

namespace rimtext {

// Whether the text and options need this lay-out rather than the window's.
bool UsesSignLayOut(const LetteringOptions& options, const std::u16string& text, std::size_t maxCodeUnits);

// Lays the text out into the context's sink. `run.scale` is final (the
// height reference applied); `capitalATop` is the top of "A" in glyph
// units when it was measured, else 0. Throws as LayOutLettering does.
void LayOutSignLettering(GlyphRunContext& context, const LetteringTarget& target, const std::u16string& text,
                         const LetteringRun& run, double capitalATop, const std::function<void(int)>& progress);

// A contour cut at the reading limit: the user hears which character and
// which setting to change.
[[noreturn]] void ThrowCutAtReadingLimit(int subdivisions, char32_t code);
[[noreturn]] void ThrowCutAtReadingLimitOfTolerance(double tolerance, char32_t code);

}  // namespace rimtext
