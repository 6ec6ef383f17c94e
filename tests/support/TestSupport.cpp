/*
 * Gives tests control of their surroundings and readable views of results: environment variables,
 * temporary folders, DXF content, folder listings, file bytes and test names. ScopedVariable and
 * TempDir undo their change in the destructor, so tests rely on scope rather than cleanup calls.
 * The two DXF readers share one small parser that walks the text as pairs of lines; one builds
 * shapes from it, the other only counts. Numbers become names in two steps, first their shortest
 * exact text, then a replacement of the characters a test name cannot hold. Environment access has
 * a Windows and a POSIX form behind the same two functions.
 */
#include "tests/support/TestSupport.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

namespace rimtext::test {

namespace {

#if defined(_WIN32)
std::wstring Wide(const std::string& text) {
    // A path built from char8_t text is read as UTF-8 whatever the code page, and its native form
    // on Windows is UTF-16.
    return std::filesystem::path(std::u8string(text.begin(), text.end())).native();
}

std::optional<std::string> Variable(const char* name) {
    const std::wstring wideName = Wide(name);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0) return std::nullopt;
    std::wstring value(length, L'\0');
    // The first call counts the terminating null, the second does not: for "abc" they give 4 and
    // 3, so this resize drops the null. A variable that is set but empty has length 1 at first and
    // is told apart from an unset one.
    value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), length));
    const std::u8string utf8 = std::filesystem::path(value).u8string();
    return std::string(utf8.begin(), utf8.end());
}

void SetVariable(const char* name, const std::optional<std::string>& value) {
    // A null value removes the variable. The temporary wide strings live until the call returns.
    SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
}
#else
std::optional<std::string> Variable(const char* name) {
    // Copied at once, because a later setenv or unsetenv may invalidate the pointer getenv
    // returns.
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

void SetVariable(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}
#endif

}  // namespace

std::optional<std::string> EnvironmentVariable(const char* name) { return Variable(name); }

// The old value is read in the initialiser list, before the body changes it. Only the pointer to
// the name is kept, so the name must outlive this object; a string literal does.
ScopedVariable::ScopedVariable(const char* name, const std::optional<std::string>& value)
    : name_(name), old_(Variable(name)) {
    SetVariable(name, value);
}

// Nested scopes for the same variable unwind in reverse order, each putting back what it found. A
// variable that was unset becomes unset again.
ScopedVariable::~ScopedVariable() { SetVariable(name_, old_); }

TempDir::TempDir() {
    // A name nobody has, made here (create_directory is false for one that
    // exists): what mkdtemp does, on every system.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "rimtext-test-";
        // sizeof counts the terminating null, so 37 - 1 = 36 characters can be drawn.
        for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        // False means the name is taken and another is tried; a real failure, such as a missing
        // parent folder, throws at once.
        if (std::filesystem::create_directory(folder / name)) {
            path_ = folder / name;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + folder.string());
}

TempDir::~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    // A test may have taken permissions from the folder itself, and without write and search
    // permission its entries cannot be removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // remove_all reports an error as the largest uintmax_t. The folder must also be gone before
    // the slower pass below is skipped.
    if (fs::remove_all(path_, ignored) != static_cast<std::uintmax_t>(-1) && !fs::exists(path_, ignored)) return;
    // A file a test made read-only (on Windows the read-only attribute,
    // which keeps it from being deleted) is made writable first.
    for (fs::recursive_directory_iterator entry(path_, ignored), end; !ignored && entry != end;
         entry.increment(ignored))
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                        ignored);
    // Errors are dropped here too: a destructor must not throw, so at worst the folder stays
    // behind.
    fs::remove_all(path_, ignored);
}

