// The settings file read and written by the program itself, UTF-8, through
// SimpleIni: where the system has no profile calls of its own.
#include "settings/SettingsFile.h"

// Bytes pass through as they are; values are checked for UTF-8 here.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <vector>

#include "base/SystemError.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "platform/files/AtomicFile.h"
#include "settings/SettingsValues.h"

namespace rimtext {

namespace {

// A settings file is a few hundred bytes; anything past this is not one
// and is not read into memory.
constexpr std::uintmax_t kMaxSettingsFileBytes = 16u * 1024u * 1024u;

// Like the Windows profile functions, a value enclosed in a pair of quotes
// loses them; that is how blanks at either end survive a round trip.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && IsSettingsQuote(value.front()) && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// SimpleIni takes a line that opens a section without closing it
// ("[Rimkit" alone) for the name of the next key's section, joined to the
// key's line, and writes that back a line longer at every save. Such a
// line becomes a comment here: it is kept, and the keys after it stay in
// the section before it.
std::vector<char> WithUnclosedSectionsAsComments(const std::vector<char>& bytes) {
    std::vector<char> out;
    out.reserve(bytes.size() + 16);
    std::size_t at = 0;
    if (bytes.size() >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF') at = 3;
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        std::size_t first = at;
        while (first < end && IsBlank(bytes[first])) ++first;
        if (first < end && bytes[first] == '[' &&
            std::find(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                      bytes.begin() + static_cast<std::ptrdiff_t>(end),
                      ']') == bytes.begin() + static_cast<std::ptrdiff_t>(end))
            out.push_back(';');
        while (end < bytes.size() && (bytes[end] == '\n' || bytes[end] == '\r')) ++end;
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return out;
}

// A file in UTF-16 with its byte order mark (the Windows build makes its
// files UTF-16LE) as UTF-8 text, without the mark; nullopt when it is no
// UTF-16: an odd byte at the end, or a surrogate without its partner.
std::optional<std::vector<char>> Utf8OfUtf16File(const std::vector<char>& bytes) {
    const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if (!little && !big) return std::nullopt;
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string text;
    text.reserve(bytes.size() / 2 - 1);
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        text += static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
    }
    for (std::size_t at = 0; at < text.size();) {
        const Utf16Character character = DecodeUtf16(text, at);
        if (character.lone) return std::nullopt;
        at += character.units;
    }
    const std::string utf8 = Utf16ToUtf8(text);
    return std::vector<char>(utf8.begin(), utf8.end());
}

bool StartsWithUtf16Mark(const std::vector<char>& bytes) {
    return bytes.size() >= 2 &&
           ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

// The path in a message: UTF-8.
std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

struct SettingsFile::Document {
    // Case-insensitive section and key names, as the Windows profile calls
    // treat them; bytes pass through unconverted, so lines this program
    // does not read are written back exactly as they were.
    CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
    bool byteOrderMark = false;
    // Why the file that is there was not read (too large, unreadable, no
    // text in its encoding): a save would replace lines it never saw, so
    // it is refused instead.
    std::optional<std::string> unread;
    Document() {
        ini.SetSpaces(false);
        ini.SetQuotes(false);
    }
};

SettingsFile::SettingsFile(std::filesystem::path path)
    : path_(std::move(path)), document_(std::make_unique<Document>()) {}

SettingsFile::~SettingsFile() = default;

void SettingsFile::Load() {
    document_ = std::make_unique<Document>();
    std::error_code error;
    // A folder is refused by the save, and a device is written, not
    // replaced: only a regular file has lines to lose.
    if (!std::filesystem::is_regular_file(path_, error)) return;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    if (error) {
        document_->unread = SystemErrorText(error.value());
        return;
    }
    if (size > kMaxSettingsFileBytes) {
        document_->unread = SystemErrorText(EFBIG);
        return;
    }
    errno = 0;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        document_->unread = SystemErrorText(errno != 0 ? errno : EIO);
        return;
    }
    std::vector<char> bytes(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        document_->unread = SystemErrorText(EIO);
        return;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A file carried from Windows (UTF-16 with its mark) is read as its
    // UTF-8 text and saved back as UTF-8, which the Windows build reads as
    // such. Text in UTF-16 holds NULs (its ASCII has a zero byte): after a
    // mark, bytes without one are no UTF-16, however they would decode, and
    // are read as bytes like any other file. One with a NUL that is no
    // UTF-16 is neither read nor replaced: SimpleIni reads no further than
    // the NUL, and a save would drop every line after it.
    if (StartsWithUtf16Mark(bytes) && std::find(bytes.begin(), bytes.end(), '\0') != bytes.end()) {
        std::optional<std::vector<char>> text = Utf8OfUtf16File(bytes);
        if (!text) {
            document_->unread = "UTF-16 として読めないファイルです";
            return;
        }
        bytes = std::move(*text);
    }
    document_->byteOrderMark = bytes.size() >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF';
    bytes = WithUnclosedSectionsAsComments(bytes);
    if (document_->ini.LoadData(bytes.data(), bytes.size()) < 0) {
        document_ = std::make_unique<Document>();
        document_->unread = SystemErrorText(ENOMEM);
    }
}

std::string SettingsFile::ReadString(const char* section, const char* key, const std::string& fallback) const {
    const char* value = document_->ini.GetValue(section, key, nullptr);
    if (value == nullptr) return fallback;
    const std::optional<std::string> text = ControlText(Unquoted(value));
    return text ? *text : fallback;
}

void SettingsFile::WriteString(const char* section, const char* key, const std::string& value) {
    if (document_->ini.SetValue(section, key, StoredSettingsValue(value).c_str()) < 0) throw std::bad_alloc();
}

void SettingsFile::Save() const {
    // Refused rather than kept aside as a backup: the old file stays whole
    // where it is, no earlier backup is overwritten, and the message names
    // the file, so the user can move it away; only this run's values wait.
    if (document_->unread) throw UserError(PathText(path_) + " に書き込めません (" + *document_->unread + ")");
    std::string content;
    if (document_->ini.Save(content, document_->byteOrderMark) < 0) throw std::bad_alloc();
    // A settings file that is a link (into a folder of dotfiles, say) stays
    // one: the file it points at is replaced, not the link.
    WriteFileAtomically(path_, content);
}

}  // namespace rimtext
