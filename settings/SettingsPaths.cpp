// Where the settings file lies, on every system: the twin of platform/files
// that is built knows the executable and the user's folders.
#include "platform/files/ExecutablePath.h"
#include "settings/SettingsFile.h"

namespace rimtext {

std::filesystem::path DefaultSettingsPath() { return ProgramFilePath(ExecutablePath(), ".ini", UserFolder::Config); }

std::filesystem::path UserSettingsPath() {
    return ProgramFilePath("rimtext", ".ini", UserFolder::Config, /*besideExecutable=*/false);
}

}  // namespace rimtext
