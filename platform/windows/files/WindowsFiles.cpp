/*
 * Turns paths into the form the W calls take at any length and back, and opens and identifies
 * files. A path passes through SystemPath before it is opened here, and one the system reports
 * comes back through WithoutLongPrefix. IdentityOf takes a snapshot of an open file, to be
 * compared with a later one.
 */
#include "platform/windows/files/WindowsFiles.h"

#include "base/SystemError.h"

namespace rimtext {

namespace {

constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
constexpr wchar_t kLongUncPrefix[] = L"\\\\?\\UNC\\";
constexpr wchar_t kDevicePrefix[] = L"\\\\.\\";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::wstring SystemPath(const std::filesystem::path& path) {
    // MAX_PATH is 260, so the limit is 248: 247 units pass as they are, 248 are resolved and
    // prefixed.
    const std::wstring& native = path.native();
    // Room for the temporary names made beside a file (".XXXXXX") and for
    // a folder's own limit, 12 less than MAX_PATH.
    if (native.size() < MAX_PATH - 12 || StartsWith(native, kLongPrefix) || StartsWith(native, kDevicePrefix))
        return native;
    std::wstring full(native.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(native.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return native;  // the call that gets it says why
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (StartsWith(full, kLongPrefix) || StartsWith(full, kDevicePrefix)) return full;
    // \\server\share\a loses its two leading separators and becomes \\?\UNC\server\share\a.
    if (StartsWith(full, L"\\\\")) return kLongUncPrefix + full.substr(2);
    return kLongPrefix + full;
}

std::filesystem::path WithoutLongPrefix(std::wstring path) {
    // The share prefix begins with the plain one, so it is tested first; otherwise
    // \\?\UNC\server\share would come out as UNC\server\share.
    if (StartsWith(path, kLongUncPrefix)) return L"\\\\" + path.substr(wcslen(kLongUncPrefix));
    if (StartsWith(path, kLongPrefix)) return path.substr(wcslen(kLongPrefix));
    return path;
}

std::string ReasonOf(int error) { return WindowsErrorText(static_cast<unsigned long>(error)); }

Handle& Handle::operator=(Handle&& other) noexcept {
    // Assigning a handle to itself must not close it; any other source is emptied, so that one
    // owner closes it.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

Handle OpenForAttributes(const std::filesystem::path& path) {
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS; a failed open becomes an empty Handle.
    return Handle(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IdentityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    // Two 32-bit halves make one number: high 1 and low 2 give 4294967298.
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.lastWrite =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    identity.attributes = info.dwFileAttributes;
    return true;
}

std::filesystem::path FinalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return WithoutLongPrefix(std::move(path));
        }
        // Room to spare, so the strict comparison holds next time unless the path has grown
        // meanwhile.
        path.resize(length + 1);
    }
}

}  // namespace rimtext
