#pragma once
// A DXF file as it stands on disk: group-code/value pairs, each with the
// bytes it takes, so that an editor can copy every byte it does not change.
// Nothing is interpreted here beyond the group code's number.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/UserError.h"

namespace rimtext {

struct DxfTag {
    int code = 0;
    // The value line without its line end (LF, or CR LF).
    std::string_view value;
    // The bytes the pair takes: from its group code line to the end of its
    // value line, line end included.
    std::size_t begin = 0;
    std::size_t end = 0;
    // The group code line's number, counted from 1, for messages.
    std::size_t line = 0;
};

// A file that is not ASCII DXF where a DXF is read: the user's to fix.
class DxfFormatError : public UserError {
public:
    using UserError::UserError;
};

class DxfTagReader {
public:
    // `text` must outlive the reader. A UTF-8 byte order mark at the start
    // is skipped.
    explicit DxfTagReader(std::string_view text);

    // The next pair; false at the end of the text. Throws DxfFormatError,
    // naming the line, when a group code line holds no integer or a value
    // line is missing.
    bool Next(DxfTag& tag);

    // Goes on from `at`, the beginning of a pair that an earlier reading
    // found on line `line`.
    void Seek(std::size_t at, std::size_t line);

    std::size_t Offset() const { return at_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// A value without the blanks around it, as structure names and numbers are
// compared (some writers pad them).
std::string_view TrimmedDxfValue(std::string_view value);

// Numbers of a value; nullopt when the value is not one.
std::optional<double> DxfRealValue(std::string_view value);
std::optional<std::int64_t> DxfIntegerValue(std::string_view value);
// A handle: hexadecimal digits, at most 16.
std::optional<std::uint64_t> DxfHandleValue(std::string_view value);
std::string DxfHandleText(std::uint64_t handle);

// Throws DxfFormatError when `text` is a binary DXF file or a DWG drawing:
// both would otherwise read as garbage. `name` names the file in the message.
void CheckAsciiDxf(std::string_view text, const std::string& name);

}  // namespace rimtext
