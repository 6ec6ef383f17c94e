// Ctrl-C, Ctrl-Break and the console's closing in the middle of a run: the
// temporary files go, the target stays as it was. Wine raises no console
// event in a program without a console (GenerateConsoleCtrlEvent fails
// there), so the tests run the handler's routine themselves: directly, and
// in a child process that then ends as the default handler ends it
// (ExitProcess), which is what closes the file's last handle. And a run
// killed outright, which leaves no scratch file. Windows build only.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/DrawingFile.h"
#include "platform/files/FileReplacement.h"
#include "platform/files/OutputFile.h"
#include "platform/files/ScratchFile.h"
#include "platform/files/SignalCleanup.h"
#include "platform/windows/files/ConsoleCleanup.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Listing(const fs::path& folder) { return test::FolderListing(folder); }

struct EventCase {
    const char* name;
    DWORD event;
};
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

const EventCase kEvents[] = {{"CtrlC", CTRL_C_EVENT},
                             {"CtrlBreak", CTRL_BREAK_EVENT},
                             {"ConsoleClosed", CTRL_CLOSE_EVENT},
                             {"Logoff", CTRL_LOGOFF_EVENT},
                             {"Shutdown", CTRL_SHUTDOWN_EVENT}};

class ConsoleEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(ConsoleEvents, RemoveTheRegisteredFilesAndTakeTheirCourse) {
    const test::TempDir dir;
    const fs::path registered = dir / "out.dxf.AbCdEf";
    const fs::path released = dir / "out.dxf.GhIjKl";
    test::WriteFileBytes(registered, "half");
    test::WriteFileBytes(released, "renamed meanwhile");
    SignalCleanup cleanup(registered.native());
    {
        SignalCleanup gone(released.native());
        gone.Release();
    }
    EXPECT_FALSE(RunConsoleCleanup(GetParam().event)) << "the event must go on to the next handler";
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf.GhIjKl file"});
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleEvents, ::testing::ValuesIn(kEvents),
                         [](const ::testing::TestParamInfo<EventCase>& row) { return std::string(row.param.name); });

TEST(ConsoleCleanup, OtherEventsRemoveNothing) {
    const test::TempDir dir;
    const fs::path registered = dir / "out.dxf.AbCdEf";
    test::WriteFileBytes(registered, "half");
    SignalCleanup cleanup(registered.native());
    EXPECT_FALSE(RunConsoleCleanup(3));  // no console event has this number
    EXPECT_TRUE(fs::exists(registered));
}

// A Japanese name, and one past MAX_PATH, are removed as well.
TEST(ConsoleCleanup, RemovesJapaneseAndLongNames) {
    const test::TempDir dir;
    fs::path folder = dir.Path() / u8"図面フォルダ";
    for (int i = 0; i < 24; ++i) folder /= u8"フォルダの名前はすこし長め";
    fs::create_directories(folder);
    const fs::path japanese = dir.Path() / u8"図面フォルダ" / u8"袋.dxf.AbCdEf";
    const fs::path longName = folder / u8"袋.dxf.GhIjKl";
    test::WriteFileBytes(japanese, "half");
    test::WriteFileBytes(longName, "half");
    SignalCleanup first(japanese.native());
    SignalCleanup second(longName.native());
    RunConsoleCleanup(CTRL_C_EVENT);
    EXPECT_FALSE(fs::exists(japanese));
    EXPECT_FALSE(fs::exists(longName));
}

// ---- In a run that Ctrl-C ends ----

constexpr char kChildFolder[] = "RIMTEXT_CONSOLE_CHILD_FOLDER";
constexpr char kChildWhat[] = "RIMTEXT_CONSOLE_CHILD_WHAT";
constexpr UINT kEndedByCtrlC = STATUS_CONTROL_C_EXIT;
constexpr UINT kKilled = 9;

