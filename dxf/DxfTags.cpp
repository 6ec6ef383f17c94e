#include "dxf/DxfTags.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace rimtext {

namespace {

constexpr std::string_view kBinaryDxfSentinel = "AutoCAD Binary DXF\r\n\x1a";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

DxfTagReader::DxfTagReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kUtf8Bom.size()) == kUtf8Bom) at_ = kUtf8Bom.size();
}

void DxfTagReader::Seek(std::size_t at, std::size_t line) {
    at_ = at;
    line_ = line;
}

bool DxfTagReader::Next(DxfTag& tag) {
    const std::size_t at = at_;
    if (at >= text_.size()) return false;
    const char* base = text_.data();
    const auto* codeEnd = static_cast<const char*>(std::memchr(base + at, '\n', text_.size() - at));
    if (codeEnd == nullptr) {
        // The last line: blanks end the text, anything else lacks its value.
        if (text_.find_first_not_of(" \t\r", at) == std::string_view::npos) {
            at_ = text_.size();
            return false;
        }
        throw DxfFormatError(std::to_string(line_) + " 行目のグループコードに値の行がありません");
    }
    std::string_view codeLine(base + at, static_cast<std::size_t>(codeEnd - (base + at)));
    if (!codeLine.empty() && codeLine.back() == '\r') codeLine.remove_suffix(1);
    const std::string_view code = TrimmedDxfValue(codeLine);
    // Blank lines after the last pair (after EOF) end the text.
    if (code.empty() && text_.find_first_not_of(" \t\r\n", at) == std::string_view::npos) {
        at_ = text_.size();
        return false;
    }
    int number = 0;
    const auto parsed = std::from_chars(code.data(), code.data() + code.size(), number);
    if (code.empty() || parsed.ec != std::errc{} || parsed.ptr != code.data() + code.size())
        throw DxfFormatError(std::to_string(line_) + " 行目はグループコード (整数) ではありません");

    const std::size_t valueBegin = static_cast<std::size_t>(codeEnd - base) + 1;
    const auto* valueEnd = static_cast<const char*>(std::memchr(base + valueBegin, '\n', text_.size() - valueBegin));
    std::size_t end = valueEnd == nullptr ? text_.size() : static_cast<std::size_t>(valueEnd - base) + 1;
    if (valueBegin >= text_.size())
        throw DxfFormatError(std::to_string(line_) + " 行目のグループコードに値の行がありません");
    std::string_view value(
        base + valueBegin,
        (valueEnd == nullptr ? text_.size() : static_cast<std::size_t>(valueEnd - base)) - valueBegin);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);

    tag.code = number;
    tag.value = value;
    tag.begin = at;
    tag.end = end;
    tag.line = line_;
    line_ += 2;
    at_ = end;
    return true;
}

std::string_view TrimmedDxfValue(std::string_view value) {
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    return value;
}

std::optional<double> DxfRealValue(std::string_view value) {
    value = TrimmedDxfValue(value);
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    double number = 0.0;
    const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || parsed.ec != std::errc{} || parsed.ptr != value.data() + value.size()) return std::nullopt;
    return number;
}

std::optional<std::int64_t> DxfIntegerValue(std::string_view value) {
    value = TrimmedDxfValue(value);
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    std::int64_t number = 0;
    const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || parsed.ec != std::errc{} || parsed.ptr != value.data() + value.size()) return std::nullopt;
    return number;
}

std::optional<std::uint64_t> DxfHandleValue(std::string_view value) {
    value = TrimmedDxfValue(value);
    std::uint64_t number = 0;
    const auto parsed = std::from_chars(value.data(), value.data() + value.size(), number, 16);
    if (value.empty() || value.size() > 16 || parsed.ec != std::errc{} || parsed.ptr != value.data() + value.size())
        return std::nullopt;
    return number;
}

std::string DxfHandleText(std::uint64_t handle) {
    char buffer[17];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, handle, 16);
    std::string text(buffer, result.ptr);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void CheckAsciiDxf(std::string_view text, const std::string& name) {
    if (text.substr(0, kBinaryDxfSentinel.size()) == kBinaryDxfSentinel)
        throw DxfFormatError("図面 '" + name + "' はバイナリ DXF です. ASCII (テキスト) の DXF で保存し直してください");
    // A DWG file starts with its release: "AC1015", "AC1032", ...
    if (text.size() >= 6 && text.substr(0, 4) == "AC10" && std::isdigit(static_cast<unsigned char>(text[4])) &&
        std::isdigit(static_cast<unsigned char>(text[5])))
        throw DxfFormatError("図面 '" + name + "' は DWG ファイルです. DXF (ASCII) で保存し直してください");
}

}  // namespace rimtext
