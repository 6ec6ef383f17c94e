#pragma once
// Replacing a file without ever leaving it half written: the whole content
// through an OutputFile (a temporary file beside the target, flushed and
// renamed over it when complete). The settings file saves this way.

#include <filesystem>
#include <string_view>

namespace rimtext {

// Throws UserError naming the file when it cannot be written; the target is
// then as it was before the call.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view content);

}  // namespace rimtext
