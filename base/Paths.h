#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rimtext {

// `path` with its extension replaced by `extension` (".ini", ".dxf"); a
// path without an extension gets it appended.
inline std::filesystem::path WithExtension(const std::filesystem::path& path, const char* extension) {
    std::filesystem::path result = path;
    result.replace_extension(extension);
    return result;
}

// A path the program's strings name, in UTF-8 on every system, and back: a
// path made from a std::string takes it in the system's narrow encoding,
// which on Windows is the ANSI code page (a Japanese name such as 袋.dxf
// would not survive it). On Linux both are the bytes as they stand.
inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8OfPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace rimtext
