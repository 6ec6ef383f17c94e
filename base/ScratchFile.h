#pragma once
// Room on disk for bytes that a run makes before it can place them (a
// document whose start depends on what follows it). The platform supplies
// it: a file nobody else sees, in the user's temporary folder, gone when
// the object is.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace rimtext {

class ScratchFile {
public:
    virtual ~ScratchFile() = default;
    // Appends; throws UserError when the disk refuses.
    virtual void Write(std::string_view bytes) = 0;
    // Goes back to the start, for reading what was written.
    virtual void Rewind() = 0;
    // Up to `size` bytes, in order; 0 at the end. Throws UserError.
    virtual std::size_t Read(char* out, std::size_t size) = 0;
};

// Throws UserError when no such file can be made.
using ScratchFileOpener = std::function<std::unique_ptr<ScratchFile>()>;

}  // namespace rimtext
