/*
 * Asks the kernel, through /proc/self/exe, where the program lies; failing that, assumes "rimtext"
 * in the working folder.
 */
#include "platform/ExecutablePath.h"

namespace rimtext {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path() / "rimtext";
    return path;
}

}  // namespace rimtext
