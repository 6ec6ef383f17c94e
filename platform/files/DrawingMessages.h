#pragma once
// What DrawingFile says when it refuses, in the same words on every system;
// each twin tells what the path is and gives the system's reason.

#include <filesystem>
#include <string>

namespace rimtext {

// What a path that is not a regular file is, in the user's words.
enum class NotADrawingKind { Folder, Fifo, Socket, Device, Other };

[[noreturn]] void ThrowNotARegularFile(const std::filesystem::path& path, NotADrawingKind kind);
// Missing; `throughLink` when the path is a link that leads nowhere.
[[noreturn]] void ThrowDrawingMissing(const std::filesystem::path& path, bool throughLink);
[[noreturn]] void ThrowDrawingLinkLoop(const std::filesystem::path& path);
[[noreturn]] void ThrowDrawingUnreadable(const std::filesystem::path& path, const std::string& reason);
// Another program saved or removed the drawing while it was converted.
[[noreturn]] void ThrowDrawingChangedMeanwhile(const std::filesystem::path& path);
// The drawing may not be replaced: "is <reason>", nothing written.
[[noreturn]] void ThrowDrawingNotWritable(const std::filesystem::path& path, const std::string& reason);
[[noreturn]] void ThrowBackupImpossible(const std::filesystem::path& backup, const std::string& reason);

}  // namespace rimtext
