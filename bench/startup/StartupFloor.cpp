// The least program that does what a run of rimtext-cli must do, as a
// floor for its start-up figures: FreeType opens the face and loads the
// text's glyphs (hinted, as the tool loads them), then a file of the tool's
// output size is written beside the target, synced and renamed over it.
// No face lookup, no outlines, no lettering. Linked as rimtext-cli is
// linked, so that the two differ only in what the tool does besides.
//
//   bench_startup_floor FONT-FILE TEXT BYTES OUT

#include <fcntl.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The next code point of UTF-8 text; malformed bytes are taken one by one.
char32_t NextCodePoint(const char*& p) {
    const auto lead = static_cast<unsigned char>(*p++);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t c = extra == 3 ? lead & 0x07u : extra == 2 ? lead & 0x0Fu : extra == 1 ? lead & 0x1Fu : lead;
    for (; extra > 0 && (static_cast<unsigned char>(*p) & 0xC0u) == 0x80u; --extra)
        c = (c << 6) | (static_cast<unsigned char>(*p++) & 0x3Fu);
    return c;
}

int Fail(const char* what) {
    std::fprintf(stderr, "bench_startup_floor: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Fail("usage: bench_startup_floor FONT-FILE TEXT BYTES OUT");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0)
        return Fail("the face does not open");
    if (FT_Set_Char_Size(face, 0, 200 * 64, 72, 72) != 0) return Fail("the face takes no size");
    for (const char* p = argv[2]; *p != '\0';) {
        const FT_UInt glyph = FT_Get_Char_Index(face, NextCodePoint(p));
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT) != 0)
            return Fail("a glyph does not load");
    }

    const std::size_t bytes = std::strtoull(argv[3], nullptr, 10);
    const std::string target = argv[4];
    const std::string temporary = target + ".floor";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return Fail("the file does not open");
    const std::string block(64 * 1024, 'x');
    for (std::size_t left = bytes; left > 0;) {
        const ssize_t wrote = ::write(fd, block.data(), left < block.size() ? left : block.size());
        if (wrote <= 0) return Fail("the file does not take its bytes");
        left -= static_cast<std::size_t>(wrote);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temporary.c_str(), target.c_str()) != 0)
        return Fail("the file is not written");
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
