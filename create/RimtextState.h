#pragma once
// The modes and values that travel between the window's handlers and the
// commands. The window owns one instance and passes it down.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace rimtext {

// A converted TEXT's exact size: the boxes show it rounded, the lettering
// is made of it.
struct SourceLetteringValues {
    double height = 0.0;       // negative: upside down
    double widthFactor = 0.0;  // negative: mirrored
    double obliqueDegrees = 0.0;
};

// Where a Create run's lettering goes: into the running host CAD's drawing
// or into a DXF (or SVG) file the user names.
enum class OutputMode { Cad, Dxf };

struct RimtextState {
    bool Building = false;  // a document is being built; set once the file is chosen
    // "DXFOUT" ticked (DXF mode) or not (CAD mode): one value, so that the
    // two modes can never both hold or both fail.
    OutputMode Mode = OutputMode::Cad;
    bool DxfMode() const { return Mode == OutputMode::Dxf; }
    bool CadMode() const { return Mode == OutputMode::Cad; }
    bool FromConversion = false;  // this run serves a TEXT conversion
    std::u16string LayerName;     // group 8 of every entity
    std::filesystem::path DxfFileName;

    // Left by the TEXT conversion for the Create command.
    std::int64_t SourceObjectId = 0;
    long double SourceInsertX = 0.0L;
    long double SourceInsertY = 0.0L;
    double SourceRotation = 0.0;
    // Set with FromConversion, and cleared with it when the Create command
    // ends: the values it letters with instead of the boxes' rounded ones.
    std::optional<SourceLetteringValues> SourceLettering;
};

}  // namespace rimtext