namespace {

// A DXF text read as group code / value pairs, line ends CR LF or LF.
class DxfPairs {
public:
    explicit DxfPairs(std::string_view dxf) : dxf_(dxf) {}
    // A last code line without a value line ends the reading, and that half pair is not used.
    bool Next(std::string_view& code, std::string_view& value) { return Line(code) && Line(value); }

private:
    bool Line(std::string_view& line) {
        if (at_ >= dxf_.size()) return false;
        // "0\r\nLINE\n" gives "0" and then "LINE". A last line without a line end is still read:
        // `end` becomes the size, and `at_` then passes it, which stops the next call.
        std::size_t end = dxf_.find('\n', at_);
        if (end == std::string_view::npos) end = dxf_.size();
        line = dxf_.substr(at_, end - at_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at_ = end + 1;
        return true;
    }

    std::string_view dxf_;
    std::size_t at_ = 0;
};

}  // namespace

DxfShapes ReadDxfShapes(std::string_view dxf) {
    DxfShapes shapes;
    DxfPairs pairs(dxf);
    enum class In { Other, Vertex, Line } in = In::Other;
    std::string_view codeText;
    std::string_view value;
    while (pairs.Next(codeText, value)) {
        // stoi skips the blanks DXF writers pad codes with, so "  0" is 0. A code line that is no
        // number throws.
        const int code = std::stoi(std::string(codeText));
        if (code == 0) {
            in = In::Other;
            // The state stays Other for the POLYLINE record itself, so coordinates in its header
            // are not taken for a vertex.
            if (value == "POLYLINE") shapes.polylines.emplace_back();
            // A vertex belongs to the polyline begun last; one that comes before any polyline is
            // ignored.
            if (value == "VERTEX" && !shapes.polylines.empty()) {
                shapes.polylines.back().emplace_back();
                in = In::Vertex;
            }
            if (value == "LINE") {
                shapes.lines.emplace_back();
                in = In::Line;
            }
            continue;
        }
        // Other groups, such as the layer or the z coordinate in code 30, are skipped before stod,
        // which would throw on text.
        if (in == In::Other || (code != 10 && code != 20 && code != 11 && code != 21)) continue;
        const double number = std::stod(std::string(value));
        // In a LINE, codes 10 and 20 fill `from`, 11 and 21 fill `to`; code 21 with "5.5" sets
        // to.y = 5.5. The reference stays valid because nothing is appended before it is written.
        DxfPoint& point = in == In::Vertex
                              ? shapes.polylines.back().back()
                              : (code == 10 || code == 20 ? shapes.lines.back().from : shapes.lines.back().to);
        (code == 10 || code == 11 ? point.x : point.y) = number;
    }
    return shapes;
}

std::size_t CountDxfEntities(std::string_view dxf, std::string_view type) {
    std::size_t count = 0;
    DxfPairs pairs(dxf);
    std::string_view code;
    std::string_view value;
    while (pairs.Next(code, value)) {
        // The code is compared as text after its leading blanks: "  0" matches, "10" does not.
        // Unlike in ReadDxfShapes, a malformed code is passed over instead of throwing.
        const std::size_t digits = code.find_first_not_of(' ');
        if (digits != std::string_view::npos && code.substr(digits) == "0" && value == type) ++count;
    }
    return count;
}

std::vector<std::string> FolderListing(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // The status of the entry itself, not of a link's target, so a link to a folder is listed
        // as a link and a dangling one still appears.
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            entries.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
        else if (fs::is_directory(status))
            entries.push_back(name + "/");
        else if (fs::is_fifo(status))
            entries.push_back(name + " fifo");
        else
            entries.push_back(name + " file");
    }
    // Directory order is unspecified; sorting lets a test compare the list with a fixed one.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    // Binary mode keeps CR LF as it is on Windows, so comparisons see the exact bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// "-1.5" becomes "Minus1Point5". The ranges are plain ASCII and ignore the locale, so a UTF-8
// character of three bytes becomes three underscores. Different texts can give the same name.
std::string TestNameOf(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            name += c;
        } else if (c == '-') {
            name += "Minus";
        } else if (c == '+') {
            name += "Plus";
        } else if (c == '.') {
            name += "Point";
        } else {
            name += '_';
        }
    }
    return name.empty() ? std::string("Empty") : name;
}

namespace {

template <class Number>
std::string ShortestText(Number value) {
    std::array<char, 64> text;
    // to_chars writes no terminating null, so the returned pointer marks where the text ends.
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

template <class Number>
std::string NumberName(Number value) {
    // NaN and the infinities get words of their own before any digits are made; the sign of a NaN
    // is dropped.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "MinusInfinity" : "Infinity";
    // 1e21 is written "1e+21" and named "1ePlus21". The temporary string lives until TestNameOf
    // has returned.
    return TestNameOf(std::string_view(ShortestText(value)));
}

}  // namespace

std::string NumberText(double value) { return ShortestText(value); }
std::string NumberText(long double value) { return ShortestText(value); }

std::string TestNameOf(double value) { return NumberName(value); }
std::string TestNameOf(long double value) { return NumberName(value); }

std::filesystem::path SourceDir() { return RIMTEXT_SOURCE_DIR; }
std::filesystem::path BinaryDir() { return RIMTEXT_BINARY_DIR; }
std::string Python3() {
    // The interpreter set by the build wins; the system path is used only when none was set.
    const std::string configured = RIMTEXT_PYTHON3;
    return configured.empty() ? std::string("/usr/bin/python3") : configured;
}

}  // namespace rimtext::test
