// The settings file on any bytes: it loads and saves without fault (or the
// save is refused, the file unchanged), the window's keys read from it and
// written back read the same, and the file does not grow at every save.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/UserError.h"
#include "fuzz/FuzzSupport.h"
#include "settings/RimkitSettings.h"
#include "settings/SettingsFile.h"

namespace {

using rimtext::fuzz::Expect;

// A private folder for one input, on a memory file system where there is
// one, removed when the input is done: libFuzzer ends its runs without the
// exit handlers.
class InputFolder {
public:
    InputFolder() {
        std::string folder =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        folder += "/rimtext-fuzz-settings-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr) rimtext::fuzz::Broken("no temporary folder");
        folder_ = folder;
    }
    ~InputFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;
    std::filesystem::path File() const { return folder_ / "rimtext.ini"; }

private:
    std::filesystem::path folder_;
};

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Same(const rimtext::RimkitSettings& a, const rimtext::RimkitSettings& b) {
    return a.TextH == b.TextH && a.TextW == b.TextW && a.TextO == b.TextO && a.TextB == b.TextB &&
           a.HatchP == b.HatchP && a.HatchR == b.HatchR && a.NoOutLine == b.NoOutLine && a.Haatch == b.Haatch &&
           a.DxfOut == b.DxfOut && a.Text == b.Text && a.Font == b.Font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const InputFolder folder;
    const std::filesystem::path path = folder.File();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) rimtext::fuzz::Broken("the input cannot be written");
    }
    rimtext::SettingsFile file(path);
    file.Load();
    const rimtext::RimkitSettings read = rimtext::ReadRimkitSettings(file);
    (void)file.ReadString("Other", "Key", "");
    (void)file.ReadInteger("Other", "Key", 0);
    rimtext::WriteRimkitSettings(file, read);
    try {
        file.Save();
    } catch (const rimtext::UserError&) {
        // A file it could not read (no UTF-16 after its mark, and a NUL in
        // it) is refused, and stays as it was.
        Expect(FileBytes(path) == std::string(reinterpret_cast<const char*>(data), size),
               "a refused save changed the file");
        return 0;
    }
    const std::string saved = FileBytes(path);

    rimtext::SettingsFile again(path);
    again.Load();
    Expect(Same(rimtext::ReadRimkitSettings(again), read), "the keys written back do not read the same");
    // SimpleIni sets out the lines it keeps anew at a save (the blank lines
    // around comments move), so saves need not give the same bytes; but a
    // file saved and saved again must not grow at every save.
    std::size_t longest = saved.size();
    for (int save = 2; save <= 4; ++save) {
        rimtext::SettingsFile next(path);
        next.Load();
        next.Save();
        const std::size_t length = FileBytes(path).size();
        if (save <= 2) longest = std::max(longest, length);
        if (save == 4) Expect(length <= longest, "the file grows at every save");
    }
    return 0;
}
