// The names of the files the platform makes, the same on every system: the
// temporary name beside a file it replaces, a drawing's backup, and where
// the program keeps a file of its own.
#include <cstdint>
#include <random>
#include <string>

#include "base/Paths.h"
#include "platform/files/DrawingFile.h"
#include "platform/files/ExecutablePath.h"
#include "platform/files/FileReplacement.h"

namespace rimtext {

namespace {

// A file name's longest length: 255 bytes on Linux, 255 UTF-16 units on
// Windows (the native string's units either way).
constexpr std::size_t kMaxNameUnits = 255;

}  // namespace

std::filesystem::path TemporaryPathBeside(const std::filesystem::path& final) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::filesystem::path::string_type name = final.filename().native();
    if (name.size() > kMaxNameUnits - 7) {
        name.resize(kMaxNameUnits - 7);
        // Windows names are UTF-16: a character of two units is not cut in
        // half (a lone surrogate would not convert back to UTF-8).
        if constexpr (sizeof(std::filesystem::path::value_type) == 2) {
            const auto last = static_cast<std::uint32_t>(name.back());
            if (last >= 0xD800 && last <= 0xDBFF) name.pop_back();
        }
    }
    name += '.';
    for (int i = 0; i < 6; ++i)
        name += static_cast<std::filesystem::path::value_type>(kLetters[random() % (sizeof kLetters - 1)]);
    return final.parent_path() / name;
}

std::filesystem::path DrawingFile::BackupPath(const std::filesystem::path& drawing) {
    std::string extension = drawing.extension().string();
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == ".bak") {
        std::filesystem::path backup = drawing;
        backup += ".bak";
        return backup;
    }
    return WithExtension(drawing, ".bak");
}

std::filesystem::path ProgramFilePath(const std::filesystem::path& executable, const char* extension,
                                      UserFolder fallback, bool besideExecutable) {
    if (besideExecutable) return WithExtension(executable, extension);
    return PrivateUserFolder(fallback) / WithExtension(executable.filename(), extension);
}

}  // namespace rimtext
