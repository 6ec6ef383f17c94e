#pragma once

#include <filesystem>

namespace rimtext {

// The running executable's full path (the settings file and the CAD-mode
// DXF file sit beside it).
std::filesystem::path ExecutablePath();

}  // namespace rimtext
