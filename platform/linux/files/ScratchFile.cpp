#include "platform/files/ScratchFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/SystemError.h"
#include "base/UserError.h"

namespace rimtext {

namespace {

// The folder the user named (TMPDIR, or TMP, TEMP, TEMPDIR as the C++
// library reads them), else /tmp. One that is no folder is refused, never
// passed over for /tmp: the user named it because /tmp is too small or not
// theirs, and a run may spill hundreds of megabytes.
std::filesystem::path TemporaryFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (!error) return folder;
    std::string variable = "TMPDIR";
    std::string named = "/tmp";
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            variable = name;
            named = value;
            break;
        }
    }
    throw UserError("一時フォルダ '" + named + "' を使えません (" + SystemErrorText(error.value()) + "). " + variable +
                    " を確かめてください");
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& folder, int error) {
    throw UserError("一時フォルダ '" + folder.string() + "' の一時ファイル" + what + " (" + SystemErrorText(error) +
                    ")");
}

class PosixScratchFile final : public ScratchFile {
public:
    PosixScratchFile(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) {}
    ~PosixScratchFile() override { ::close(fd_); }
    PosixScratchFile(const PosixScratchFile&) = delete;
    PosixScratchFile& operator=(const PosixScratchFile&) = delete;

    void Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                Fail("に書き込めません", folder_, errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    void Rewind() override {
        if (::lseek(fd_, 0, SEEK_SET) < 0) Fail("を読み直せません", folder_, errno);
    }
    std::size_t Read(char* out, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, out, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) Fail("を読めません", folder_, errno);
        }
    }

private:
    int fd_;
    std::filesystem::path folder_;
};

}  // namespace

std::unique_ptr<ScratchFile> OpenScratchFile() {
    const std::filesystem::path folder = TemporaryFolder();
    // An unnamed file where the file system has them; else a named one,
    // unlinked at once.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = (folder / "rimtext-scratch.XXXXXX").string();
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        fd = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd < 0) Fail("を作れません", folder, errno);
        ::unlink(buffer.data());
    }
    return std::make_unique<PosixScratchFile>(fd, folder);
}

}  // namespace rimtext
