#pragma once
// The glyph routine's IntelliCAD probe on Windows: IntelliCAD's main window
// with its MDI client brought to the foreground, and its running automation
// object held while one glyph is read.

#include <memory>

#include "glyph/GlyphSource.h"
#include "platform/windows/hostlink/ComAutomation.h"

namespace rimtext {

class IntelliCadProbe final : public IcadProbe {
public:
    IntelliCadProbe();
    ~IntelliCadProbe() override;
    // Throws HostError (HostNotRegistered for an unknown class) where the
    // window is there but its automation object cannot be had.
    bool ProbeIntelliCad() override;
    void ReleaseIntelliCad() override;

private:
    ComRef<IDispatch> held_;
    std::unique_ptr<ComApartment> apartment_;
};

}  // namespace rimtext