// The child's side: a run part way through its output when Ctrl-C comes.
// Skipped unless the parent started it.
TEST(ConsoleCleanupChild, EndsByCtrlCPartWay) {
    const std::optional<std::string> folder = test::EnvironmentVariable(kChildFolder);
    const std::optional<std::string> what = test::EnvironmentVariable(kChildWhat);
    if (!folder || !what) GTEST_SKIP() << "run by ConsoleCleanup.ARunEndedByCtrlC...";
    const fs::path dir = fs::path(std::u8string(folder->begin(), folder->end()));
    std::optional<OutputFile> output;
    std::optional<DrawingFile> drawing;
    std::unique_ptr<DocumentOutput> replacement;
    if (*what == "scratch") {
        // Killed outright, as the task manager ends a program: no handler
        // runs, and the system closes the file, which goes.
        const std::unique_ptr<ScratchFile> scratch = OpenScratchFile();
        scratch->Write(std::string(1 << 20, 'x'));
        TerminateProcess(GetCurrentProcess(), kKilled);
    }
    if (*what == "output") {
        output.emplace(dir / "out.dxf");
        output->Write(std::string(1 << 20, 'x'));
    } else {
        drawing.emplace(dir / "plan.dxf");
        replacement = drawing->OpenReplacement();
        replacement->Write(std::string(1 << 20, 'x'));
    }
    RunConsoleCleanup(CTRL_C_EVENT);
    // What the default handler then does.
    ExitProcess(kEndedByCtrlC);
}

// Runs this test program's child test with `what` in `folder`; its exit
// code.
DWORD RunChild(const fs::path& folder, const std::string& what) {
    const std::u8string folderText = folder.u8string();
    const test::ScopedVariable childFolder(kChildFolder, std::string(folderText.begin(), folderText.end()));
    const test::ScopedVariable childWhat(kChildWhat, what);
    wchar_t self[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=ConsoleCleanupChild.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return static_cast<DWORD>(-1);
    WaitForSingleObject(process.hProcess, 120'000);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(ConsoleCleanup, ARunEndedByCtrlCLeavesTheTargetAndNoTemporaryFile) {
    const test::TempDir dir;
    const fs::path folder = dir.Path() / u8"図面";
    fs::create_directory(folder);
    test::WriteFileBytes(folder / "out.dxf", "old");
    EXPECT_EQ(RunChild(folder, "output"), kEndedByCtrlC);
    EXPECT_EQ(test::ReadFileBytes(folder / "out.dxf"), "old");
    EXPECT_EQ(Listing(folder), std::vector<std::string>{"out.dxf file"});
}

TEST(ConsoleCleanup, AConversionEndedByCtrlCLeavesTheDrawingAndNoTemporaryFile) {
    const test::TempDir dir;
    const fs::path folder = dir.Path() / u8"図面";
    fs::create_directory(folder);
    test::WriteFileBytes(folder / "plan.dxf", "old drawing");
    test::WriteFileBytes(folder / "plan.bak", "older drawing");
    EXPECT_EQ(RunChild(folder, "drawing"), kEndedByCtrlC);
    EXPECT_EQ(test::ReadFileBytes(folder / "plan.dxf"), "old drawing");
    EXPECT_EQ(test::ReadFileBytes(folder / "plan.bak"), "older drawing");
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"plan.bak file", "plan.dxf file"}));
}

// Not a console event, but the end a scratch file must survive too: the
// file is deleted on close, which the system does for a killed process.
TEST(ScratchFileOnWindows, AKilledRunLeavesNoScratchFile) {
    const test::TempDir dir;
    const fs::path folder = dir.Path() / u8"一時";
    fs::create_directory(folder);
    const std::u8string folderText = folder.u8string();
    const test::ScopedVariable temporary("TMP", std::string(folderText.begin(), folderText.end()));
    EXPECT_EQ(RunChild(dir.Path(), "scratch"), kKilled);
    EXPECT_EQ(Listing(folder), std::vector<std::string>{});
}

}  // namespace
}  // namespace rimtext
