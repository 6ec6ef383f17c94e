// Scratch files on Windows: in the user's temporary folder, opened for this
// process alone and deleted on close (FILE_FLAG_DELETE_ON_CLOSE), which the
// system does however the process ends; FILE_ATTRIBUTE_TEMPORARY keeps the
// bytes in memory where it can.
#include "platform/files/ScratchFile.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/UserError.h"
#include "platform/files/FileReplacement.h"
#include "platform/windows/files/WindowsFiles.h"

namespace rimtext {

namespace {

// GetTempPathW: TMP, TEMP or the user's profile, else the Windows folder.
std::filesystem::path TemporaryFolder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) return std::filesystem::path(L".");
        // On success the length leaves out the terminating null, so it stays below the buffer's
        // size; too small a buffer gets the size needed instead, and the loop asks again.
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length + 1);
    }
    std::filesystem::path path(folder);
    // "C:\Users\x\AppData\Local\Temp\" is named without its last separator.
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    return path;
}

// `what` follows the noun in the message directly, so callers pass it with its particle in front.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& folder, int error) {
    throw UserError("一時フォルダ '" + folder.string() + "' の一時ファイル" + what + " (" + ReasonOf(error) + ")");
}

// Owns the handle, and closing it deletes the file. Write and Read move one shared file position,
// so written bytes are read back only after Rewind.
class WindowsScratchFile final : public ScratchFile {
public:
    WindowsScratchFile(HANDLE file, std::filesystem::path folder) : file_(file), folder_(std::move(folder)) {}

    void Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            // WriteFile counts in a DWORD, so long input goes in pieces of at most 1 GiB: 2.5 GiB
            // takes at least three calls.
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file_.Get(), bytes.data(), piece, &written, nullptr))
                Fail("に書き込めません", folder_, LastError());
            // A success that wrote nothing would keep this loop turning for ever.
            if (written == 0) Fail("に書き込めません", folder_, ERROR_WRITE_FAULT);
            bytes.remove_prefix(written);
        }
    }
    void Rewind() override {
        if (!SetFilePointerEx(file_.Get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
            Fail("を読み直せません", folder_, LastError());
    }
    std::size_t Read(char* out, std::size_t size) override {
        // One call gives at most 1 GiB and perhaps less than asked; 0 for a nonzero size is the
        // end of the file.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file_.Get(), out, want, &got, nullptr)) Fail("を読めません", folder_, LastError());
        return got;
    }

private:
    Handle file_;
    std::filesystem::path folder_;
};

}  // namespace

std::unique_ptr<ScratchFile> OpenScratchFile() {
    const std::filesystem::path folder = TemporaryFolder();
    // Only a name already taken is tried again, 101 attempts in all (0 to 100); another error ends
    // the search at once.
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path path = TemporaryPathBeside(folder / L"rimtext-scratch");
        // CREATE_NEW refuses an existing file, so testing the name and claiming it are one step.
        const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) return std::make_unique<WindowsScratchFile>(file, folder);
        const int error = LastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100)
            Fail("を作れません", folder, error);
    }
}

}  // namespace rimtext
