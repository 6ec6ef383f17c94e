// INI files through the private-profile calls (GetPrivateProfileStringW,
// WritePrivateProfileStringW), and the one thing they do not do: make a
// file Unicode.
#include "platform/files/PrivateProfile.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "base/SystemError.h"

namespace rimtext {

namespace {

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

const wchar_t* WidePointer(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The reasons a settings file is refused, in the words the program gives
// the C library's.
std::string ReasonOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return SystemErrorText(ENOENT);
    case ERROR_ACCESS_DENIED:
        return SystemErrorText(EACCES);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return SystemErrorText(EBUSY);
    case ERROR_WRITE_PROTECT:
        return SystemErrorText(EROFS);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return SystemErrorText(ENOSPC);
    case ERROR_FILENAME_EXCED_RANGE:
        return SystemErrorText(ENAMETOOLONG);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return SystemErrorText(ENOMEM);
    case ERROR_INVALID_NAME:
        return "名前に使えない文字があります";
    case 0:
        // A refusal that names no reason.
        return "システムが書き込みを拒否しました";
    default:
        return "システムエラー " + std::to_string(error);
    }
}

std::string LastReason() { return ReasonOf(GetLastError()); }

// Writes all of `bytes`; false with the reason left in GetLastError.
bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::optional<std::u16string> ReadProfileValue(const std::filesystem::path& file, std::u16string_view section,
                                               std::u16string_view key) {
    const std::wstring sectionName = Wide(section);
    const std::wstring keyName = Wide(key);
    std::wstring buffer(kProfileBufferUnits, L'\0');
    DWORD units = GetPrivateProfileStringW(sectionName.c_str(), keyName.c_str(), L"", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), file.c_str());
    if (units == 0) {
        // Empty or missing: only a missing key gives a default back, and
        // an empty value cannot be this one.
        units = GetPrivateProfileStringW(sectionName.c_str(), keyName.c_str(), L"-", buffer.data(),
                                         static_cast<DWORD>(buffer.size()), file.c_str());
        if (units == 1 && buffer[0] == L'-') return std::nullopt;
        return std::u16string();
    }
    return std::u16string(buffer.begin(), buffer.begin() + units);
}

std::optional<std::string> WriteProfileValue(const std::filesystem::path& file, std::u16string_view section,
                                             std::u16string_view key, std::u16string_view value) {
    const std::u16string sectionName(section);
    const std::u16string keyName(key);
    const std::u16string text(value);
    SetLastError(0);
    if (WritePrivateProfileStringW(WidePointer(sectionName), WidePointer(keyName), WidePointer(text), file.c_str()))
        return std::nullopt;
    return LastReason();
}

void ForgetCachedProfile(const std::filesystem::path& file) {
    // All three names left out: the documented way to have the calls drop
    // what they hold of the file.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
}

std::optional<std::string> WriteUnicodeProfile(const std::filesystem::path& file, std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + 2 * text.size());
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    // A name of its own beside the file, so that the rename stays on one
    // volume; CREATE_NEW never opens another's file.
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::filesystem::path temporary;
    for (unsigned attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = file;
        temporary += L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) +
                     L"-" + std::to_wstring(attempt);
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return LastReason();
    }
    if (handle == INVALID_HANDLE_VALUE) return LastReason();
    const bool written = WriteAll(handle, bytes) && FlushFileBuffers(handle);
    const DWORD writeError = GetLastError();
    CloseHandle(handle);
    if (!written || !MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = written ? GetLastError() : writeError;
        DeleteFileW(temporary.c_str());
        return ReasonOf(error);
    }
    ForgetCachedProfile(file);
    return std::nullopt;
}

std::u16string ProfileAnsiText(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), needed);
    return std::u16string(text.begin(), text.end());
}

std::optional<std::string> ProfileAnsiBytes(std::u16string_view text) {
    if (text.empty()) return std::string();
    const std::wstring wide = Wide(text);
    const int units = static_cast<int>(wide.size());
    // As the calls write a file: the code page's best fit, "?" for the rest.
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), units, bytes.data(), needed, nullptr, nullptr);
    if (ProfileAnsiText(bytes) != text) return std::nullopt;
    return bytes;
}

}  // namespace rimtext
