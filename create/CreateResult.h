#pragma once
// How a Create run ended, CAD mode's insertion included. The window and the
// command-line tool tell the user from this one value (a message, an exit
// status), never from messages or flags of the run.

#include <filesystem>

namespace rimtext {

enum class CreateEnd {
    NothingWritten,  // nothing to lay out (a blank text; the hidden variant outside DXF mode), or nothing drawn
    Cancelled,       // the save dialog was cancelled: no file
    Written,         // DXF mode: the file is complete
    Inserted,        // CAD mode: the file is written and the host's drawing grew by it
    NotInserted,     // CAD mode: the file is written; the host ran the insertion, nothing arrived
    HostNotRunning,  // CAD mode: the file is written; no host runs to insert it
    FileMissing,     // CAD mode: the file was gone when the host was to insert it
};

struct CreateResult {
    CreateEnd end = CreateEnd::NothingWritten;
    // The file written; empty for NothingWritten and Cancelled.
    std::filesystem::path file;
    // CAD mode: the run served a TEXT conversion, whose TEXT is erased only
    // when the lettering was Inserted.
    bool forConversion = false;
    // NothingWritten for a text that is not blank: its glyphs drew no
    // entity at all (the font's glyphs for it are empty).
    bool nothingDrawn = false;
};

}  // namespace rimtext
