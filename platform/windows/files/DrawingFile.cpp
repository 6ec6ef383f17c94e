// The drawing --convert-all replaces, on Windows: read whole through one
// handle, its identity (volume, file index, size, last write time) kept for
// the check before the replacement, the backup a hard link where the file
// system has them, the replacement through OutputFile.
#include "platform/files/DrawingFile.h"

#include <algorithm>

#include "platform/files/DrawingMessages.h"
#include "platform/files/FileReplacement.h"
#include "platform/files/OutputFile.h"
#include "platform/windows/files/WindowsFiles.h"

namespace rimtext {

struct DrawingFile::Reading {
    std::filesystem::path path;  // as the user named it
    std::filesystem::path real;  // the file the links lead to, absolute
    std::string bytes;
    FileIdentity identity;  // of the file that was read
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void CannotRead(const std::filesystem::path& path, int error, bool throughLink) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ThrowDrawingMissing(path, throughLink);
    if (error == ERROR_CANT_RESOLVE_FILENAME) ThrowDrawingLinkLoop(path);
    ThrowDrawingUnreadable(path, ReasonOf(error));
}

// The file's identity now; false when it cannot be opened.
bool IdentityAt(const std::filesystem::path& path, FileIdentity& identity) {
    const Handle file = OpenForAttributes(path);
    return file && GetFileType(file.Get()) == FILE_TYPE_DISK && IdentityOf(file.Get(), identity);
}

// A hard link of the real file under a fresh name beside it, renamed over
// the backup: no byte is copied, and the backup is the file that was read
// (checked on the link, since the name may have gone to another file).
// `refused` when the file system makes no hard links.
int LinkOver(const std::filesystem::path& file, const FileIdentity& read, const std::filesystem::path& backup,
             const std::filesystem::path& named, bool& refused) {
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path temporary = TemporaryPathBeside(file);
        SignalCleanup cleanup(temporary.native());
        const std::wstring link = SystemPath(temporary);
        if (!CreateHardLinkW(link.c_str(), SystemPath(file).c_str(), nullptr)) {
            const int error = LastError();
            if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && attempt < 100) continue;
            if (error == ERROR_FILE_NOT_FOUND) ThrowDrawingChangedMeanwhile(named);
            // FAT and exFAT, ReFS and many shares make none.
            refused = error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
                      error == ERROR_TOO_MANY_LINKS || error == ERROR_ACCESS_DENIED || error == ERROR_NOT_SAME_DEVICE;
            return error;
        }
        FileIdentity linked;
        if (!IdentityAt(temporary, linked) || !SameFile(linked, read)) {
            DeleteFileW(link.c_str());
            ThrowDrawingChangedMeanwhile(named);
        }
        const int error =
            MoveFileExW(link.c_str(), SystemPath(backup).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                ? 0
                : LastError();
        // Renaming one name of a file over another name of the same file
        // leaves both under Wine, as rename does on Linux.
        DeleteFileW(link.c_str());
        return error;
    }
}

// Where the file system has no hard links: the bytes that were read,
// flushed to disk under a fresh name and put in place of the backup.
int CopyOver(std::string_view bytes, const std::filesystem::path& backup) {
    TemporaryFile copy;
    if (const int error = copy.Create(backup, 0600)) return error;
    if (const int error = copy.WriteAll(bytes)) return error;
    if (const int error = copy.SyncAndClose()) return error;
    return copy.RenameOver(backup);
}

