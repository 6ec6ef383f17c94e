#include "platform/windows/files/ConsoleText.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

namespace rimtext {

namespace {

// How many of the `size` bytes end on a whole UTF-8 character: a character
// cut at the end waits for its rest.
std::size_t WholeCharacters(const char* bytes, std::size_t size) {
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;  // not UTF-8 there: passed on as it is (shown as U+FFFD)
}

// A console's stream: UTF-8 in, the console's characters out.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int_type overflow(int_type c) override {
        if (!Flush()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    bool Flush() {
        const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
        // A buffer of one cut character only: it cannot wait longer.
        std::size_t whole = WholeCharacters(pbase(), held);
        if (whole == 0 && held == sizeof buffer_) whole = held;
        bool written = true;
        if (whole > 0) {
            const int units = MultiByteToWideChar(CP_UTF8, 0, pbase(), static_cast<int>(whole), nullptr, 0);
            std::wstring text(static_cast<std::size_t>(units), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, pbase(), static_cast<int>(whole), text.data(), units);
            for (std::size_t at = 0; at < text.size() && written;) {
                DWORD done = 0;
                written = WriteConsoleW(console_, text.data() + at, static_cast<DWORD>(text.size() - at), &done,
                                        nullptr) != 0 &&
                          done > 0;
                at += done;
            }
        }
        const std::size_t rest = held - whole;
        std::memmove(buffer_, pbase() + whole, rest);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(static_cast<int>(rest));
        return written;
    }

    HANDLE console_;
    char buffer_[4096];
};

// The console behind a standard handle, if it is one.
HANDLE ConsoleOf(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
    // The progress line's "\r\033[K" clears the line rather than showing.
    SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return handle;
}

}  // namespace

void ConnectStandardStreams() {
    // Bytes as they are where the streams are redirected.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The buffers outlive the streams' last flush at exit: never freed.
    if (const HANDLE console = ConsoleOf(STD_OUTPUT_HANDLE)) std::cout.rdbuf(MakeConsoleBuffer(console).release());
    if (const HANDLE console = ConsoleOf(STD_ERROR_HANDLE)) std::cerr.rdbuf(MakeConsoleBuffer(console).release());
}

std::unique_ptr<std::streambuf> MakeConsoleBuffer(void* console) {
    return std::make_unique<ConsoleBuffer>(static_cast<HANDLE>(console));
}

}  // namespace rimtext
