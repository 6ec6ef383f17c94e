#pragma once
// The modes and values that travel between the window's handlers and the
// commands. The window owns one instance and passes it down.

#include <cstdint>
#include <filesystem>
#include <string>

namespace rimtext {

struct RimtextState {
    bool Building = false;        // a document is being built; set once the file is chosen
    bool DxfMode = false;         // "DXFOUT" ticked
    bool CadMode = false;         // always !DxfMode once the window exists
    bool FromConversion = false;  // this run serves a TEXT conversion
    std::u16string LayerName;     // group 8 of every entity
    std::filesystem::path DxfFileName;

    // Left by the TEXT conversion for the Create command.
    std::int64_t SourceObjectId = 0;
    long double SourceInsertX = 0.0L;
    long double SourceInsertY = 0.0L;
    double SourceRotation = 0.0;
};

}  // namespace rimtext
