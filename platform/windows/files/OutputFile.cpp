// OutputFile on Windows: a regular file is replaced from a temporary file
// beside it (FileReplacement), a device or standard output is written
// directly.
#include "platform/files/OutputFile.h"

#include <algorithm>

#include "base/UserError.h"
#include "platform/windows/files/WindowsFiles.h"

namespace rimtext {

namespace {

constexpr char kStandardOutputName[] = "標準出力";
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& target, CommitSteps steps)
    : name_(target.string()), steps_(std::move(steps)) {
    const auto folderError = [this] { throw UserError(name_ + " に書き込めません (フォルダです)"); };
    if (target.empty()) Fail(ERROR_PATH_NOT_FOUND);

    bool existing = false;
    bool readOnly = false;
    if (Handle probe = OpenForAttributes(target)) {
        if (GetFileType(probe.Get()) != FILE_TYPE_DISK) {
            // A device (NUL, a port) or a pipe cannot be replaced: it
            // receives the document.
            probe.Close();
            Handle direct(CreateFileW(SystemPath(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!direct) Fail(LastError());
            fd_ = direct.Release();
            return;
        }
        FileIdentity identity;
        if (!IdentityOf(probe.Get(), identity)) Fail(LastError());
        if (identity.attributes & FILE_ATTRIBUTE_DIRECTORY) folderError();
        existing = true;
        readOnly = (identity.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    } else {
        const int error = LastError();
        if (target.filename().empty()) folderError();  // "name\" names a folder
        if (error != ERROR_FILE_NOT_FOUND) Fail(error);
    }

    int error = 0;
    final_ = FinalTarget(target, error);
    if (error != 0) Fail(error);
    if (final_.filename().empty()) folderError();
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(final_, ignored);
    if (!absolute.empty()) final_ = absolute;

    if (existing) {
        // Windows will not replace a read-only file, nor one that another
        // program holds open without FILE_SHARE_DELETE (a CAD with the
        // drawing open): better said now than after the work.
        if (readOnly) throw UserError(name_ + " に書き込めません (読み取り専用のファイルです)");
        if (!Handle(CreateFileW(SystemPath(final_).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)))
            Fail(LastError());
    }

    // Creating the temporary file is also the check that the folder exists
    // and can be written.
    if (const int createError = temporary_.Create(final_, 0666)) Fail(createError);
}

OutputFile OutputFile::StandardOutput() {
    OutputFile output;
    output.name_ = kStandardOutputName;
    // Without a standard output (a program started without one) the first
    // write says so.
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    output.fd_ = handle == nullptr ? INVALID_HANDLE_VALUE : handle;
    output.ownsFd_ = false;
    return output;
}

void OutputFile::Fail(int error) const { throw UserError(name_ + " に書き込めません (" + ReasonOf(error) + ")"); }

// WriteFile writes the bytes as they are: no text mode turns "\n" into
// "\r\n", on a console, a pipe or a file alike.
void OutputFile::WriteAll(const char* data, std::size_t size) {
    const HANDLE file = WriteFd();
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, data, piece, &written, nullptr)) Fail(LastError());
        if (written == 0) Fail(ERROR_WRITE_FAULT);
        data += written;
        size -= written;
    }
}

}  // namespace rimtext
