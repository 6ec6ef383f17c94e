#pragma once
// A document's way onto the disk, or into whatever else the user named.
//
// A regular file (or a name that does not exist yet) is never written in
// place: the bytes go to a temporary file beside it (unnamed where the file
// system allows: nothing is left behind whatever ends the process), which
// is flushed to
// disk and renamed over the target on Commit, so an existing file is
// either left as it was or replaced whole. A link to a regular file is
// followed: its final target is replaced and the link stays. A FIFO, a
// device or standard output cannot be replaced and is written directly.
// A folder, or a link to one, is refused.
//
// While a named temporary file exists, TERM, INT and HUP remove it before
// the process dies of them.
//
// On Windows the temporary file is always named, and Ctrl-C, Ctrl-Break
// and the console's closing remove it. An existing file is replaced through
// ReplaceFileW, which keeps its attributes and permissions; one that is
// read-only, or that another program holds open without letting it be
// replaced, is refused when the output is opened, as Windows programs
// refuse to save over it. A device (NUL, a port) is written directly.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/DocumentOutput.h"
#include "platform/files/FileReplacement.h"
#include "platform/files/NativeFile.h"

namespace rimtext {

class OutputFile final : public DocumentOutput {
public:
    // What a caller may add to Commit, as the rewriting of a drawing does.
    struct CommitSteps {
        // Runs once the document is complete (for a temporary file: on disk
        // and closed), right before it replaces the target; it may throw to
        // leave the target as it was.
        std::function<void()> beforeReplacing;
        // The folder is flushed after the rename, so that the replacement
        // outlives a crash.
        bool syncFolder = false;
    };

    // Opens `target`; for a regular file this creates the temporary file,
    // which is also the check that the folder can be written. Throws
    // UserError naming `target`.
    explicit OutputFile(const std::filesystem::path& target);
    OutputFile(const std::filesystem::path& target, CommitSteps steps);
    // Standard output, written directly and never closed.
    static OutputFile StandardOutput();

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Abandons the output unless it was committed.
    ~OutputFile() override;

    void Write(std::string_view bytes) override;
    void Commit() override;
    // Removes the temporary file (a direct target keeps what it received).
    void Abandon() noexcept;

    // The temporary file while a named one exists, else empty (also while
    // it is unnamed).
    const std::filesystem::path& TemporaryPath() const { return temporary_.Path(); }

private:
    OutputFile() = default;
    NativeFile WriteFd() const;
    void Flush();
    void WriteAll(const char* data, std::size_t size);
    [[noreturn]] void Fail(int error) const;

    std::string name_;             // the target as the user named it, for messages
    std::filesystem::path final_;  // what the temporary file is renamed to
    TemporaryFile temporary_;      // none for a direct target
    CommitSteps steps_;
    NativeFile fd_ = kNoFile;  // a direct target
    bool ownsFd_ = true;
    bool done_ = false;
    std::vector<char> buffer_;
};

// The output opener of the Create command: an OutputFile on `target`.
std::unique_ptr<DocumentOutput> OpenOutputFile(const std::filesystem::path& target);

}  // namespace rimtext
