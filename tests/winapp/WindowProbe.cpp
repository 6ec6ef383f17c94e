#include "tests/winapp/WindowProbe.h"

#include <stdexcept>
#include <thread>

namespace rimtext::test {

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             5000, &got))
        return {};
    text.resize(static_cast<std::size_t>(got));
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

RECT PlaceInParent(HWND window) {
    RECT place;
    GetWindowRect(window, &place);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

RunningWindow::RunningWindow(const std::filesystem::path& program, const std::filesystem::path& folder)
    : folder_(folder) {
    const std::filesystem::path copy = folder / program.filename();
    std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
    std::wstring commandLine = L"\"" + copy.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process_))
        throw std::runtime_error("cannot start " + copy.string() + " (" + std::to_string(GetLastError()) + ")");
    WaitForInputIdle(process_.hProcess, 30000);
}

RunningWindow::~RunningWindow() {
    if (process_.hProcess != nullptr) {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 10000);
        }
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
}

namespace {

struct Search {
    DWORD process;
    const wchar_t* className;
    std::wstring caption;
    bool anyCaption;
    HWND found;
};

BOOL CALLBACK FindTop(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    if (ClassName(window) != search->className) return TRUE;
    if (!search->anyCaption && WindowText(window) != search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

HWND WaitForTop(DWORD process, const wchar_t* className, const std::wstring& caption, bool anyCaption,
                std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    do {
        Search search{process, className, caption, anyCaption, nullptr};
        EnumWindows(FindTop, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
}

}  // namespace

HWND RunningWindow::Form(std::chrono::milliseconds wait) {
    if (form_ != nullptr && IsWindow(form_)) return form_;
    // FindWindowW finds the class and caption; the process tells this
    // program's copy from any other.
    const auto end = std::chrono::steady_clock::now() + wait;
    do {
        for (HWND at = FindWindowW(L"TForm1", L"Rimtext"); at != nullptr;
             at = FindWindowExW(nullptr, at, L"TForm1", L"Rimtext")) {
            DWORD process = 0;
            GetWindowThreadProcessId(at, &process);
            if (process == process_.dwProcessId) return form_ = at;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
}

std::vector<FoundControl> RunningWindow::Controls() {
    std::vector<FoundControl> found;
    HWND form = Form();
    if (form == nullptr) return found;
    EnumChildWindows(
        form,
        [](HWND window, LPARAM data) -> BOOL {
            auto* out = reinterpret_cast<std::vector<FoundControl>*>(data);
            out->push_back({window, ClassName(window), WindowText(window), PlaceInParent(window), GetParent(window)});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND RunningWindow::Control(const std::wstring& className, RECT place, HWND parent) {
    if (parent == nullptr) parent = Form();
    for (const FoundControl& control : Controls())
        if (control.parent == parent && control.className == className && control.place.left == place.left &&
            control.place.top == place.top)
            return control.window;
    return nullptr;
}

HWND RunningWindow::Dialog(const std::wstring& caption, std::chrono::milliseconds wait) {
    return WaitForTop(process_.dwProcessId, L"#32770", caption, caption.empty(), wait);
}

int RunningWindow::WaitForExit(std::chrono::milliseconds wait) {
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

std::wstring MessageBoxText(HWND box) { return WindowText(GetDlgItem(box, 0xFFFF)); }

bool ShowsIcon(HWND dialog) {
    bool icon = false;
    EnumChildWindows(
        dialog,
        [](HWND window, LPARAM data) -> BOOL {
            RECT area{};
            GetClientRect(window, &area);
            if (ClassName(window) == L"Static" && IsWindowVisible(window) &&
                (GetWindowLongW(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && area.right > 0 && area.bottom > 0 &&
                SendMessageW(window, STM_GETICON, 0, 0) != 0)
                *reinterpret_cast<bool*>(data) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&icon));
    return icon;
}

std::filesystem::path ThisProgramFolder() {
    wchar_t name[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, name, MAX_PATH);
    return std::filesystem::path(name).parent_path();
}

std::vector<std::wstring> SectionLines(const std::filesystem::path& file) {
    std::vector<wchar_t> buffer(32768);
    const DWORD length =
        GetPrivateProfileSectionW(L"Rimkit", buffer.data(), static_cast<DWORD>(buffer.size()), file.wstring().c_str());
    std::vector<std::wstring> lines;
    for (DWORD at = 0; at < length;) {
        const std::wstring line(buffer.data() + at);
        if (line.empty()) break;
        lines.push_back(line);
        at += static_cast<DWORD>(line.size()) + 1;
    }
    return lines;
}

}  // namespace rimtext::test
