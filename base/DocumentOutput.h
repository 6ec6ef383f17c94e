#pragma once
// Where one run's document goes. It is opened when the run's target is
// chosen, so that a target that cannot be written is reported before any
// work is done; it takes the document's bytes and is committed once the
// document is complete. Destroying it uncommitted abandons it: whatever was
// prepared is removed and an existing file stays as it was.

#include <string_view>

namespace rimtext {

class DocumentOutput {
public:
    virtual ~DocumentOutput() = default;
    // Throws UserError naming the target when the bytes cannot be written.
    virtual void Write(std::string_view bytes) = 0;
    // Makes the written bytes the target's content; throws UserError naming
    // the target when that fails (the target then stays as it was).
    virtual void Commit() = 0;
};

}  // namespace rimtext
