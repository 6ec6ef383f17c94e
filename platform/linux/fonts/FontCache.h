#pragma once
// Answers of the face lookup kept between runs: a run whose fonts and font
// configuration are as they were need not load fontconfig's configuration
// (tens of milliseconds of XML, most of a short run) at all. Each answer is
// kept with the state it was found in: the environment that steers
// fontconfig and the program, and the stamp (device, inode, size,
// modification and change time) of every file and folder whose change could
// change an answer. A single stamp that differs and the file answers
// nothing; the lookup then asks fontconfig and keeps the new answer.
//
// The files live in the user's cache folder ($XDG_CACHE_HOME/rimtext), one
// per context (a program beside its own alias file, another configuration),
// written whole and renamed into place, so that a reader sees an old file or
// a new one. A file that is not the user's alone, or not whole, is ignored.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/fonts/FontResolver.h"

namespace rimtext {

struct FontRequest {
    std::string face;
    bool bold = false;
    bool italic = false;
};

// The state a configuration was built from.
struct FontCacheState {
    // Compared as it stands: versions, the environment, the program's own
    // places of the alias file.
    std::vector<std::string> context;
    // Every file and folder the answers depend on, with its stamp then.
    std::vector<std::filesystem::path> files;
    std::vector<std::string> stamps;
    // When the configuration's reading began: a font file answered must be
    // settled by then as well.
    std::chrono::system_clock::time_point readFrom;
};

// A file's stamp now: "-" when it is missing, "!" and the error when it
// cannot be looked at.
std::string FileStamp(const std::filesystem::path& file);

// The files' state now, unless one of them changed too recently for its
// stamp to tell a later change apart (a file system that keeps whole or
// even seconds), or changed while the configuration was read: their times
// must lie at least two seconds before `readFrom` (the configuration's
// reading began then). Without that state nothing is kept.
std::optional<FontCacheState> SettledFontState(std::vector<std::string> context,
                                               std::vector<std::filesystem::path> files,
                                               std::chrono::system_clock::time_point readFrom);

class FontAnswerFile {
public:
    // The file of that context in `folder`.
    FontAnswerFile(const std::filesystem::path& folder, const std::vector<std::string>& context);

    // The answer kept for the request, when the file's context is this one
    // and every stamp still holds: of the state, and of the font file
    // answered.
    std::optional<ResolvedFont> Find(const std::vector<std::string>& context, const FontRequest& request) const;

    // Keeps the answer with its state (a best effort: a cache that cannot
    // be written is no error). The answers of the same state stay beside it.
    // Nothing is kept when the font file answered changed too recently.
    void Keep(const FontCacheState& state, const FontRequest& request, const ResolvedFont& font) const;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace rimtext
