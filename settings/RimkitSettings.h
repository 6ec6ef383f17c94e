#pragma once
// The window's settings: section Rimkit, eleven keys in a fixed order.

#include <cstdint>
#include <string>

#include "settings/SettingsFile.h"

namespace rimtext {

inline constexpr char kSettingsSection[] = "Rimkit";
inline constexpr char kDefaultFace[] = "ＭＳ Ｐ明朝";

// Values as the controls hold them (UTF-8); the members carry the keys'
// names. Defaults are those of a first start without a file.
struct RimkitSettings {
    std::string TextH = "200.0";      // text height
    std::string TextW = "1.0";        // width factor
    std::string TextO = "0.0";        // oblique angle
    std::int32_t TextB = 5;           // subdivisions
    std::string HatchP = "2.0";       // hatch pitch
    std::string HatchR = "0.0";       // hatch angle (only kept)
    bool NoOutLine = false;           // no outline polylines
    bool Haatch = false;              // hatching
    bool DxfOut = false;              // DXF mode
    std::string Text = "AutoCAD";     // the text
    std::string Font = kDefaultFace;  // the text's face; empty means "keep the form's face"
};

RimkitSettings ReadRimkitSettings(const SettingsFile& file);

// Writes the eleven keys in their order; the caller saves the file.
void WriteRimkitSettings(SettingsFile& file, const RimkitSettings& settings);

}  // namespace rimtext
