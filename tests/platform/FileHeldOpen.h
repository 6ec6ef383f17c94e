#pragma once
// What the Windows file tests share: another program with a file open, as
// a CAD holds a drawing, and the message of a refusal. Windows build only.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/UserError.h"

namespace rimtext::test {

// A handle on `path` opened with `access`, letting others do what `share`
// allows, until it is closed or goes.
class FileHeldOpen {
public:
    FileHeldOpen(const std::filesystem::path& path, DWORD access, DWORD share)
        : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~FileHeldOpen() { Close(); }
    FileHeldOpen(const FileHeldOpen&) = delete;
    FileHeldOpen& operator=(const FileHeldOpen&) = delete;
    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
    // The file's first kilobyte as this handle reads it.
    std::string ReadAll() const {
        std::string bytes(1024, '\0');
        DWORD got = 0;
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
        ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        bytes.resize(got);
        return bytes;
    }
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

// The message of the UserError `work` throws, or nullopt.
template <typename Work>
std::optional<std::string> Refusal(Work work) {
    try {
        work();
    } catch (const UserError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

}  // namespace rimtext::test
