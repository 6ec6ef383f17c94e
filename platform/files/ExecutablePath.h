#pragma once

#include <filesystem>

namespace rimtext {

// The running executable's full path (the settings file and the CAD-mode
// DXF file sit beside it).
std::filesystem::path ExecutablePath();

// The file that holds this code: the executable, or the shared object a
// host program loaded it in (the LibreCAD plugin). Empty when unknown.
std::filesystem::path ModulePath();

// Where a file of the program's own goes when its folder cannot be the
// executable's: the user's configuration folder for the settings file,
// the user's runtime folder for the file CAD mode hands to the host.
// On Windows: %APPDATA%\Rimtext, %LOCALAPPDATA%\Rimtext and
// %LOCALAPPDATA%\Rimtext\Cache (where the shell keeps those folders when
// the variables are not set).
enum class UserFolder {
    Config,   // $XDG_CONFIG_HOME/rimtext, else ~/.config/rimtext
    Runtime,  // $XDG_RUNTIME_DIR/rimtext, else /tmp/rimtext-<uid>
    Cache,    // $XDG_CACHE_HOME/rimtext, else ~/.cache/rimtext
};

// The user's folder of that kind, as it would be made; nothing is made.
std::filesystem::path UserFolderPath(UserFolder folder);

// The user's folder of that kind, made (private) when missing. Throws
// UserError when it cannot be made or is not the user's alone. (On Windows
// the folder is the user's by the permissions of the profile it lies in:
// it must be a folder.)
std::filesystem::path PrivateUserFolder(UserFolder folder);

// The file that the program keeps beside its executable, named as the
// executable with `extension` (".ini", ".dxf"): beside it where this user
// may write in the executable's folder (a portable copy, a build tree),
// else in the user's folder of that kind, made private when missing. An
// installed program in a system folder thus still keeps its settings and
// its CAD-mode file. Throws UserError when the user's folder cannot be made
// or is not the user's alone.
std::filesystem::path ProgramFilePath(const std::filesystem::path& executable, const char* extension,
                                      UserFolder fallback);

// The same with the choice made by the caller (for tests).
std::filesystem::path ProgramFilePath(const std::filesystem::path& executable, const char* extension,
                                      UserFolder fallback, bool besideExecutable);

}  // namespace rimtext