// A CAD will not save over a read-only drawing: neither does the
// conversion. Nor can a drawing be replaced while another program holds it
// open without letting it be written and replaced (FILE_SHARE_WRITE,
// FILE_SHARE_DELETE); both are said before any work.
void CheckWritable(const std::filesystem::path& named, const std::filesystem::path& real,
                   const FileIdentity& identity) {
    if (identity.attributes & FILE_ATTRIBUTE_READONLY)
        ThrowDrawingNotWritable(named, "読み取り専用です (読み取り専用の属性が付いています)");
    const Handle file(CreateFileW(SystemPath(real).c_str(), FILE_WRITE_DATA | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const int error = LastError();
        if (error == ERROR_WRITE_PROTECT) ThrowDrawingNotWritable(named, "書き込み禁止のディスクにあります");
        ThrowDrawingNotWritable(named, "書き込めません (" + ReasonOf(error) + ")");
    }
}

// A handle on the drawing that lets everyone do anything, held while the
// backup is made: while it is open no other program can open the drawing
// without letting it be renamed and removed (FILE_SHARE_DELETE), so the
// backup's hard link can be renamed and removed, never left behind. A
// program that already holds it so is said before anything is made. It is
// let go before the replacement, whose own failure leaves nothing behind:
// held longer it would keep a CAD from opening the drawing.
Handle HoldForBackup(const std::filesystem::path& named, const std::filesystem::path& real) {
    Handle guard(CreateFileW(SystemPath(real).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    if (!guard) ThrowDrawingNotWritable(named, "書き込めません (" + ReasonOf(LastError()) + ")");
    return guard;
}

}  // namespace

void DrawingFile::CheckUnchanged(const Reading& reading) {
    FileIdentity now;
    if (!IdentityAt(reading.real, now) || (now.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !SameFile(now, reading.identity))
        ThrowDrawingChangedMeanwhile(reading.path);
}

// MoveFileExW replaces whatever is at the backup path, a link included, and
// never writes through it.
void DrawingFile::MakeBackup(const Reading& reading) {
    const std::filesystem::path backup = BackupPath(reading.real);
    bool refused = false;
    int error = LinkOver(reading.real, reading.identity, backup, reading.path, refused);
    if (refused) error = CopyOver(reading.bytes, backup);
    if (error != 0) ThrowBackupImpossible(backup, ReasonOf(error));
}

DrawingFile::DrawingFile(const std::filesystem::path& path) {
    auto reading = std::make_shared<Reading>();
    reading->path = path;
    if (path.empty()) CannotRead(path, ERROR_FILE_NOT_FOUND, false);
    // Told apart before the file is opened for reading. The attributes are
    // the name's own: a link's, not its target's.
    const std::wstring system = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) CannotRead(path, LastError(), false);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) ThrowNotARegularFile(path, NotADrawingKind::Folder);
    const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;

    // Shared with everyone: the drawing may be open in a CAD meanwhile.
    const Handle file(CreateFileW(system.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) CannotRead(path, LastError(), link);
    switch (GetFileType(file.Get())) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        ThrowNotARegularFile(path, NotADrawingKind::Fifo);
    case FILE_TYPE_CHAR:
        ThrowNotARegularFile(path, NotADrawingKind::Device);
    default:
        ThrowNotARegularFile(path, NotADrawingKind::Other);
    }
    if (!IdentityOf(file.Get(), reading->identity)) CannotRead(path, LastError(), link);
    if (reading->identity.attributes & FILE_ATTRIBUTE_DIRECTORY) ThrowNotARegularFile(path, NotADrawingKind::Folder);

    if (link) {
        reading->real = FinalPathOf(file.Get());
        if (reading->real.empty()) CannotRead(path, LastError(), link);
    } else {
        std::error_code ignored;
        reading->real = std::filesystem::absolute(path, ignored);
        if (reading->real.empty()) reading->real = path;
    }

    std::string& bytes = reading->bytes;
    bytes.resize(static_cast<std::size_t>(reading->identity.size));
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);  // it grew meanwhile
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(file.Get(), bytes.data() + got, want, &n, nullptr)) CannotRead(path, LastError(), link);
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    reading_ = std::move(reading);
}

const std::string& DrawingFile::Bytes() const { return reading_->bytes; }

const std::filesystem::path& DrawingFile::Path() const { return reading_->path; }

std::unique_ptr<DocumentOutput> DrawingFile::OpenReplacement() {
    // Said now rather than after the work, when it is already so.
    CheckUnchanged(*reading_);
    CheckWritable(reading_->path, reading_->real, reading_->identity);
    OutputFile::CommitSteps steps;
    steps.beforeReplacing = [reading = reading_] {
        CheckUnchanged(*reading);
        const Handle guard = HoldForBackup(reading->path, reading->real);
        MakeBackup(*reading);
    };
    steps.syncFolder = true;
    return std::make_unique<OutputFile>(reading_->real, std::move(steps));
}

bool DrawingFile::IsTheDrawing(const std::filesystem::path& target) const {
    const Handle file = OpenForAttributes(target);
    FileIdentity identity;
    if (!file || !IdentityOf(file.Get(), identity) || !SameObject(identity, reading_->identity)) return false;
    if (identity.index != 0) return true;
    // Some network file systems number no file (every index 0): there the
    // two must be the same file by their final names.
    const Handle drawing = OpenForAttributes(reading_->real);
    if (!drawing) return false;
    const std::wstring a = FinalPathOf(file.Get()).native();
    const std::wstring b = FinalPathOf(drawing.Get()).native();
    return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::unique_ptr<DocumentOutput> DrawingFile::OpenOutput(const std::filesystem::path& target) {
    if (IsTheDrawing(target)) return OpenReplacement();
    OutputFile::CommitSteps steps;
    steps.beforeReplacing = [reading = reading_] { CheckUnchanged(*reading); };
    steps.syncFolder = true;
    return std::make_unique<OutputFile>(target, std::move(steps));
}

}  // namespace rimtext
