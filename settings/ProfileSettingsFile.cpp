// The settings file through the system's private-profile calls, as Windows
// programs keep theirs: every other line of the file stays as it is, and
// the values come back as the calls read them.
//
// The calls keep a file in the ANSI code page unless it begins with the
// UTF-16LE byte order mark, and never change that themselves. So a new file
// starts as that mark alone; an older ANSI file stays ANSI until a value
// would not survive the code page, and is then rewritten in UTF-16LE with
// every line kept. A UTF-8 file (copied from another system) is read as
// UTF-8 and becomes UTF-16LE at its first save: the calls would read it in
// the ANSI code page, and write into it in that code page too.
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/SystemError.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PrivateProfile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsValues.h"

namespace rimtext {

namespace {

// A settings file is a few hundred bytes; anything past this is not one
// and is not read into memory.
constexpr std::uintmax_t kMaxSettingsFileBytes = 16u * 1024u * 1024u;

// How the file is kept, as far as the calls are concerned.
enum class FileForm {
    Missing,
    Unreadable,  // there, but its bytes cannot be read now
    Oversized,
    Unicode,  // UTF-16LE with its byte order mark
    Utf8,     // UTF-8 with its mark, or valid UTF-8 that is not ASCII
    Ansi,
};

struct FileContent {
    FileForm form = FileForm::Missing;
    std::string bytes;
};

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

constexpr std::string_view kUtf16Mark = "\xFF\xFE";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsAscii(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

FileContent ReadContent(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return {};
    if (!std::filesystem::is_regular_file(status)) return {FileForm::Unreadable, {}};
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return {FileForm::Unreadable, {}};
    if (size > kMaxSettingsFileBytes) return {FileForm::Oversized, {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {FileForm::Unreadable, {}};
    FileContent content;
    content.bytes.resize(static_cast<std::size_t>(size));
    in.read(content.bytes.data(), static_cast<std::streamsize>(content.bytes.size()));
    content.bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (StartsWith(content.bytes, kUtf16Mark))
        content.form = FileForm::Unicode;
    else if (StartsWith(content.bytes, kUtf8Mark) || (!IsAscii(content.bytes) && IsValidUtf8(content.bytes)))
        content.form = FileForm::Utf8;
    else
        content.form = FileForm::Ansi;
    return content;
}

std::u16string Utf8FileText(std::string_view bytes) {
    if (StartsWith(bytes, kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
    return Utf8ToUtf16(bytes);
}

// Replaces the file by `text` in UTF-16LE with its byte order mark, which
// the calls then keep, in one step (the old file stays whole when this
// fails). Throws UserError "<path> に書き込めません (<reason>)".
void WriteUnicodeFile(const std::filesystem::path& path, std::u16string_view text) {
    std::string bytes(kUtf16Mark);
    bytes.reserve(kUtf16Mark.size() + 2 * text.size());
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    WriteFileAtomically(path, bytes);
    ForgetCachedProfile(path);
}

// The path in a message: UTF-8, whatever the ANSI code page holds.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& reason) {
    throw UserError(PathText(path) + " に書き込めません (" + reason + ")");
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A UTF-16 text from the calls as a control takes it: the cut of the
// 2048-unit buffer may fall inside a pair, whose first half then goes;
// a surrogate alone elsewhere makes the value no text.
std::optional<std::string> ControlTextOf(std::u16string value) {
    if (value.size() == kProfileBufferUnits - 1 && value.back() >= 0xD800 && value.back() <= 0xDBFF) value.pop_back();
    for (std::size_t at = 0; at < value.size();) {
        const Utf16Character character = DecodeUtf16(value, at);
        if (character.lone) return std::nullopt;
        at += character.units;
    }
    return ControlText(Utf16ToUtf8(value));
}

// A folder of the system's temporary files, for the UTF-16 copy of a UTF-8
// file that the calls read; a name nobody has.
std::filesystem::path NewCopyPath() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path =
            folder / ("rimtext-settings-" + std::to_string(random()) + "-" + std::to_string(random()) + ".ini");
        if (!std::filesystem::exists(path, error) && !error) return path;
    }
    return {};
}

}  // namespace

struct SettingsFile::Document {
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    // What the calls read from: the file itself, a UTF-16 copy of a UTF-8
    // file, or nothing (no keys).
    std::filesystem::path readFrom;
    std::filesystem::path copy;
    // Written at Save, in the order given.
    std::vector<Entry> writes;

    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() {
        std::error_code ignored;
        if (!copy.empty()) std::filesystem::remove(copy, ignored);
    }

    const Entry* Written(std::string_view section, std::string_view key) const {
        for (const Entry& entry : writes)
            if (SameName(entry.section, section) && SameName(entry.key, key)) return &entry;
        return nullptr;
    }
};

SettingsFile::SettingsFile(std::filesystem::path path)
    : path_(std::move(path)), document_(std::make_unique<Document>()) {}

SettingsFile::~SettingsFile() = default;

void SettingsFile::Load() {
    document_ = std::make_unique<Document>();
    FileContent content = ReadContent(path_);
    switch (content.form) {
    case FileForm::Missing:
    case FileForm::Oversized:
        return;
    case FileForm::Utf8:
        if (const std::filesystem::path copy = NewCopyPath(); !copy.empty()) {
            try {
                WriteUnicodeFile(copy, Utf8FileText(content.bytes));
                document_->copy = copy;
                document_->readFrom = copy;
                return;
            } catch (const UserError&) {
                // No copy to be had: its ASCII keys still read right from
                // the file itself.
            }
        }
        break;
    case FileForm::Unreadable:
    case FileForm::Unicode:
    case FileForm::Ansi:
        break;
    }
    document_->readFrom = path_;
    ForgetCachedProfile(path_);
}

std::string SettingsFile::ReadString(const char* section, const char* key, const std::string& fallback) const {
    if (const Document::Entry* written = document_->Written(section, key)) {
        // As the file will give it back.
        std::string value = written->value;
        for (char& c : value)
            if (c == '\r' || c == '\n' || c == '\0') c = ' ';
        return ControlText(value).value_or(fallback);
    }
    if (document_->readFrom.empty()) return fallback;
    std::optional<std::u16string> value = ReadProfileValue(document_->readFrom, Utf8ToUtf16(section), Utf8ToUtf16(key));
    if (!value) return fallback;
    return ControlTextOf(std::move(*value)).value_or(fallback);
}

void SettingsFile::WriteString(const char* section, const char* key, const std::string& value) {
    for (Document::Entry& entry : document_->writes) {
        if (SameName(entry.section, section) && SameName(entry.key, key)) {
            entry.value = value;
            return;
        }
    }
    document_->writes.push_back({section, key, value});
}

void SettingsFile::Save() const {
    if (document_->writes.empty()) return;
    struct Line {
        std::u16string section;
        std::u16string key;
        std::u16string value;
    };
    std::vector<Line> lines;
    lines.reserve(document_->writes.size());
    for (const Document::Entry& entry : document_->writes)
        lines.push_back(
            {Utf8ToUtf16(entry.section), Utf8ToUtf16(entry.key), Utf8ToUtf16(StoredSettingsValue(entry.value))});
    const auto ansiHoldsAll = [&lines] {
        for (const Line& line : lines)
            if (!ProfileAnsiBytes(line.section) || !ProfileAnsiBytes(line.key) || !ProfileAnsiBytes(line.value))
                return false;
        return true;
    };

    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path_, error);
    if (std::filesystem::is_directory(status)) Refuse(path_, SystemErrorText(EISDIR));
    // A read-only file stays as it is, in the words of a refused output
    // file. Windows refuses to write it; Wine, run as root, writes it.
    if (std::filesystem::is_regular_file(status) &&
        (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        Refuse(path_, "読み取り専用のファイルです");
    const FileContent content = ReadContent(path_);
    switch (content.form) {
    case FileForm::Missing:
        // The calls would make an ANSI file; one that begins with the mark
        // they keep in UTF-16LE.
        WriteUnicodeFile(path_, u"");
        break;
    case FileForm::Utf8:
        WriteUnicodeFile(path_, Utf8FileText(content.bytes));
        break;
    case FileForm::Ansi:
        if (!ansiHoldsAll()) WriteUnicodeFile(path_, ProfileAnsiText(content.bytes));
        break;
    case FileForm::Oversized:
        // Not a settings file: neither read nor written.
        Refuse(path_, SystemErrorText(EFBIG));
    case FileForm::Unicode:
    case FileForm::Unreadable:
        break;
    }
    ForgetCachedProfile(path_);
    for (const Line& line : lines)
        if (std::optional<std::string> reason = WriteProfileValue(path_, line.section, line.key, line.value))
            Refuse(path_, *reason);
}

}  // namespace rimtext
