// Where the program and its own files are, on Windows: the executable's
// path from GetModuleFileNameW (as long as it is), the user's folders from
// %APPDATA% and %LOCALAPPDATA%, else where the shell keeps them
// (SHGetKnownFolderPath).
#include "platform/files/ExecutablePath.h"

#include <shlobj.h>

#include <string>

#include "base/UserError.h"
#include "platform/files/FileReplacement.h"
#include "platform/windows/files/WindowsFiles.h"

namespace rimtext {

namespace {

// The file a module was loaded from; empty when the system cannot tell.
std::filesystem::path ModuleFile(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A name that fills the buffer may have been cut.
        if (length < path.size()) {
            path.resize(length);
            return WithoutLongPrefix(std::move(path));
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

// An environment variable's value as the system keeps it (UTF-16, never
// through the ANSI code page); empty unless it is an absolute path.
std::filesystem::path FromEnvironment(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return {};
        if (length < value.size()) {
            value.resize(length);
            break;
        }
        value.resize(length);
    }
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path{};
}

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder))) path = folder;
    CoTaskMemFree(folder);
    return path;
}

std::filesystem::path UserBase(const wchar_t* variable, REFKNOWNFOLDERID id) {
    if (std::filesystem::path base = FromEnvironment(variable); !base.empty()) return base;
    if (std::filesystem::path base = KnownFolder(id); !base.empty()) return base;
    std::error_code error;
    return std::filesystem::temp_directory_path(error);
}

[[noreturn]] void Refuse(const std::filesystem::path& folder, const std::string& why) {
    throw UserError("フォルダ " + folder.string() + " を使えません (" + why + ")");
}

// Makes the folder (and its parents) when missing. The user's profile
// folders are the user's alone by their permissions, which the folder
// inherits; the owner and mode checks of the Linux twin have no match here.
// A folder that is a link (a junction to another drive, as users make for
// AppData) is a folder like any other.
void EnsurePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    const std::wstring system = SystemPath(folder);
    if (!CreateDirectoryW(system.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        Refuse(folder, ReasonOf(LastError()));
    const DWORD attributes = GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) Refuse(folder, ReasonOf(LastError()));
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) Refuse(folder, "フォルダではありません");
}

// Whether this user may make files in `folder`: a file made there and
// gone again at once (the permissions of a folder are not told by its
// attributes).
bool MayWriteIn(const std::filesystem::path& folder) {
    const std::filesystem::path probe =
        TemporaryPathBeside((folder.empty() ? std::filesystem::path(L".") : folder) / L"rimtext-probe");
    const HANDLE file =
        CreateFileW(SystemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace

std::filesystem::path UserFolderPath(UserFolder folder) {
    switch (folder) {
    case UserFolder::Config:
        return UserBase(L"APPDATA", FOLDERID_RoamingAppData) / L"Rimtext";
    case UserFolder::Cache:
        return UserBase(L"LOCALAPPDATA", FOLDERID_LocalAppData) / L"Rimtext" / L"Cache";
    case UserFolder::Runtime:
        break;
    }
    return UserBase(L"LOCALAPPDATA", FOLDERID_LocalAppData) / L"Rimtext";
}

std::filesystem::path PrivateUserFolder(UserFolder folder) {
    const std::filesystem::path path = UserFolderPath(folder);
    EnsurePrivateFolder(path);
    return path;
}

std::filesystem::path ExecutablePath() {
    std::filesystem::path path = ModuleFile(nullptr);
    if (path.empty()) return std::filesystem::current_path() / L"rimtext.exe";
    return path;
}

std::filesystem::path ModulePath() {
    // Found once: the file a module was loaded from stays its file.
    static const std::filesystem::path module = [] {
        HMODULE self = nullptr;
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(&ModulePath), &self))
            return std::filesystem::path{};
        return ModuleFile(self);
    }();
    return module;
}

std::filesystem::path ProgramFilePath(const std::filesystem::path& executable, const char* extension,
                                      UserFolder fallback) {
    return ProgramFilePath(executable, extension, fallback, MayWriteIn(executable.parent_path()));
}

}  // namespace rimtext
