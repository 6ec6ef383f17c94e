/*
 * Sends the content through one OutputFile; a throw from Write skips Commit.
 */
#include "platform/files/AtomicFile.h"

#include "platform/files/OutputFile.h"

namespace rimtext {

void WriteFileAtomically(const std::filesystem::path& target, std::string_view content) {
    OutputFile output(target);
    output.Write(content);
    output.Commit();
}

}  // namespace rimtext
