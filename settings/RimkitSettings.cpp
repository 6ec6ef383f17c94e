#include "settings/RimkitSettings.h"

namespace rimtext {

RimkitSettings ReadRimkitSettings(const SettingsFile& file) {
    const RimkitSettings defaults;
    RimkitSettings s;
    s.TextH = file.ReadString(kSettingsSection, "TextH", defaults.TextH);
    s.TextW = file.ReadString(kSettingsSection, "TextW", defaults.TextW);
    s.TextO = file.ReadString(kSettingsSection, "TextO", defaults.TextO);
    s.TextB = file.ReadInteger(kSettingsSection, "TextB", defaults.TextB);
    s.HatchP = file.ReadString(kSettingsSection, "HatchP", defaults.HatchP);
    s.HatchR = file.ReadString(kSettingsSection, "HatchR", defaults.HatchR);
    s.NoOutLine = file.ReadBool(kSettingsSection, "NoOutLine", defaults.NoOutLine);
    s.Haatch = file.ReadBool(kSettingsSection, "Haatch", defaults.Haatch);
    s.DxfOut = file.ReadBool(kSettingsSection, "DxfOut", defaults.DxfOut);
    s.Text = file.ReadString(kSettingsSection, "Text", defaults.Text);
    s.Font = file.ReadString(kSettingsSection, "Font", defaults.Font);
    return s;
}

void WriteRimkitSettings(SettingsFile& file, const RimkitSettings& s) {
    file.WriteString(kSettingsSection, "TextH", s.TextH);
    file.WriteString(kSettingsSection, "TextW", s.TextW);
    file.WriteString(kSettingsSection, "TextO", s.TextO);
    file.WriteInteger(kSettingsSection, "TextB", s.TextB);
    file.WriteString(kSettingsSection, "HatchP", s.HatchP);
    file.WriteString(kSettingsSection, "HatchR", s.HatchR);
    file.WriteBool(kSettingsSection, "NoOutLine", s.NoOutLine);
    file.WriteBool(kSettingsSection, "Haatch", s.Haatch);
    file.WriteBool(kSettingsSection, "DxfOut", s.DxfOut);
    file.WriteString(kSettingsSection, "Text", s.Text);
    file.WriteString(kSettingsSection, "Font", s.Font);
}

void ApplyRimkitSettings(const RimkitSettings& s, RimkitSettingsTarget& target) {
    target.SetHeightText(s.TextH);
    target.SetWidthFactorText(s.TextW);
    target.SetObliqueText(s.TextO);
    target.SetSubdivisions(s.TextB);
    target.SetPitchText(s.HatchP);
    target.SetHatchAngleText(s.HatchR);
    target.SetNoOutline(s.NoOutLine);
    target.SetHatch(s.Haatch);
    target.SetDxfOut(s.DxfOut);
    target.SetText(s.Text);
    if (!s.Font.empty()) target.SetFace(s.Font);
}

}  // namespace rimtext

namespace rimtext {

std::string ReadHostProgId(const SettingsFile& file, const std::string& fallback) {
    const std::string progId = file.ReadString(kHostSection, kHostProgIdKey, fallback);
    return progId.empty() ? fallback : progId;
}

void WriteHostProgId(SettingsFile& file, const std::string& progId) {
    file.WriteString(kHostSection, kHostProgIdKey, progId);
}

}  // namespace rimtext
