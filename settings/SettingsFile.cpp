// The settings file read and written by the program itself, UTF-8, through
// SimpleIni: where the system has no profile calls of its own.
#include "settings/SettingsFile.h"

// Bytes pass through as they are; values are checked for UTF-8 here.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <fstream>
#include <vector>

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

}  // namespace

struct SettingsFile::Document {
    // Case-insensitive section and key names, as the Windows profile calls
    // treat them; bytes pass through unconverted, so lines this program
    // does not read are written back exactly as they were.
    CSimpleIniA ini{/*isUtf8=*/true, /*multiKey=*/false, /*multiLine=*/false};
    bool byteOrderMark = false;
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
    if (!std::filesystem::is_regular_file(path_, error)) return;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    if (error || size > kMaxSettingsFileBytes) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    document_->byteOrderMark = bytes.size() >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF';
    bytes = WithUnclosedSectionsAsComments(bytes);
    if (document_->ini.LoadData(bytes.data(), bytes.size()) < 0) document_ = std::make_unique<Document>();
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
    std::string content;
    if (document_->ini.Save(content, document_->byteOrderMark) < 0) throw std::bad_alloc();
    // A settings file that is a link (into a folder of dotfiles, say) stays
    // one: the file it points at is replaced, not the link.
    WriteFileAtomically(path_, content);
}

}  // namespace rimtext
