// The parts of the settings file that do not depend on who reads the file:
// the integer rule, how a value is stored, the typed keys on the text ones.
#include "settings/SettingsValues.h"

#include <charconv>
#include <limits>

#include "base/Utf.h"
#include "settings/SettingsFile.h"

namespace rimtext {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool IsSettingsQuote(char c) { return c == '"' || c == '\''; }

std::string StoredSettingsValue(const std::string& value) {
    // One line per key: a line break inside a value would start a new key.
    std::string line = value;
    for (char& c : line)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    const bool needsQuotes =
        !line.empty() && (IsBlank(line.front()) || IsBlank(line.back()) ||
                          (line.size() >= 2 && IsSettingsQuote(line.front()) && line.back() == line.front()));
    return needsQuotes ? '"' + line + '"' : line;
}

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

std::int32_t SettingsFile::ReadInteger(const char* section, const char* key, std::int32_t fallback) const {
    const std::string text = ReadString(section, key, "");
    return ParseSettingsInteger(text).value_or(fallback);
}

bool SettingsFile::ReadBool(const char* section, const char* key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void SettingsFile::WriteInteger(const char* section, const char* key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void SettingsFile::WriteBool(const char* section, const char* key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace rimtext
