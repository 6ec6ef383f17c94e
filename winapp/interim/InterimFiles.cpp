// Stand-ins for the parts of the Windows twin of platform/files that the
// window needs and that are not built yet: the executable's path, the
// program's own files beside it, the output file and the CAD-mode file's
// lock. Compiled only while platform/windows/files lacks them (see
// winapp/CMakeLists.txt); the twin's own code replaces this file.
#include <windows.h>

#include <io.h>

#include <string>
#include <vector>

#include "base/DocumentOutput.h"
#include "base/Paths.h"
#include "base/UserError.h"
#include "platform/files/ExecutablePath.h"
#include "platform/files/FileLock.h"
#include "platform/files/OutputFile.h"

namespace rimtext {

namespace {

std::string Named(const std::filesystem::path& path, const char* what) {
    return path.string() + " " + what + " (GetLastError " + std::to_string(GetLastError()) + ")";
}

// The bytes go to a file beside the target, which replaces it whole once
// the document is complete.
class ReplacingOutput final : public DocumentOutput {
public:
    explicit ReplacingOutput(const std::filesystem::path& target) : target_(target) {
        temporary_ = target;
        temporary_ += L".rimtext-new";
        file_ =
            CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) throw UserError(Named(target_, "に書き込めません"));
    }
    ~ReplacingOutput() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (!committed_) DeleteFileW(temporary_.c_str());
    }
    void Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
            if (!WriteFile(file_, bytes.data(), chunk, &written, nullptr) || written == 0)
                throw UserError(Named(target_, "に書き込めません"));
            bytes.remove_prefix(written);
        }
    }
    void Commit() override {
        if (!FlushFileBuffers(file_)) throw UserError(Named(target_, "に書き込めません"));
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw UserError(Named(target_, "に書き込めません"));
        committed_ = true;
    }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool committed_ = false;
};

}  // namespace

std::filesystem::path ExecutablePath() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) return std::filesystem::path(std::wstring(name.data(), length));
        name.resize(name.size() * 2);
    }
}

std::filesystem::path ProgramFilePath(const std::filesystem::path& executable, const char* extension,
                                      UserFolder fallback) {
    return ProgramFilePath(executable, extension, fallback, true);
}

std::filesystem::path ProgramFilePath(const std::filesystem::path& executable, const char* extension, UserFolder,
                                      bool besideExecutable) {
    if (besideExecutable) return WithExtension(executable, extension);
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    const std::filesystem::path base =
        length > 0 && length < MAX_PATH ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    return WithExtension(base / L"rimtext" / executable.filename(), extension);
}

std::unique_ptr<DocumentOutput> OpenOutputFile(const std::filesystem::path& target) {
    return std::make_unique<ReplacingOutput>(target);
}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lockFile) {
    HANDLE file = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw UserError(Named(lockFile, "を開けません"));
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        CloseHandle(file);
        throw UserError(Named(lockFile, "をロックできません"));
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
    if (fd_ < 0) CloseHandle(file);
}

ExclusiveFileLock::~ExclusiveFileLock() {
    if (fd_ < 0) return;
    auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    _close(fd_);
}

}  // namespace rimtext
