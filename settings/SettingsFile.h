#pragma once
// The settings file beside the executable: a Windows-style INI file, read
// once when the window opens and written once when it closes (the LibreCAD
// plugin reads and writes the same keys around each command). Other
// sections, keys and comments of the file are kept as they were.
//
// Which source is built decides who reads the file: on Windows the system's
// private-profile calls (ProfileSettingsFile.cpp; a new file in UTF-16LE,
// an older one in the ANSI code page as long as what is written survives
// it, a UTF-8 copy of another system's file read as UTF-8), elsewhere the
// program itself, in UTF-8 (SettingsFile.cpp; a UTF-16 file from Windows is
// read as UTF-8 and saved back in UTF-8).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rimtext {

// The settings file's name: the executable's path with ".ini", or the same
// name in the user's configuration folder where the executable's folder
// cannot be written (an installed program).
std::filesystem::path DefaultSettingsPath();

// The same file in the user's configuration folder whatever the running
// executable: a plugin runs inside a host program whose folder is not ours.
std::filesystem::path UserSettingsPath();

// A stored integer: "0x"/"0X" followed by hexadecimal digits when the text
// is longer than two characters, else a decimal integer with an optional
// sign; 32 bits. Anything else is no integer.
std::optional<std::int32_t> ParseSettingsInteger(std::string_view text);

// At most this many UTF-16 code units of a stored text reach a control.
inline constexpr std::size_t kMaxSettingsTextUnits = 2047;

class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path path);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // Reads the file. Never fails: a missing, unreadable, oversized or
    // malformed file simply has no keys, and a value that is not valid
    // text (UTF-8 here, UTF-16 from the system's calls) reads as missing.
    // The program's own reader takes a file in UTF-16 with its mark (as
    // the Windows build writes it) as its UTF-8 text.
    void Load();

    // A key that is present with an empty value yields "", not the default.
    std::string ReadString(const char* section, const char* key, const std::string& fallback) const;
    std::int32_t ReadInteger(const char* section, const char* key, std::int32_t fallback) const;
    bool ReadBool(const char* section, const char* key, bool fallback) const;

    void WriteString(const char* section, const char* key, const std::string& value);
    void WriteInteger(const char* section, const char* key, std::int32_t value);
    void WriteBool(const char* section, const char* key, bool value);

    // Writes what WriteString was given. When the file cannot be written,
    // throws UserError "<path> に書き込めません (<reason>)". The program's
    // own reader replaces the file as a whole (temporary file, then rename)
    // and leaves the old file as it was on failure; the profile calls write
    // key by key in the order given, and a refused key stops the save there.
    // A file that Load found but could not read is refused the same way,
    // so that no line of it is lost: an oversized one, and for the
    // program's own reader also one it could not open or read, or one that
    // is not the UTF-16 its mark says.
    void Save() const;

    const std::filesystem::path& Path() const { return path_; }

private:
    struct Document;
    std::filesystem::path path_;
    std::unique_ptr<Document> document_;
};

}  // namespace rimtext
