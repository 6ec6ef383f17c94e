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

// The window's controls as the settings fill them when it opens, whatever
// toolkit draws it. A check box's setter runs the box's click handler where
// its state changes, as a click would: the couplings and the mode switch
// then take effect in the keys' order.
class RimkitSettingsTarget {
public:
    virtual ~RimkitSettingsTarget() = default;
    virtual void SetHeightText(const std::string& text) = 0;       // Edit1
    virtual void SetWidthFactorText(const std::string& text) = 0;  // Edit2
    virtual void SetObliqueText(const std::string& text) = 0;      // Edit3
    virtual void SetSubdivisions(std::int32_t position) = 0;       // UpDown1, within its range
    virtual void SetPitchText(const std::string& text) = 0;        // Edit6
    virtual void SetHatchAngleText(const std::string& text) = 0;   // Edit7
    virtual void SetNoOutline(bool ticked) = 0;                    // CheckBox3
    virtual void SetHatch(bool ticked) = 0;                        // CheckBox2
    virtual void SetDxfOut(bool ticked) = 0;                       // CheckBox1
    virtual void SetText(const std::string& text) = 0;             // Edit4
    virtual void SetFace(const std::string& face) = 0;             // Edit4's font
};

// Sets the controls in the keys' order; an empty face leaves the form's.
void ApplyRimkitSettings(const RimkitSettings& settings, RimkitSettingsTarget& target);

// The host CAD's class, in a section of its own: hosts that share AutoCAD's
// automation model differ only by it ("AutoCAD.Application" for AutoCAD).
inline constexpr char kHostSection[] = "Host";
inline constexpr char kHostProgIdKey[] = "ProgID";

// The stored ProgID; `fallback` where the key is missing or empty (a host
// has no class without a name).
std::string ReadHostProgId(const SettingsFile& file, const std::string& fallback);
void WriteHostProgId(SettingsFile& file, const std::string& progId);

}  // namespace rimtext
