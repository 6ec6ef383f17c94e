#include "tests/hostlink/standin/StandInRegistration.h"

#include <windows.h>
#include <oleauto.h>

#include <filesystem>

#include "tests/hostlink/standin/StandInIdentity.h"

namespace rimtext::standin {

namespace {

// The type library's own identity.
constexpr GUID kLibraryId{0x6B1F2E90, 0x3C47, 0x4D5A, {0x8E, 0x13, 0x52, 0xA9, 0x0C, 0x7D, 0xE4, 0x31}};

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring Reason(const wchar_t* what, long code) {
    wchar_t number[16];
    wsprintfW(number, L"0x%08lX", code);
    return std::wstring(what) + L" (" + number + L")";
}

std::wstring SetDefault(const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) return Reason((L"HKEY_CLASSES_ROOT\\" + key + L" を作れません").c_str(), status);
    status = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return Reason((L"HKEY_CLASSES_ROOT\\" + key + L" に書けません").c_str(), status);
    return {};
}

template <typename T>
void Release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

}  // namespace

std::wstring RegisterProgId(const std::wstring& progId) {
    const std::wstring clsid = GuidText(StandInClsid(progId));
    for (const auto& [key, value] :
         {std::pair{progId, L"Rimtext stand-in host " + progId}, std::pair{progId + L"\\CLSID", clsid},
          std::pair{L"CLSID\\" + clsid, progId}, std::pair{L"CLSID\\" + clsid + L"\\ProgID", progId}}) {
        if (std::wstring error = SetDefault(key, value); !error.empty()) return error;
    }
    return {};
}

std::wstring UnregisterProgId(const std::wstring& progId) {
    for (const std::wstring& key : {progId, L"CLSID\\" + GuidText(StandInClsid(progId))}) {
        const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            return Reason((L"HKEY_CLASSES_ROOT\\" + key + L" を消せません").c_str(), status);
    }
    return {};
}

std::wstring RegisterInterfaces() {
    wchar_t folder[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, folder) == 0) return Reason(L"一時フォルダがわかりません", GetLastError());
    // One file for every stand-in: the proxies of every process that holds
    // one of the host's interfaces read it. Made under a name of this
    // process's own and moved into place, so that no reader sees half of it.
    const std::filesystem::path path = std::filesystem::path(folder) / L"rimtext-standin-comhost.tlb";
    std::filesystem::path own = path;
    own += L"." + std::to_wstring(GetCurrentProcessId());

    ICreateTypeLib2* library = nullptr;
    ITypeLib* standard = nullptr;
    ITypeInfo* dispatch = nullptr;
    ITypeLib* made = nullptr;
    HRESULT result = CreateTypeLib2(SYS_WIN64, own.c_str(), &library);
    std::wstring error;
    if (FAILED(result)) {
        error = Reason(L"CreateTypeLib2", result);
    } else {
        library->SetGuid(kLibraryId);
        library->SetName(const_cast<wchar_t*>(L"RimtextStandInHost"));
        library->SetVersion(1, 0);
        library->SetLcid(LOCALE_NEUTRAL);
        result = LoadTypeLib(L"stdole2.tlb", &standard);
        if (SUCCEEDED(result)) result = standard->GetTypeInfoOfGuid(IID_IDispatch, &dispatch);
        if (FAILED(result)) error = Reason(L"stdole2.tlb の IDispatch", result);
    }
    const std::pair<const wchar_t*, GUID> interfaces[] = {
        {L"StandInApplication", kApplicationIid}, {L"StandInEntity", kEntityIid}, {L"StandInText", kTextIid}};
    for (const auto& [name, iid] : interfaces) {
        if (!error.empty()) break;
        ICreateTypeInfo* info = nullptr;
        HREFTYPE reference = 0;
        result = library->CreateTypeInfo(const_cast<wchar_t*>(name), TKIND_DISPATCH, &info);
        if (SUCCEEDED(result)) result = info->SetGuid(iid);
        if (SUCCEEDED(result)) result = info->AddRefTypeInfo(dispatch, &reference);
        if (SUCCEEDED(result)) result = info->AddImplType(0, reference);
        if (SUCCEEDED(result)) result = info->LayOut();
        Release(info);
        if (FAILED(result)) error = Reason(name, result);
    }
    if (error.empty()) {
        result = library->SaveAllChanges();
        if (FAILED(result)) error = Reason(L"SaveAllChanges", result);
    }
    if (error.empty()) {
        // Another stand-in may have put it there first: the same library.
        if (!MoveFileExW(own.c_str(), path.c_str(), 0)) DeleteFileW(own.c_str());
        result = library->QueryInterface(IID_ITypeLib, reinterpret_cast<void**>(&made));
        if (SUCCEEDED(result)) result = RegisterTypeLib(made, const_cast<wchar_t*>(path.c_str()), nullptr);
        if (FAILED(result)) error = Reason(L"RegisterTypeLib", result);
    } else {
        DeleteFileW(own.c_str());
    }
    Release(made);
    Release(dispatch);
    Release(standard);
    Release(library);
    return error;
}

}  // namespace rimtext::standin
