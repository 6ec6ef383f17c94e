// rimtext-standin-comhost.exe: a stand-in for the host CAD that CAD mode
// attaches to through COM on Windows, for the tests.
//
//   rimtext-standin-comhost.exe --script FILE --dump FILE   serves until WM_CLOSE
//   rimtext-standin-comhost.exe --register PROGID           the class registered, not running
//   rimtext-standin-comhost.exe --unregister PROGID         the class removed

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "tests/hostlink/standin/StandInHost.h"
#include "tests/hostlink/standin/StandInIdentity.h"
#include "tests/hostlink/standin/StandInObjects.h"
#include "tests/hostlink/standin/StandInRegistration.h"

namespace {

using namespace rimtext::standin;

void Say(const std::wstring& text) {
    const std::wstring line = L"rimtext-standin-comhost: " + text + L"\n";
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), bytes.data(), length, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

std::wstring Wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    if (!wide.empty()) wide.pop_back();
    return wide;
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The host's main window, never shown: what HWND hands out and what
// the tests close the host through.
HWND MakeWindow(const Script& script) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const wchar_t* className = script.icadWindow ? kIcadWindowClass : kWindowClass;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    if (RegisterClassExW(&windowClass) == 0) return nullptr;
    const std::wstring title = L"Rimtext stand-in host - " + script.progId;
    HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
    if (window != nullptr && script.icadWindow) {
        CLIENTCREATESTRUCT client{nullptr, 0xFF00};
        if (CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 600, 400, window,
                            nullptr, instance, &client) == nullptr) {
            DestroyWindow(window);
            return nullptr;
        }
    }
    return window;
}

int Serve(const std::wstring& scriptPath, const std::wstring& dumpPath) {
    Script script;
    try {
        script = ReadScript(scriptPath);
    } catch (const ScriptError& error) {
        Say(Wide(error.what()));
        return 2;
    }
    Host host(script, dumpPath);
    if (std::wstring error = RegisterProgId(script.progId); !error.empty()) {
        Say(error);
        return 3;
    }
    if (std::wstring error = RegisterInterfaces(); !error.empty()) {
        Say(L"型ライブラリを登録できません: " + error);
        return 3;
    }
    HWND window = MakeWindow(script);
    if (window == nullptr) {
        Say(L"窓を作れません (" + std::to_wstring(GetLastError()) + L")");
        return 3;
    }
    IMessageFilter* filter = MakeMessageFilter(host);
    IMessageFilter* previous = nullptr;
    CoRegisterMessageFilter(filter, &previous);
    IDispatch* application = MakeApplication(host, window);
    DWORD cookie = 0;
    const HRESULT registered =
        RegisterActiveObject(application, StandInClsid(script.progId), ACTIVEOBJECT_STRONG, &cookie);
    if (FAILED(registered)) {
        wchar_t code[16];
        wsprintfW(code, L"0x%08lX", static_cast<unsigned long>(registered));
        Say(L"RegisterActiveObject に失敗しました (" + std::wstring(code) + L")");
        application->Release();
        return 3;
    }
    host.Ready(GetCurrentProcessId());

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // What the host held while it ran stays in the dump; the references
    // that COM lets go of now are not the caller's doing.
    host.Freeze();
    RevokeActiveObject(cookie, nullptr);
    CoDisconnectObject(application, 0);
    application->Release();
    CoRegisterMessageFilter(previous, nullptr);
    filter->Release();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring usage =
        L"使い方: rimtext-standin-comhost --script FILE --dump FILE | --register PROGID | --unregister PROGID";
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Say(L"COM を始められません");
        return 3;
    }
    int status = 2;
    const std::wstring first = argc > 1 ? argv[1] : L"";
    if (argc == 3 && (first == L"--register" || first == L"--unregister")) {
        const std::wstring error = first == L"--register" ? RegisterProgId(argv[2]) : UnregisterProgId(argv[2]);
        if (!error.empty()) Say(error);
        status = error.empty() ? 0 : 3;
    } else if (argc == 5 && first == L"--script" && std::wstring(argv[3]) == L"--dump") {
        status = Serve(argv[2], argv[4]);
    } else if (argc == 5 && first == L"--dump" && std::wstring(argv[3]) == L"--script") {
        status = Serve(argv[4], argv[2]);
    } else {
        Say(usage);
    }
    CoUninitialize();
    return status;
}
