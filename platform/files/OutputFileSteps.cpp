// What OutputFile does the same on every system: the writes gathered into
// one buffer, the order of Commit's steps, abandoning. Opening the target,
// writing bytes out and the wording of a failure are each twin's own.
#include <stdexcept>

#include "platform/files/OutputFile.h"

namespace rimtext {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& target) : OutputFile(target, CommitSteps{}) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : name_(std::move(other.name_)),
      final_(std::move(other.final_)),
      temporary_(std::move(other.temporary_)),
      steps_(std::move(other.steps_)),
      fd_(other.fd_),
      ownsFd_(other.ownsFd_),
      done_(other.done_),
      buffer_(std::move(other.buffer_)) {
    other.fd_ = kNoFile;
    other.done_ = true;
}

OutputFile::~OutputFile() { Abandon(); }

NativeFile OutputFile::WriteFd() const { return temporary_.Exists() ? temporary_.Fd() : fd_; }

void OutputFile::Write(std::string_view bytes) {
    if (done_ || WriteFd() == kNoFile) throw std::logic_error("OutputFile::Write after Commit or Abandon");
    // Small writes are gathered; one of half the buffer or more gains
    // nothing from another copy and goes straight to the file.
    if (bytes.size() >= kBufferBytes / 2) {
        Flush();
        WriteAll(bytes.data(), bytes.size());
        return;
    }
    if (buffer_.capacity() < kBufferBytes) buffer_.reserve(kBufferBytes);
    if (buffer_.size() + bytes.size() > kBufferBytes) Flush();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void OutputFile::Flush() {
    if (buffer_.empty()) return;
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::Commit() {
    if (done_ || WriteFd() == kNoFile) throw std::logic_error("OutputFile::Commit after Commit or Abandon");
    try {
        Flush();
        if (temporary_.Exists()) {
            if (const int error = temporary_.SyncAndClose()) Fail(error);
            if (steps_.beforeReplacing) steps_.beforeReplacing();
            if (const int error = temporary_.RenameOver(final_)) Fail(error);
            done_ = true;
            if (steps_.syncFolder) {
                if (const int error = SyncFolder(final_.parent_path())) Fail(error);
            }
        } else {
            if (steps_.beforeReplacing) steps_.beforeReplacing();
            if (ownsFd_) {
                const NativeFile fd = fd_;
                fd_ = kNoFile;
                if (const int error = CloseFile(fd)) Fail(error);
            }
        }
    } catch (...) {
        // A failed commit leaves no temporary file for later.
        Abandon();
        throw;
    }
    done_ = true;
}

void OutputFile::Abandon() noexcept {
    if (done_) return;
    done_ = true;
    if (fd_ != kNoFile && ownsFd_) CloseFile(fd_);
    fd_ = kNoFile;
    temporary_.Remove();
}

std::unique_ptr<DocumentOutput> OpenOutputFile(const std::filesystem::path& target) {
    return std::make_unique<OutputFile>(target);
}

}  // namespace rimtext
