#include "settings/SettingsFile.h"

// Bytes pass through as they are; values are checked for UTF-8 here.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <vector>

#include "base/Paths.h"
#include "base/Utf.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/ExecutablePath.h"

namespace rimtext {

std::filesystem::path DefaultSettingsPath() { return ProgramFilePath(ExecutablePath(), ".ini", UserFolder::Config); }

std::filesystem::path UserSettingsPath() {
    return ProgramFilePath("rimtext", ".ini", UserFolder::Config, /*besideExecutable=*/false);
}

namespace {

// A settings file is a few hundred bytes; anything past this is not one
// and is not read into memory.
constexpr std::uintmax_t kMaxSettingsFileBytes = 16u * 1024u * 1024u;

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The text as it reaches a control: nullopt when it is not UTF-8, else cut
// to the profile buffer's 2047 UTF-16 code units (never inside a pair).
std::optional<std::string> ControlText(std::string_view text) {
    std::size_t units = 0;
    std::size_t at = 0;
    std::size_t cut = std::string_view::npos;
    while (at < text.size()) {
        const std::optional<Utf8Character> character = DecodeUtf8(text, at);
        if (!character) return std::nullopt;
        const std::size_t width = character->code > 0xFFFF ? 2 : 1;
        if (cut == std::string_view::npos && units + width > kMaxSettingsTextUnits) cut = at;
        units += width;
        at += character->bytes;
    }
    return std::string(text.substr(0, cut));
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Like the Windows profile functions, a value enclosed in a pair of quotes
// loses them; that is how blanks at either end survive a round trip.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Stored(const std::string& value) {
    // One line per key: a line break inside a value would start a new key.
    std::string line = value;
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    const bool needsQuotes =
        !line.empty() && (IsBlank(line.front()) || IsBlank(line.back()) ||
                          (line.size() >= 2 && IsQuote(line.front()) && line.back() == line.front()));
    return needsQuotes ? '"' + line + '"' : line;
}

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

std::optional<std::int32_t> ParseSettingsInteger(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view digits = text.substr(2);
        for (char c : digits)
            if (!IsHexDigit(c)) return std::nullopt;
        std::uint32_t value = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (result.ec != std::errc{}) return std::nullopt;
        // Eight hex digits cover the whole 32-bit pattern, as a Windows
        // integer would hold it.
        return static_cast<std::int32_t>(value);
    }
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!IsDecimalDigit(c)) return std::nullopt;
    std::int64_t magnitude = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (result.ec != std::errc{}) return std::nullopt;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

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

std::int32_t SettingsFile::ReadInteger(const char* section, const char* key, std::int32_t fallback) const {
    const std::string text = ReadString(section, key, "");
    return ParseSettingsInteger(text).value_or(fallback);
}

bool SettingsFile::ReadBool(const char* section, const char* key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void SettingsFile::WriteString(const char* section, const char* key, const std::string& value) {
    if (document_->ini.SetValue(section, key, Stored(value).c_str()) < 0) throw std::bad_alloc();
}

void SettingsFile::WriteInteger(const char* section, const char* key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void SettingsFile::WriteBool(const char* section, const char* key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void SettingsFile::Save() const {
    std::string content;
    if (document_->ini.Save(content, document_->byteOrderMark) < 0) throw std::bad_alloc();
    // A settings file that is a link (into a folder of dotfiles, say) stays
    // one: the file it points at is replaced, not the link.
    WriteFileAtomically(path_, content);
}

}  // namespace rimtext
