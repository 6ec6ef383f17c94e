#include "platform/files/DrawingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/SystemError.h"
#include "platform/files/DrawingMessages.h"
#include "platform/files/FileReplacement.h"
#include "platform/files/OutputFile.h"

namespace rimtext {

struct DrawingFile::Reading {
    std::filesystem::path path;  // as the user named it
    std::filesystem::path real;  // the file the links lead to, absolute
    std::string bytes;
    struct stat info {};  // of the file that was read
};

namespace {

[[noreturn]] void NotARegularFile(const std::filesystem::path& path, mode_t mode) {
    if (S_ISDIR(mode)) ThrowNotARegularFile(path, NotADrawingKind::Folder);
    if (S_ISFIFO(mode)) ThrowNotARegularFile(path, NotADrawingKind::Fifo);
    if (S_ISSOCK(mode)) ThrowNotARegularFile(path, NotADrawingKind::Socket);
    if (S_ISCHR(mode) || S_ISBLK(mode)) ThrowNotARegularFile(path, NotADrawingKind::Device);
    ThrowNotARegularFile(path, NotADrawingKind::Other);
}

[[noreturn]] void CannotRead(const std::filesystem::path& path, int error) {
    if (error == ENOENT) {
        struct stat link {};
        ThrowDrawingMissing(path, lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode));
    }
    if (error == ELOOP) ThrowDrawingLinkLoop(path);
    ThrowDrawingUnreadable(path, std::strerror(error));
}

// The same file, as it was: another program's save either replaces the file
// or writes it anew, which moves its modification time.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A hard link of the real file under a fresh name beside it, renamed over
// the backup: no byte is copied, and the backup is the file that was read
// (checked on the link, since the name may have gone to another file).
int LinkOver(const std::filesystem::path& file, const struct stat& read, const std::filesystem::path& backup,
             const std::filesystem::path& named) {
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path temporary = TemporaryPathBeside(file);
        SignalCleanup cleanup(temporary.native());
        if (link(file.c_str(), temporary.c_str()) != 0) {
            if (errno == EEXIST && attempt < 100) continue;
            if (errno == ENOENT) ThrowDrawingChangedMeanwhile(named);
            return errno;
        }
        struct stat linked {};
        if (lstat(temporary.c_str(), &linked) != 0 || !SameFile(linked, read)) {
            unlink(temporary.c_str());
            ThrowDrawingChangedMeanwhile(named);
        }
        const int error = rename(temporary.c_str(), backup.c_str()) == 0 ? 0 : errno;
        // Renaming one name of a file over another name of the same file
        // leaves both (a backup that is a hard link of the drawing).
        unlink(temporary.c_str());
        return error;
    }
}

// Where the file system has no hard links: the bytes that were read,
// flushed to disk under a fresh name and renamed over the backup.
int CopyOver(std::string_view bytes, const struct stat& read, const std::filesystem::path& backup) {
    TemporaryFile copy;
    if (const int error = copy.Create(backup, 0600)) return error;
    copy.TakeOwnerAndModeOf(read);
    if (const int error = copy.WriteAll(bytes)) return error;
    if (const int error = copy.SyncAndClose()) return error;
    return copy.RenameOver(backup);
}

// A CAD will not save over a read-only drawing, whoever runs it (an
// administrator included): neither does the conversion, though replacing
// the file needs only its folder. Read-only is what the user may not write,
// or a file without a write bit, which root could write all the same.
void CheckWritable(const std::filesystem::path& named, const std::filesystem::path& real, const struct stat& info) {
    const auto refuse = [&named](const std::string& reason) { ThrowDrawingNotWritable(named, reason); };
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) refuse("読み取り専用です (書き込みの許可がありません)");
    if (access(real.c_str(), W_OK) != 0) {
        const int error = errno;
        if (error == EROFS) refuse("読み取り専用のファイルシステムにあります");
        refuse("書き込めません (" + SystemErrorText(error) + ")");
    }
}

}  // namespace

void DrawingFile::CheckUnchanged(const Reading& reading) {
    struct stat now {};
    if (lstat(reading.real.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || !SameFile(now, reading.info))
        ThrowDrawingChangedMeanwhile(reading.path);
}

// rename replaces whatever is at the backup path, a link included, and
// never writes through it.
void DrawingFile::MakeBackup(const Reading& reading) {
    const std::filesystem::path backup = BackupPath(reading.real);
    const auto fail = [&](int error) { ThrowBackupImpossible(backup, std::strerror(error)); };
    int error = LinkOver(reading.real, reading.info, backup, reading.path);
    if (error == EXDEV || error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS)
        error = CopyOver(reading.bytes, reading.info, backup);
    if (error != 0) fail(error);
    // The backup's name is on disk before the drawing's is replaced.
    if (const int folderError = SyncFolder(backup.parent_path())) fail(folderError);
}

DrawingFile::DrawingFile(const std::filesystem::path& path) {
    auto reading = std::make_shared<Reading>();
    reading->path = path;
    // Told apart before anything is opened: a FIFO's open would wait for a
    // writer, a device's may do something.
    struct stat info {};
    if (path.empty()) CannotRead(path, ENOENT);
    if (stat(path.c_str(), &info) != 0) CannotRead(path, errno);
    if (!S_ISREG(info.st_mode)) NotARegularFile(path, info.st_mode);

    int error = 0;
    reading->real = FinalTarget(path, error);
    if (error != 0) CannotRead(path, error);
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(reading->real, ignored);
    if (!absolute.empty()) reading->real = absolute;

    // Without blocking, and checked again once open: the name may have been
    // given to a FIFO in between.
    const int fd = open(reading->real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) CannotRead(path, errno);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    if (fstat(fd, &reading->info) != 0) CannotRead(path, errno);
    if (!S_ISREG(reading->info.st_mode)) NotARegularFile(path, reading->info.st_mode);

    std::string& bytes = reading->bytes;
    bytes.resize(static_cast<std::size_t>(reading->info.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) bytes.resize(bytes.size() + 64 * 1024);  // it grew meanwhile
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            CannotRead(path, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    reading_ = std::move(reading);
}

const std::string& DrawingFile::Bytes() const { return reading_->bytes; }

const std::filesystem::path& DrawingFile::Path() const { return reading_->path; }

std::unique_ptr<DocumentOutput> DrawingFile::OpenReplacement() {
    // Said now rather than after the work, when it is already so.
    CheckUnchanged(*reading_);
    CheckWritable(reading_->path, reading_->real, reading_->info);
    OutputFile::CommitSteps steps;
    steps.beforeReplacing = [reading = reading_] {
        CheckUnchanged(*reading);
        MakeBackup(*reading);
    };
    steps.syncFolder = true;
    return std::make_unique<OutputFile>(reading_->real, std::move(steps));
}

bool DrawingFile::IsTheDrawing(const std::filesystem::path& target) const {
    struct stat info {};
    return stat(target.c_str(), &info) == 0 && info.st_dev == reading_->info.st_dev &&
           info.st_ino == reading_->info.st_ino;
}

std::unique_ptr<DocumentOutput> DrawingFile::OpenOutput(const std::filesystem::path& target) {
    if (IsTheDrawing(target)) return OpenReplacement();
    OutputFile::CommitSteps steps;
    steps.beforeReplacing = [reading = reading_] { CheckUnchanged(*reading); };
    steps.syncFolder = true;
    return std::make_unique<OutputFile>(target, std::move(steps));
}

}  // namespace rimtext
