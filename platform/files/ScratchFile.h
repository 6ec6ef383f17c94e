#pragma once
// Scratch files in the user's temporary folder ($TMPDIR, else /tmp; a
// TMPDIR that is no folder is refused, by name): open for this process
// alone and without a name, so nothing is left behind however the process
// ends. (On Windows: in the folder GetTempPathW names,
// under a name of their own but deleted on close, FILE_FLAG_DELETE_ON_CLOSE,
// which the system does however the process ends.)

#include <memory>

#include "base/ScratchFile.h"

namespace rimtext {

// Throws UserError naming the folder when no file can be made there.
std::unique_ptr<ScratchFile> OpenScratchFile();

}  // namespace rimtext
