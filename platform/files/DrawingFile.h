#pragma once
// A drawing read whole, and replaced so that it is never lost.
//
// --convert-all reads the drawing once, edits its bytes and writes the
// result in its place (keeping the old drawing as DRAWING.bak) or to -o.
// Between the reading and the writing another program may have saved the
// drawing: then nothing is replaced, since the result would throw that
// program's work away.

#include <filesystem>
#include <memory>
#include <string>

#include "base/DocumentOutput.h"

namespace rimtext {

class DrawingFile {
public:
    // Reads `path` whole, following symbolic links to the real file. Throws
    // UserError naming the path and saying what it is when it cannot be
    // read as a drawing: missing (or a link to nothing), a folder, a FIFO,
    // a socket or a device (none of which is opened for reading: a FIFO
    // never blocks), a loop of symbolic links, unreadable.
    explicit DrawingFile(const std::filesystem::path& path);

    const std::string& Bytes() const;
    // As the user named it.
    const std::filesystem::path& Path() const;

    // The converted drawing's way onto the disk, in place of the drawing: a
    // temporary file beside the real file, created at once (a folder that
    // cannot be written is reported before any work), removed on TERM, INT
    // and HUP and when the output is destroyed uncommitted. Commit flushes
    // it to disk; checks that the drawing on disk is still the one that
    // was read (device, inode, size, modification time to the nanosecond),
    // else throws UserError and replaces nothing; makes BackupPath of the
    // real file (a hard link of it renamed over the backup, or where the
    // file system refuses the link a copy of Bytes(): a link at the backup
    // path is replaced, never written through); renames the temporary file
    // over the real file (a link to the drawing stays a link), which keeps
    // the drawing's permissions less setuid and setgid and, as root, its
    // owner; and flushes the folder. A failure before the rename leaves the
    // drawing and an older backup as they were. The output may outlive
    // this object. A drawing the user may not write, or that has no write
    // bit (read-only, as a CAD sees it, even for root), is refused with
    // UserError before anything is written.
    std::unique_ptr<DocumentOutput> OpenReplacement();

    // For -o TARGET: an output on `target` as OpenOutputFile makes it,
    // whose Commit first checks, as above, that the drawing is unchanged.
    // A target that is the drawing itself (the same device and inode: a
    // link, a hard link, another spelling of its path) is OpenReplacement,
    // backup and all.
    std::unique_ptr<DocumentOutput> OpenOutput(const std::filesystem::path& target);
    // Whether `target` names the file that was read.
    bool IsTheDrawing(const std::filesystem::path& target) const;

    // DRAWING.bak, the extension replaced; a drawing whose own extension is
    // .bak (any case) gets ".bak" after its full name ("x.bak" ->
    // "x.bak.bak"), so that the backup is never the drawing itself.
    static std::filesystem::path BackupPath(const std::filesystem::path& drawing);

private:
    struct Reading;
    // The steps of Commit, on the reading the outputs share.
    static void CheckUnchanged(const Reading& reading);
    static void MakeBackup(const Reading& reading);

    std::shared_ptr<const Reading> reading_;
};

}  // namespace rimtext
