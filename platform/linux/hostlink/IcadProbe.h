#pragma once

#include "glyph/GlyphSource.h"

namespace rimtext {

// No IntelliCAD runs on this desktop: the probe never finds one.
class DesktopIcadProbe final : public IcadProbe {
public:
    bool ProbeIntelliCad() override { return false; }
};

}  // namespace rimtext
