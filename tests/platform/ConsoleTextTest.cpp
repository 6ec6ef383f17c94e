// The console's side of the standard streams on Windows: UTF-8 written in
// pieces, cut anywhere, shows as the console's own characters.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/windows/files/ConsoleText.h"

namespace rimtext {
namespace {

// A console screen of its own, read back cell by cell.
class ConsoleScreen : public ::testing::Test {
protected:
    void SetUp() override {
        screen_ = NewScreen();
        // A test started without a console of its own (ctest's pipes; Wine
        // gives a program started from a shell one that has no screens)
        // makes one; the test's output stays where the C library has it.
        if (screen_ == INVALID_HANDLE_VALUE) {
            FreeConsole();
            if (AllocConsole()) screen_ = NewScreen();
        }
        if (screen_ == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console can be had here";
        DWORD written = 0;
        if (!WriteConsoleW(screen_, L" ", 1, &written, nullptr))
            GTEST_SKIP() << "the console has no screen to write on (Wine without a display: run under xvfb-run)";
        SetConsoleCursorPosition(screen_, COORD{0, 0});
    }
    static HANDLE NewScreen() {
        return CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         CONSOLE_TEXTMODE_BUFFER, nullptr);
    }
    void TearDown() override {
        if (screen_ != nullptr && screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    }
    std::u16string FirstLine(std::size_t units) const {
        std::u16string text(units, u'\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen_, reinterpret_cast<wchar_t*>(text.data()), static_cast<DWORD>(units),
                                    COORD{0, 0}, &read);
        text.resize(read);
        return text;
    }
    HANDLE screen_ = nullptr;
};

TEST_F(ConsoleScreen, UnicodeTextCutAnywhereShowsWhole) {
    const std::unique_ptr<std::streambuf> buffer = MakeConsoleBuffer(screen_);
    std::ostream out(buffer.get());
    const std::string text = "袋文字 Å→□";  // three-, two- and one-byte characters
    // Each piece flushed on its own: a character's bytes arrive in two.
    for (std::size_t at = 0; at < text.size(); at += 2) out << text.substr(at, 2) << std::flush;
    EXPECT_EQ(FirstLine(7), u"袋文字 Å→□");
}

}  // namespace
}  // namespace rimtext
