#pragma once
// What the Windows twins of platform/files share: paths as the W calls take
// them, a handle closed on every road, the identity of an open file, and
// the calls' reasons in the program's words.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace rimtext {

// `path` for the W calls. A path of MAX_PATH or more is made absolute and
// given the "\\?\" prefix ("\\?\UNC\" for a share), past which Windows has
// no length limit; the prefix turns off the system's own reading of "/",
// "." and "..", so the path is resolved first. Shorter paths stay as they
// are.
std::wstring SystemPath(const std::filesystem::path& path);

// A path without the "\\?\" prefix that the system's answers may carry
// ("\\?\UNC\server\share" is "\\server\share"), for messages and names.
std::filesystem::path WithoutLongPrefix(std::wstring path);

// The error of the last call as the platform's calls report it.
inline int LastError() { return static_cast<int>(GetLastError()); }

// The reason of `error` in the program's words.
std::string ReasonOf(int error);

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE Get() const { return handle_; }
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void Close() {
        if (handle_ != nullptr) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// Opens an existing file or folder to read its attributes only, following
// links, sharing everything: no other program is kept from anything.
Handle OpenForAttributes(const std::filesystem::path& path);

// Which file an open handle is, and as it was: another program's save
// either replaces the file or writes it anew, which moves its last write
// time (100 ns steps on NTFS).
struct FileIdentity {
    DWORD volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint64_t lastWrite = 0;
    DWORD attributes = 0;
};
bool IdentityOf(HANDLE file, FileIdentity& identity);
// The same file (volume and index), whatever has happened to it since.
inline bool SameObject(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}
// The same file, unchanged.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return SameObject(a, b) && a.size == b.size && a.lastWrite == b.lastWrite;
}

// The full path of an open file, links resolved; empty when the system
// cannot tell (the error in GetLastError).
std::filesystem::path FinalPathOf(HANDLE file);

}  // namespace rimtext
