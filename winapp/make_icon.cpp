// Draws the program's icon file at build time, on the build machine:
//   rimtext_make_icon OUT.ico
#include <cstdio>
#include <fstream>

#include "winapp/ProgramPicture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.ico\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << rimtext::ProgramIconFile({16, 20, 24, 32, 40, 48, 64, 256});
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
