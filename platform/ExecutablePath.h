#pragma once

#include <filesystem>

namespace rimtext {

// The running executable's full path (the settings file and the CAD-mode
// DXF file sit beside it).
std::filesystem::path ExecutablePath();

// `path` with its extension replaced by `extension` (".ini", ".dxf"); a
// path without an extension gets it appended.
std::filesystem::path WithExtension(const std::filesystem::path& path, const char* extension);

}  // namespace rimtext
