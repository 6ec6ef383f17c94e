#include "tests/hostlink/StandInComHost.h"

#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/Utf.h"
#include "tests/hostlink/standin/StandInIdentity.h"

namespace rimtext::test {

namespace {

std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (true) {
        const std::size_t tab = line.find('\t', at);
        fields.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) return fields;
        at = tab + 1;
    }
}

template <typename Number>
Number Parse(const std::string& text, std::string_view line) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("stand-in dump: not a number \"" + text + "\" in: " + std::string(line));
    return value;
}

std::string ReadShared(const std::filesystem::path& file) {
    // Shared for deletion too: the stand-in moves a new dump over this one
    // while it is read.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(handle);
    return bytes;
}

void WriteWhole(const std::filesystem::path& file, const std::string& bytes) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + Utf8(file.wstring()));
    DWORD written = 0;
    const bool ok = WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
                    written == bytes.size();
    CloseHandle(handle);
    if (!ok) throw std::runtime_error("cannot write " + Utf8(file.wstring()));
}

std::wstring ScriptProgId(const std::string& script) {
    std::size_t at = 0;
    while (at < script.size()) {
        std::size_t end = script.find('\n', at);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("progid\t", 0) == 0) return Wide(line.substr(7));
        at = end + 1;
    }
    return standin::kDefaultProgId;
}

// The stand-in with `arguments`, its standard error into `errors` (none:
// the test's own).
PROCESS_INFORMATION Start(const std::wstring& arguments, const std::filesystem::path& errors) {
    const std::filesystem::path program = StandInComHost::Program();
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE errorFile = INVALID_HANDLE_VALUE;
    if (!errors.empty()) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        errorFile = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (errorFile != INVALID_HANDLE_VALUE) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = nullptr;
            startup.hStdOutput = errorFile;
            startup.hStdError = errorFile;
        }
    }
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                        errorFile != INVALID_HANDLE_VALUE, 0, nullptr, nullptr, &startup, &process);
    const DWORD error = GetLastError();
    if (errorFile != INVALID_HANDLE_VALUE) CloseHandle(errorFile);
    if (!started)
        throw std::runtime_error("cannot start " + Utf8(program.wstring()) + " (" + std::to_string(error) + ")");
    return process;
}

DWORD RunAlone(const std::wstring& arguments) {
    PROCESS_INFORMATION process = Start(arguments, {});
    DWORD code = 99;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
    }
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

HWND ProcessWindow(DWORD process) {
    WindowSearch search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<WindowSearch*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner != wanted->process) return TRUE;
            if (std::wstring_view(name) != standin::kWindowClass &&
                std::wstring_view(name) != standin::kIcadWindowClass)
                return TRUE;
            wanted->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Whether the running object table hands out the ProgID's object.
bool InRunningObjectTable(const std::wstring& progId) {
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool running = false;
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromProgID(progId.c_str(), &clsid))) {
        IUnknown* object = nullptr;
        if (SUCCEEDED(GetActiveObject(clsid, nullptr, &object)) && object != nullptr) {
            running = true;
            object->Release();
        }
    }
    if (SUCCEEDED(initialised)) CoUninitialize();
    return running;
}

}  // namespace

