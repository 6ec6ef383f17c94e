#include "platform/ExecutablePath.h"

namespace rimtext {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path() / "rimtext";
    return path;
}

std::filesystem::path WithExtension(const std::filesystem::path& path, const char* extension) {
    std::filesystem::path result = path;
    result.replace_extension(extension);
    return result;
}

}  // namespace rimtext
