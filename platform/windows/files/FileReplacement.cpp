// Replacing a file whole on Windows: a temporary file beside it under a
// fresh name, flushed (FlushFileBuffers) and put in its place by
// ReplaceFileW, which keeps the old file's attributes and permissions, or
// by MoveFileExW (MOVEFILE_REPLACE_EXISTING, MOVEFILE_WRITE_THROUGH) where
// there is no old file or ReplaceFileW cannot do it. (Under Wine,
// ReplaceFileW removes the old file before it renames the new one: a crash
// between the two would leave neither; Windows' does not.)
#include "platform/files/FileReplacement.h"

#include <algorithm>

#include "platform/windows/files/WindowsFiles.h"

namespace rimtext {

namespace {

// Another program may hold the files a moment: a virus scanner or an
// indexer that reads a file as soon as it is closed. Those errors are tried
// again a few times, about a second in all, before they are the answer.
bool MayPass(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}
constexpr int kAttempts = 8;
constexpr DWORD kPauses[kAttempts - 1] = {10, 20, 40, 80, 160, 250, 400};

template <typename Call>
DWORD WithRetries(Call call) {
    for (int attempt = 0;; ++attempt) {
        const DWORD error = call();
        if (error == 0 || !MayPass(error) || attempt + 1 >= kAttempts) return error;
        Sleep(kPauses[attempt]);
    }
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a file's attributes say about it rather than about its content.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD MoveOver(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0
                                                                                                     : GetLastError();
}

// Puts the complete file `from` in the place of `to`; the system's error,
// 0 when done. `keep` is set where the old file has gone and the new one
// could not take its name: the new one must then stay under its own.
DWORD ReplaceWhole(const std::wstring& from, const std::wstring& to, bool& keep) {
    const DWORD old = GetFileAttributesW(to.c_str());
    if (old == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? MoveOver(from, to) : error;
    }
    // A file another program holds open without FILE_SHARE_DELETE cannot
    // be replaced by either call: asked first, since ReplaceFileW says less
    // (ERROR_UNABLE_TO_REMOVE_REPLACED), and Wine's leaves an empty file
    // beside it each time.
    if (!Handle(CreateFileW(to.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)))
        return GetLastError();
    // ReplaceFileW gives the new file the old one's attributes, permissions
    // and streams on Windows (where the file system has them: not an error
    // where not); Wine's gives none, so the attributes are set here too.
    if (const DWORD carried = old & kCarriedAttributes) SetFileAttributesW(from.c_str(), carried);
    // It takes no write-through flag: the data is on disk already, and NTFS
    // journals the rename.
    if (ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                     nullptr, nullptr))
        return 0;
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
        return error;  // the old file stays
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: {
        // The old file was taken away before the new one failed to take
        // its place: the new one is complete, so it takes the name.
        if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) return error;
        const DWORD moved = MoveOver(from, to);
        if (moved != 0) keep = true;
        return moved;
    }
    default:
        // Where ReplaceFileW cannot do it (a share without it; under Wine a
        // path past MAX_PATH), the rename can: atomic, though the old
        // file's permissions do not pass to the new one.
        return MoveOver(from, to);
    }
}

}  // namespace

std::filesystem::path FinalTarget(std::filesystem::path path, int& error) {
    // Only a link (a reparse point) leads elsewhere; its final path is the
    // one the system opens. (Wine shows links of the Unix side as the files
    // they lead to, and follows them itself.)
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
    const Handle file = OpenForAttributes(path);
    if (!file) {
        error = LastError();
        return {};
    }
    std::filesystem::path final = FinalPathOf(file.Get());
    if (final.empty()) error = LastError();
    return final;
}

// Windows has no unnamed files: every temporary file is named.
void AllowUnnamedTemporaryFiles(bool) {}

int CloseFile(NativeFile file) { return CloseHandle(file) ? 0 : LastError(); }

int TemporaryFile::Create(const std::filesystem::path& final, mode_t mode) { return CreateNamed(final, mode); }

int TemporaryFile::CreateNamed(const std::filesystem::path& final, mode_t) {
    Remove();
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path path = TemporaryPathBeside(final);
        // Registered before it exists: no moment in which Ctrl-C would
        // leave it behind. Deleting it needs FILE_SHARE_DELETE while it is
        // open; nobody else needs it.
        SignalCleanup cleanup(path.native());
        const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            path_ = std::move(path);
            cleanup_ = std::move(cleanup);
            fd_ = file;
            return 0;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100)
            return static_cast<int>(error);
    }
}

int TemporaryFile::WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(fd_, bytes.data(), piece, &written, nullptr)) return LastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return 0;
}

int TemporaryFile::SyncAndClose() {
    if (!FlushFileBuffers(fd_)) return LastError();
    const HANDLE file = fd_;
    fd_ = kNoFile;
    return CloseFile(file);
}

int TemporaryFile::RenameOver(const std::filesystem::path& final) {
    const std::wstring from = SystemPath(path_);
    const std::wstring to = SystemPath(final);
    bool keep = false;
    const DWORD error = WithRetries([&] { return ReplaceWhole(from, to, keep); });
    if (error != 0) {
        // Neither the old file nor the new one has the name: the new one
        // is left under its own for the user, not removed.
        if (keep) {
            path_.clear();
            cleanup_.Release();
        }
        return static_cast<int>(error);
    }
    // Renamed first, released after: Ctrl-C in between finds no file of
    // that name to remove.
    path_.clear();
    cleanup_.Release();
    return 0;
}

void TemporaryFile::Remove() noexcept {
    if (fd_ != kNoFile) CloseHandle(fd_);
    fd_ = kNoFile;
    unnamed_ = false;
    if (!path_.empty()) DeleteFileW(SystemPath(path_).c_str());
    path_.clear();
    cleanup_.Release();
}

// The rename is on disk when MoveFileExW returns (MOVEFILE_WRITE_THROUGH),
// and NTFS journals ReplaceFileW's: a folder cannot be flushed by itself.
int SyncFolder(const std::filesystem::path&) { return 0; }

}  // namespace rimtext