std::string Utf8(std::wstring_view text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide strings");
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

const StandInDump::Entity* StandInDump::Find(std::int64_t id) const {
    for (const Entity& entity : entities)
        if (entity.id == id) return &entity;
    return nullptr;
}

StandInDump ParseStandInDump(std::string_view text) {
    StandInDump dump;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) continue;
        const std::vector<std::string> fields = Fields(line);
        const std::string& kind = fields[0];
        auto value = [&]() -> const std::string& {
            if (fields.size() != 2)
                throw std::runtime_error("stand-in dump: a line of two fields: " + std::string(line));
            return fields[1];
        };
        if (kind == "ready") {
            dump.ready = true;
            dump.pid = Parse<unsigned long>(value(), line);
        } else if (kind == "command") {
            dump.commands.push_back(value());
        } else if (kind == "prompt") {
            dump.prompts.push_back(value());
        } else if (kind == "erased") {
            dump.erased.push_back(Parse<std::int64_t>(value(), line));
        } else if (kind == "log") {
            dump.logs.push_back(value());
        } else if (kind == "live-objects") {
            dump.liveObjects = Parse<int>(value(), line);
        } else if (kind == "rejected") {
            dump.rejected = Parse<int>(value(), line);
        } else if (kind == "entity" && fields.size() >= 4) {
            StandInDump::Entity entity;
            entity.id = Parse<std::int64_t>(fields[1], line);
            entity.objectName = fields[2];
            entity.layer = fields[3];
            std::size_t at = 4;
            if (entity.objectName == "AcDbPolyline") {
                if (fields.size() < 6)
                    throw std::runtime_error("stand-in dump: a short polyline: " + std::string(line));
                entity.closed = fields[4] == "closed";
                const auto count = Parse<std::size_t>(fields[5], line);
                if (fields.size() != 6 + 2 * count)
                    throw std::runtime_error("stand-in dump: vertices miscounted: " + std::string(line));
                at = 6;
            }
            if (entity.objectName == "AcDbPolyline" || entity.objectName == "AcDbLine") {
                for (; at < fields.size(); ++at) entity.coordinates.push_back(Parse<double>(fields[at], line));
            } else {
                entity.fields.assign(fields.begin() + 4, fields.end());
            }
            dump.entities.push_back(std::move(entity));
        } else {
            throw std::runtime_error("stand-in dump: an unknown line: " + std::string(line));
        }
    }
    return dump;
}

StandInComHost::StandInComHost(const std::string& script) : progId_(ScriptProgId(script)) {
    static std::atomic<int> made{0};
    wchar_t temporary[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temporary);
    folder_ = std::filesystem::path(temporary) / (L"rimtext-standin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                  std::to_wstring(++made) + L"-" + std::to_wstring(GetTickCount64()));
    std::filesystem::create_directories(folder_);
    const std::filesystem::path scriptFile = folder_ / L"script.txt";
    dump_ = folder_ / L"dump.txt";
    WriteWhole(scriptFile, script);
    process_ = Start(L"--script \"" + scriptFile.wstring() + L"\" --dump \"" + dump_.wstring() + L"\"",
                     folder_ / L"errors.txt");

    try {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!Dump().ready) {
            if (WaitForSingleObject(process_.hProcess, 20) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(process_.hProcess, &code);
                throw std::runtime_error("the stand-in host ended (" + std::to_string(code) +
                                         ") before it was ready: " + ReadShared(folder_ / L"errors.txt"));
            }
            if (std::chrono::steady_clock::now() > end)
                throw std::runtime_error("the stand-in host was not ready within a minute");
        }
        window_ = ProcessWindow(process_.dwProcessId);
        if (window_ == nullptr) throw std::runtime_error("the stand-in host has no window");
        if (!InRunningObjectTable(progId_))
            throw std::runtime_error("the stand-in host's object is not in the running object table");
    } catch (...) {
        // No destructor runs for a constructor that throws.
        Stop(std::chrono::seconds(5));
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
}

StandInComHost::~StandInComHost() {
    Stop();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

StandInDump StandInComHost::Dump() const { return ParseStandInDump(ReadShared(dump_)); }

StandInDump StandInComHost::WaitForDump(const std::function<bool(const StandInDump&)>& until,
                                        std::chrono::milliseconds wait) const {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (true) {
        StandInDump dump = Dump();
        if (until(dump) || std::chrono::steady_clock::now() > end) return dump;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DWORD StandInComHost::Stop(std::chrono::milliseconds wait) {
    if (exitCode_) return *exitCode_;
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 10000);
    }
    DWORD code = 99;
    GetExitCodeProcess(process_.hProcess, &code);
    exitCode_ = code;
    return code;
}

bool StandInComHost::CanMakeWindows() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

std::filesystem::path StandInComHost::Program() {
    wchar_t name[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, name, MAX_PATH);
    return std::filesystem::path(name).parent_path() / L"rimtext-standin-comhost.exe";
}

DWORD StandInComHost::Register(const std::wstring& progId) { return RunAlone(L"--register \"" + progId + L"\""); }

DWORD StandInComHost::Unregister(const std::wstring& progId) { return RunAlone(L"--unregister \"" + progId + L"\""); }

namespace {

std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

}  // namespace

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments) {
    std::wstring commandLine = Quoted(program.wstring());
    for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {9999, "no pipe"};
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, program.parent_path().c_str(), &startup, &process);
    CloseHandle(writeEnd);
    ProgramRun run;
    if (!started) {
        CloseHandle(readEnd);
        return {9999, "not started"};
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, 120'000);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace rimtext::test
