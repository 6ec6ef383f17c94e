#pragma once
// Replacing a file without ever leaving it half written: the new content goes
// to a temporary file beside the target, is flushed to disk, and is renamed
// over the target only when complete.

#include <filesystem>
#include <string_view>

namespace rimtext {

// Throws UserError naming the file when it cannot be written; the target is
// then as it was before the call.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view content);

}  // namespace rimtext
