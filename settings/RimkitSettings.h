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
    std::string TextH = "200.0";    // Edit1
    std::string TextW = "1.0";      // Edit2
    std::string TextO = "0.0";      // Edit3
    std::int32_t TextB = 5;         // UpDown1
    std::string HatchP = "2.0";     // Edit6
    std::string HatchR = "0.0";     // Edit7
    bool NoOutLine = false;         // CheckBox3
    bool Haatch = false;            // CheckBox2
    bool DxfOut = false;            // CheckBox1
    std::string Text = "AutoCAD";   // Edit4
    std::string Font = kDefaultFace;  // Edit4's face; empty means "keep the form's face"
};

RimkitSettings ReadRimkitSettings(const SettingsFile& file);

// Writes the eleven keys in their order; the caller saves the file.
void WriteRimkitSettings(SettingsFile& file, const RimkitSettings& settings);

}  // namespace rimtext
