// INI files through the private-profile calls (GetPrivateProfileStringW,
// WritePrivateProfileStringW), and the ANSI code page they read and write.
#include "platform/files/PrivateProfile.h"

#include <windows.h>

#include <string>

#include "base/SystemError.h"

namespace rimtext {

namespace {

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

const wchar_t* WidePointer(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The system's reason for the last refusal, in the program's words.
std::string LastReason() {
    const DWORD error = GetLastError();
    // A refusal that leaves no error code behind.
    return error == 0 ? "システムが書き込みを拒否しました" : WindowsErrorText(error);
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
