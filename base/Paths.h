#pragma once

#include <filesystem>

namespace rimtext {

// `path` with its extension replaced by `extension` (".ini", ".dxf"); a
// path without an extension gets it appended.
inline std::filesystem::path WithExtension(const std::filesystem::path& path, const char* extension) {
    std::filesystem::path result = path;
    result.replace_extension(extension);
    return result;
}

}  // namespace rimtext
