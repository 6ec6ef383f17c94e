// Prints what this system's code pages make of every character and byte:
// for each code page that drawings name, each character of the Basic
// Multilingual Plane it can encode ("E U+XXXX bytes") and each sequence of
// one or two bytes it decodes ("D bytes U+XXXX ..."). The Linux build
// (iconv) and the Windows build (the Windows conversion calls) print the
// same table where the two systems agree; tools/build-windows.sh sets them
// side by side.
#include <cstdio>
#include <set>
#include <string>

#include "platform/files/CodePageNames.h"
#include "platform/files/TextEncoding.h"

namespace {

void PrintBytes(std::FILE* out, const std::string& bytes) {
    for (const char byte : bytes) std::fprintf(out, "%02X", static_cast<unsigned char>(byte));
}

void PrintDecoded(std::FILE* out, const rimtext::CodePage& codePage, const std::string& bytes) {
    const std::optional<std::u16string> text = codePage.Decode(bytes);
    if (!text) return;
    std::fputs("D ", out);
    PrintBytes(out, bytes);
    for (const char16_t unit : *text) std::fprintf(out, " U+%04X", static_cast<unsigned>(unit));
    std::fputc('\n', out);
}

}  // namespace

int main(int argc, char** argv) {
    std::FILE* out = argc > 1 ? std::fopen(argv[1], "wb") : stdout;
    if (out == nullptr) return 1;
    std::set<std::string> done;
    for (const rimtext::DwgCodePageName& entry : rimtext::DwgCodePageNames()) {
        if (!done.insert(entry.iconvName).second) continue;
        const rimtext::CodePage& codePage = *rimtext::DwgCodePage(entry.name);
        std::fprintf(out, "# %s\n", entry.name);
        for (char32_t code = 1; code < 0x10000; ++code) {
            if (code >= 0xD800 && code < 0xE000) continue;
            const std::u16string one(1, static_cast<char16_t>(code));
            if (const std::optional<std::string> bytes = codePage.Encode(one, nullptr)) {
                std::fprintf(out, "E U+%04X ", static_cast<unsigned>(code));
                PrintBytes(out, *bytes);
                std::fputc('\n', out);
            }
        }
        // Pairs only after a byte that is no character alone: a lead byte.
        for (int lead = 0x80; lead < 0x100; ++lead) {
            const std::string alone(1, static_cast<char>(lead));
            if (codePage.Decode(alone)) {
                PrintDecoded(out, codePage, alone);
                continue;
            }
            for (int trail = 0x21; trail < 0x100; ++trail)
                PrintDecoded(out, codePage, std::string{static_cast<char>(lead), static_cast<char>(trail)});
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
