#pragma once
// What the COM stand-in host and the tests that start it agree on: the
// interface identities of the host's automation, the class each ProgID is
// registered under, and the window classes it shows.

#include <windows.h>

#include <cstdint>
#include <string_view>

namespace rimtext::standin {

// The host's application, entity and text interfaces.
inline constexpr GUID kApplicationIid{0xD48F17B7, 0x773E, 0x4238, {0xA6, 0xC6, 0xB2, 0xBB, 0xEB, 0xAA, 0x9A, 0x1E}};
inline constexpr GUID kEntityIid{0xFFE64704, 0xCEBD, 0x4C88, {0xA8, 0x67, 0xE7, 0xC8, 0x21, 0xAF, 0xE4, 0x88}};
inline constexpr GUID kTextIid{0x9CD7E38D, 0x0003, 0x410D, {0xB6, 0xDF, 0xDE, 0x36, 0xFD, 0x19, 0x08, 0x50}};

inline constexpr wchar_t kDefaultProgId[] = L"BricscadApp.AcadApplication";
inline constexpr wchar_t kWindowClass[] = L"RimtextStandInHost";
inline constexpr wchar_t kIcadWindowClass[] = L"IntelliCADApplicationWindow";

// The class of a ProgID: a fixed GUID of the stand-in's own whose first
// field is the FNV-1a hash of the ProgID in ASCII lower case (the registry
// does not tell the case of key names apart), so that stand-ins of two
// ProgIDs can run at once.
inline GUID StandInClsid(std::wstring_view progId) {
    std::uint32_t hash = 2166136261u;
    for (wchar_t c : progId) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 16777619u;
    }
    return GUID{hash, 0x5D1E, 0x4C3A, {0x9F, 0x27, 0x61, 0xB0, 0x3E, 0x48, 0xA7, 0xC2}};
}

}  // namespace rimtext::standin
