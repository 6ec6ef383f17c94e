#pragma once
// The link to a running host CAD, as each system has it: COM automation on
// Windows (platform/windows/hostlink), the stand-in's socket on Linux
// (platform/linux/hostlink). The programs see only this.

#include <memory>
#include <string>

#include "glyph/GlyphSource.h"
#include "host/HostCad.h"

namespace rimtext {

struct HostLinkOptions {
    // The host's class; hosts that share AutoCAD's automation model differ
    // only here ("BricscadApp.AcadApplication", "AutoCAD.Application", ...).
    std::string progId = kHostProgId;
};

std::unique_ptr<HostConnector> ConnectHostCad(const HostLinkOptions& options = {});

// The glyph routine's IntelliCAD probe on this desktop.
IcadProbe& DesktopIntelliCadProbe();

}  // namespace rimtext
