#include "platform/linux/fonts/FontCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/files/FileReplacement.h"

namespace rimtext {
namespace {

constexpr std::string_view kMagic = "rimtext font answers 1";

// A stamp must be this much older than the reading of the configuration:
// some file systems keep whole or even seconds, and a change within the
// stamp's own second would leave it as it was.
constexpr std::chrono::seconds kSettled{2};

// A cache file is small; anything larger is not one of ours.
constexpr off_t kLargestFile = 4 << 20;

std::chrono::system_clock::time_point TimeOf(const timespec& t) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

// A file's stamp, and whether its times lie before `readFrom` by the
// margin. stat() follows links: a link retargeted is a changed file, and
// the link's own replacement changes the folder that holds it.
std::string Stamp(const char* file, std::chrono::system_clock::time_point readFrom, bool& settled) {
    struct stat info {};
    if (::stat(file, &info) != 0) {
        settled = true;  // its absence is its stamp
        return errno == ENOENT || errno == ENOTDIR ? "-" : "!" + std::to_string(errno);
    }
    settled = TimeOf(info.st_mtim) + kSettled <= readFrom && TimeOf(info.st_ctim) + kSettled <= readFrom;
    // Hexadecimal fields; a lookup makes a hundred of these.
    std::string stamp;
    stamp.reserve(96);
    auto field = [&](auto value) {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
        if (!stamp.empty()) stamp.push_back(':');
        stamp.append(digits, static_cast<std::size_t>(end - digits));
    };
    field(static_cast<unsigned long long>(info.st_dev));
    field(static_cast<unsigned long long>(info.st_ino));
    field(static_cast<unsigned>(info.st_mode));
    field(static_cast<long long>(info.st_size));
    field(static_cast<long long>(info.st_mtim.tv_sec));
    field(static_cast<long>(info.st_mtim.tv_nsec));
    field(static_cast<long long>(info.st_ctim.tv_sec));
    field(static_cast<long>(info.st_ctim.tv_nsec));
    return stamp;
}

struct KeptAnswer {
    FontRequest request;
    ResolvedFont font;
    std::string fontStamp;
};

// Paths as the plain strings they are: a lookup reads a hundred of them
// and splitting each into a std::filesystem::path costs more than its stat.
struct Contents {
    std::vector<std::string> context;
    std::vector<std::string> files;
    std::vector<std::string> stamps;
    std::vector<KeptAnswer> answers;
};

// The file's fields, each ended by a NUL (no path or face name holds one).
class Writer {
public:
    void Field(std::string_view value) {
        text.append(value);
        text.push_back('\0');
    }
    void Number(std::size_t value) { Field(std::to_string(value)); }
    void Flag(bool value) { Field(value ? "1" : "0"); }
    std::string text;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool Field(std::string& value) {
        const std::size_t end = text_.find('\0', at_);
        if (end == std::string_view::npos) return false;
        value.assign(text_.substr(at_, end - at_));
        at_ = end + 1;
        return true;
    }
    bool Expect(std::string_view wanted) {
        std::string value;
        return Field(value) && value == wanted;
    }
    bool Number(std::size_t& value) {
        std::string field;
        if (!Field(field)) return false;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        return error == std::errc() && end == field.data() + field.size();
    }
    bool Integer(int& value) {
        std::string field;
        if (!Field(field)) return false;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        return error == std::errc() && end == field.data() + field.size();
    }
    bool Flag(bool& value) {
        std::string field;
        if (!Field(field) || (field != "0" && field != "1")) return false;
        value = field == "1";
        return true;
    }
    bool AtEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The counts are checked against what is left, so that a damaged count
// cannot ask for more than the file holds.
std::optional<Contents> Parse(std::string_view text) {
    Reader in(text);
    Contents contents;
    std::size_t count = 0;
    if (!in.Expect(kMagic) || !in.Expect("context") || !in.Number(count) || count > text.size()) return std::nullopt;
    contents.context.resize(count);
    for (std::string& line : contents.context)
        if (!in.Field(line)) return std::nullopt;
    if (!in.Expect("files") || !in.Number(count) || count > text.size()) return std::nullopt;
    contents.files.resize(count);
    contents.stamps.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!in.Field(contents.files[i]) || !in.Field(contents.stamps[i])) return std::nullopt;
    if (!in.Expect("answers") || !in.Number(count) || count > text.size()) return std::nullopt;
    contents.answers.resize(count);
    for (KeptAnswer& answer : contents.answers) {
        std::string file;
        if (!in.Field(answer.request.face) || !in.Flag(answer.request.bold) || !in.Flag(answer.request.italic) ||
            !in.Field(file) || !in.Integer(answer.font.faceIndex) || !in.Field(answer.font.family) ||
            !in.Flag(answer.font.embolden) || !in.Flag(answer.font.slant) || !in.Field(answer.fontStamp))
            return std::nullopt;
        answer.font.file = file;
    }
    // A file cut short (a crash while it was written) ends before this.
    if (!in.Expect("end") || !in.AtEnd()) return std::nullopt;
    return contents;
}

std::string Serialize(const Contents& contents) {
    Writer out;
    out.Field(kMagic);
    out.Field("context");
    out.Number(contents.context.size());
    for (const std::string& line : contents.context) out.Field(line);
    out.Field("files");
    out.Number(contents.files.size());
    for (std::size_t i = 0; i < contents.files.size(); ++i) {
        out.Field(contents.files[i]);
        out.Field(contents.stamps[i]);
    }
    out.Field("answers");
    out.Number(contents.answers.size());
    for (const KeptAnswer& answer : contents.answers) {
        out.Field(answer.request.face);
        out.Flag(answer.request.bold);
        out.Flag(answer.request.italic);
        out.Field(answer.font.file.native());
        out.Field(std::to_string(answer.font.faceIndex));
        out.Field(answer.font.family);
        out.Flag(answer.font.embolden);
        out.Flag(answer.font.slant);
        out.Field(answer.fontStamp);
    }
    out.Field("end");
    return std::move(out.text);
}

// The file as it stands, when it is a regular file of this user that no one
// else may write: anyone who could would choose the fonts of our runs.
std::optional<Contents> ReadContents(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string text;
    bool ours = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
                (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size <= kLargestFile;
    if (ours) {
        text.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ours = got == text.size();
    }
    ::close(fd);
    if (!ours) return std::nullopt;
    return Parse(text);
}

// Beside the target under a name of its own, then renamed over it: a reader
// meets the old file or the new one, and TERM, INT or HUP meanwhile leave
// nothing behind. Not synced: a file that a crash left short or empty
// fails to parse and is written again.
void ReplaceFile(const std::filesystem::path& path, const std::string& text) {
    TemporaryFile file;
    if (file.Create(path, 0600) != 0 || file.WriteAll(text) != 0) return;
    file.RenameOver(path);
}

bool StampsHold(const std::vector<std::string>& files, const std::vector<std::string>& stamps) {
    for (std::size_t i = 0; i < files.size(); ++i)
        if (bool settled = false; Stamp(files[i].c_str(), {}, settled) != stamps[i]) return false;
    return true;
}

bool SameRequest(const FontRequest& a, const FontRequest& b) {
    return a.face == b.face && a.bold == b.bold && a.italic == b.italic;
}

// FNV-1a: the context's own name for its file. The file repeats the
// context, so that two contexts of one name never answer for each other.
std::uint64_t ContextHash(const std::vector<std::string>& context) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string& line : context) {
        for (const char c : line) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        hash ^= 0xFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::string FileStamp(const std::filesystem::path& file) {
    bool settled = false;
    return Stamp(file.c_str(), {}, settled);
}

std::optional<FontCacheState> SettledFontState(std::vector<std::string> context,
                                               std::vector<std::filesystem::path> files,
                                               std::chrono::system_clock::time_point readFrom) {
    FontCacheState state;
    state.context = std::move(context);
    state.files = std::move(files);
    state.readFrom = readFrom;
    state.stamps.reserve(state.files.size());
    for (const std::filesystem::path& file : state.files) {
        bool settled = false;
        state.stamps.push_back(Stamp(file.c_str(), readFrom, settled));
        if (!settled) return std::nullopt;
    }
    return state;
}

FontAnswerFile::FontAnswerFile(const std::filesystem::path& folder, const std::vector<std::string>& context) {
    char name[40];
    std::snprintf(name, sizeof name, "fonts-%016llx.cache", static_cast<unsigned long long>(ContextHash(context)));
    path_ = folder / name;
}

std::optional<ResolvedFont> FontAnswerFile::Find(const std::vector<std::string>& context,
                                                 const FontRequest& request) const {
    const std::optional<Contents> contents = ReadContents(path_);
    if (!contents || contents->context != context) return std::nullopt;
    for (const KeptAnswer& answer : contents->answers) {
        if (!SameRequest(answer.request, request)) continue;
        if (!StampsHold(contents->files, contents->stamps) || FileStamp(answer.font.file) != answer.fontStamp)
            return std::nullopt;
        return answer.font;
    }
    return std::nullopt;
}

void FontAnswerFile::Keep(const FontCacheState& state, const FontRequest& request, const ResolvedFont& font) const {
    bool settled = false;
    std::string fontStamp = Stamp(font.file.c_str(), state.readFrom, settled);
    if (!settled) return;
    std::vector<std::string> files;
    files.reserve(state.files.size());
    for (const std::filesystem::path& file : state.files) files.push_back(file.native());
    Contents contents;
    if (std::optional<Contents> old = ReadContents(path_);
        old && old->context == state.context && old->files == files && old->stamps == state.stamps)
        contents = std::move(*old);
    contents.context = state.context;
    contents.files = std::move(files);
    contents.stamps = state.stamps;
    std::erase_if(contents.answers, [&](const KeptAnswer& kept) { return SameRequest(kept.request, request); });
    contents.answers.push_back(KeptAnswer{request, font, std::move(fontStamp)});
    ReplaceFile(path_, Serialize(contents));
}

}  // namespace rimtext
