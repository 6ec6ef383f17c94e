#include "platform/files/ExecutablePath.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/SystemError.h"
#include "base/UserError.h"

namespace rimtext {

namespace {

std::filesystem::path FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

[[noreturn]] void Refuse(const std::filesystem::path& folder, const std::string& why) {
    throw UserError("フォルダ " + folder.string() + " を使えません (" + why + ")");
}

// Makes the folder (and its parents) when missing; the folder itself must
// then be a real folder of this user that nobody else may write to, so
// that no one else can place or replace the program's files there.
void EnsurePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Refuse(folder, SystemErrorText(errno));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) Refuse(folder, SystemErrorText(errno));
    if (!S_ISDIR(info.st_mode)) Refuse(folder, "フォルダではありません");
    if (info.st_uid != ::getuid()) Refuse(folder, "他のユーザーのものです");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) Refuse(folder, "他のユーザーも書き込めます");
}

}  // namespace

std::filesystem::path UserFolderPath(UserFolder folder) {
    if (folder == UserFolder::Cache) {
        if (std::filesystem::path cache = FromEnvironment("XDG_CACHE_HOME"); !cache.empty()) return cache / "rimtext";
        if (std::filesystem::path home = FromEnvironment("HOME"); !home.empty()) return home / ".cache" / "rimtext";
        return "/tmp/rimtext-cache-" + std::to_string(::getuid());
    }
    if (folder == UserFolder::Config) {
        if (std::filesystem::path config = FromEnvironment("XDG_CONFIG_HOME"); !config.empty())
            return config / "rimtext";
        if (std::filesystem::path home = FromEnvironment("HOME"); !home.empty()) return home / ".config" / "rimtext";
        return "/tmp/rimtext-config-" + std::to_string(::getuid());
    }
    if (std::filesystem::path runtime = FromEnvironment("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime / "rimtext";
    return "/tmp/rimtext-" + std::to_string(::getuid());
}

std::filesystem::path PrivateUserFolder(UserFolder folder) {
    const std::filesystem::path path = UserFolderPath(folder);
    EnsurePrivateFolder(path);
    return path;
}

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path() / "rimtext";
    return path;
}

std::filesystem::path ModulePath() {
    // Found once: the file a module was loaded from stays its file, and
    // every face lookup asks.
    static const std::filesystem::path module = [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr)
            return std::filesystem::path{};
        std::error_code error;
        std::filesystem::path path = std::filesystem::canonical(info.dli_fname, error);
        return error ? std::filesystem::path{} : path;
    }();
    return module;
}

std::filesystem::path ProgramFilePath(const std::filesystem::path& executable, const char* extension,
                                      UserFolder fallback) {
    const std::filesystem::path folder = executable.parent_path();
    const bool writable = ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
    return ProgramFilePath(executable, extension, fallback, writable);
}

}  // namespace rimtext
