#pragma once
// The COM stand-in host (rimtext-standin-comhost.exe, beside the test
// program) as the Windows tests use it: started on a script, waited for
// until its application object is in the running object table, its drawing
// read back from the dump it keeps, and stopped.
//
// A script is the stand-in's: UTF-8, one directive a line, fields by TAB
// (see standin/StandInHost.cpp, ReadScript). Tests that run at the same time
// give their stand-ins ProgIDs of their own (`progid` in the script).

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rimtext::test {

// The dump: what the stand-in's drawing holds and what it was asked.
struct StandInDump {
    struct Entity {
        std::int64_t id = 0;
        std::string objectName;  // "AcDbText", "AcDbLine", "AcDbMText", "AcDbPolyline"
        std::string layer;
        // What follows the layer: a TEXT's script fields (style, x, y, z,
        // rotation, height, width, oblique, flags, alignment, ax, ay, az,
        // string); an MTEXT's string.
        std::vector<std::string> fields;
        // A LINE's two points, a POLYLINE's vertices: x, y, x, y, ...
        std::vector<double> coordinates;
        bool closed = false;  // POLYLINE
    };

    bool ready = false;
    unsigned long pid = 0;
    std::vector<std::string> commands;  // as sent, a carriage return shown as \r
    std::vector<std::string> prompts;
    std::vector<Entity> entities;  // the model space
    std::vector<std::int64_t> erased;
    std::vector<std::string> logs;  // what the host did with the commands
    int liveObjects = -1;           // objects handed out and not yet released
    int rejected = 0;               // calls rejected so far

    const Entity* Find(std::int64_t id) const;
};

// Throws std::runtime_error on a line it does not know.
StandInDump ParseStandInDump(std::string_view text);

class StandInComHost {
public:
    // Starts the stand-in on `script` in a folder of its own and waits until
    // its application object is registered; throws std::runtime_error when
    // it ends first or does not get there within a minute.
    explicit StandInComHost(const std::string& script);
    ~StandInComHost();
    StandInComHost(const StandInComHost&) = delete;
    StandInComHost& operator=(const StandInComHost&) = delete;

    const std::wstring& ProgId() const { return progId_; }
    DWORD ProcessId() const { return process_.dwProcessId; }
    HWND Window() const { return window_; }
    const std::filesystem::path& Folder() const { return folder_; }

    StandInDump Dump() const;
    // The dump once `until` holds of it (polled); the last one read when it
    // does not within `wait`.
    StandInDump WaitForDump(const std::function<bool(const StandInDump&)>& until,
                            std::chrono::milliseconds wait = std::chrono::seconds(30)) const;

    // Posts WM_CLOSE to its window and waits; ends it (exit code 99) when it
    // has not ended within `wait`. The exit code; again the same.
    DWORD Stop(std::chrono::milliseconds wait = std::chrono::seconds(30));

    // Whether Wine can make windows here (it cannot without a display); the
    // stand-in's window is what HWND hands out and what stops it.
    static bool CanMakeWindows();
    // The program beside the running test program.
    static std::filesystem::path Program();
    // Runs `--register PROGID` or `--unregister PROGID` alone; its exit code.
    static DWORD Register(const std::wstring& progId);
    static DWORD Unregister(const std::wstring& progId);

private:
    std::filesystem::path folder_;
    std::filesystem::path dump_;
    std::wstring progId_;
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
    std::optional<DWORD> exitCode_;
};

// A program run to its end, its standard output and error together, as a
// console shows them.
struct ProgramRun {
    DWORD exitCode = 0;
    std::string output;
};
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments);

std::string ReadBytes(const std::filesystem::path& file);

// UTF-8 and UTF-16 for the tests' comparisons.
std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view text);

}  // namespace rimtext::test
