// Drives rimtext.exe for tools/windows-screenshot.sh: starts a copy beside a
// fresh settings file, then shows the window, the about box and the font
// dialog in turn. At each it prints the shown window's place on the screen
// ("window LEFT TOP RIGHT BOTTOM", "about ...", "font ...") and waits for a
// line on its input, while the script takes the picture; "done" at the end.
//
//   rimtext_window_driver.exe

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "tests/winapp/WindowProbe.h"

namespace {

using rimtext::test::RunningWindow;

void Report(const char* what, HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    std::printf("%s %ld %ld %ld %ld\n", what, place.left, place.top, place.right, place.bottom);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

int Fail(const char* what) {
    std::printf("failed: %s\n", what);
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    const std::filesystem::path folder = std::filesystem::path(base) / L"rimtext-screenshot";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int status = 0;
    {
        RunningWindow window(rimtext::test::ThisProgramFolder() / "rimtext.exe", folder);
        HWND form = window.Form();
        if (form == nullptr) return Fail("no window");
        // Painted, and the focus where it lands at the start.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        Report("window", form);

        PostMessageW(form, WM_COMMAND, 201, 0);  // the popup menu's バージョン情報
        HWND about = window.Dialog(L"バージョン情報");
        if (about == nullptr) return Fail("no about box");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        Report("about", about);
        PostMessageW(about, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 200 && IsWindow(about); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

        HWND fontButton = window.Control(L"Button", RECT{180, 104, 229, 125});
        if (fontButton == nullptr) return Fail("no font button");
        PostMessageW(fontButton, BM_CLICK, 0, 0);
        HWND font = window.Dialog();
        if (font == nullptr) return Fail("no font dialog");
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        Report("font", font);
        PostMessageW(font, WM_COMMAND, IDCANCEL, 0);
        for (int i = 0; i < 200 && IsWindow(font); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

        PostMessageW(form, WM_CLOSE, 0, 0);
        if (window.WaitForExit() != 0) status = Fail("the window did not close");
    }
    std::filesystem::remove_all(folder);
    std::printf("done\n");
    std::fflush(stdout);
    return status;
}
