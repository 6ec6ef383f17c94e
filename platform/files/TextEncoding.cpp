#include "platform/files/TextEncoding.h"

#include "base/Utf.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <type_traits>

namespace rimtext {

namespace {

struct IconvCloser {
    void operator()(iconv_t handle) const { iconv_close(handle); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// UTF-16 in the machine's byte order, as a std::u16string holds it.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

IconvHandle OpenIconv(const char* to, const char* from) {
    iconv_t handle = iconv_open(to, from);
    if (handle == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    return IconvHandle(handle);
}

// Converts the whole of `in` into `out`, from the initial shift state, and
// flushes what the converter holds back (CP1258 keeps a base letter until it
// has seen whether an accent follows). On an invalid or cut-short sequence
// returns false with `failedAt` the offset of its first byte in `in`.
bool Convert(iconv_t handle, std::string_view in, std::string& out, std::size_t& failedAt) {
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    char* inPtr = const_cast<char*>(in.data());  // iconv does not write through it
    std::size_t inLeft = in.size();
    char buffer[512];
    bool flushing = false;
    for (;;) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = flushing ? iconv(handle, nullptr, nullptr, &outPtr, &outLeft)
                                            : iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing) return true;
            flushing = true;
            continue;
        }
        if (error == E2BIG) continue;
        failedAt = static_cast<std::size_t>(inPtr - in.data());
        return false;
    }
}

bool IsAscii(std::string_view bytes) {
    for (const char byte : bytes)
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    return true;
}

bool IsAscii(std::u16string_view text) {
    for (const char16_t unit : text)
        if (unit >= 0x80) return false;
    return true;
}

// A code page that glibc's iconv converts. Its two converters are opened at
// the first use and then kept, reset for every text: opening one costs far
// more than converting the short strings of a drawing, which come by the
// ten thousand.
class IconvCodePage final : public CodePage {
public:
    // Most code pages hold ASCII as it is (keepsAscii), which spares iconv
    // the bulk of a drawing's strings, and spares a run whose strings are
    // all ASCII (a layer "0") opening iconv's modules at all; Johab has a won
    // sign where ASCII has "\", DOS864 an Arabic percent sign.
    IconvCodePage(const char* name, const char* iconvName, bool keepsAscii = true)
        : name_(name), iconvName_(iconvName), keepsAscii_(keepsAscii) {}

    std::optional<std::string> Encode(std::u16string_view text, char32_t* unencodable) const override {
        for (std::size_t at = 0; at < text.size();) {
            const Utf16Character character = DecodeUtf16(text, at);
            if (character.lone) {
                if (unencodable != nullptr) *unencodable = character.code;
                return std::nullopt;
            }
            at += character.units;
        }
        if (keepsAscii_ && IsAscii(text)) return std::string(text.begin(), text.end());
        std::lock_guard<std::mutex> lock(mutex_);
        Open();
        const std::string_view units(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
        std::string out;
        std::size_t failedAt = 0;
        if (Convert(encoder_.get(), units, out, failedAt)) return out;
        if (unencodable != nullptr)
            *unencodable = DecodeUtf16(text, std::min(failedAt / sizeof(char16_t), text.size() - 1)).code;
        return std::nullopt;
    }

    std::optional<std::u16string> Decode(std::string_view bytes) const override {
        if (keepsAscii_ && IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
        std::lock_guard<std::mutex> lock(mutex_);
        Open();
        std::string units;
        std::size_t failedAt = 0;
        if (!Convert(decoder_.get(), bytes, units, failedAt)) return std::nullopt;
        std::u16string text(units.size() / sizeof(char16_t), u'\0');
        std::memcpy(text.data(), units.data(), text.size() * sizeof(char16_t));
        return text;
    }

    std::string Name() const override { return name_; }
    const std::string& DwgName() const { return name_; }

private:
    // Under mutex_.
    void Open() const {
        if (decoder_) return;
        IconvHandle encoder = OpenIconv(iconvName_, kUtf16);
        IconvHandle decoder = OpenIconv(kUtf16, iconvName_);
        encoder_ = std::move(encoder);
        decoder_ = std::move(decoder);
    }

    std::string name_;
    const char* iconvName_;
    mutable std::mutex mutex_;
    mutable IconvHandle encoder_;  // UTF-16 to the code page
    mutable IconvHandle decoder_;  // the code page to UTF-16
    bool keepsAscii_;
};

// The names drawings give their code page, with glibc's name for it. The
// DOS-era names of the East Asian code pages are converted as the Windows
// code pages that contain them (GB2312 in GBK, KS C 5601 in UHC, Big5 in
// CP950): a drawing made on such a Windows holds the larger set, and the
// smaller one reads the same in both. Built at the first use, so that a
// caller in another file's static initialisation finds them made.
std::span<const IconvCodePage> DwgCodePages() {
    static const IconvCodePage codePages[] = {
        {"ANSI_874", "CP874"},       {"ANSI_932", "CP932"},       {"ANSI_936", "CP936"},
        {"ANSI_949", "CP949"},       {"ANSI_950", "CP950"},       {"ANSI_1250", "CP1250"},
        {"ANSI_1251", "CP1251"},     {"ANSI_1252", "CP1252"},     {"ANSI_1253", "CP1253"},
        {"ANSI_1254", "CP1254"},     {"ANSI_1255", "CP1255"},     {"ANSI_1256", "CP1256"},
        {"ANSI_1257", "CP1257"},     {"ANSI_1258", "CP1258"},     {"ANSI_1361", "JOHAB", false},
        {"ASCII", "ASCII"},          {"ISO8859_1", "ISO-8859-1"}, {"ISO8859_2", "ISO-8859-2"},
        {"ISO8859_3", "ISO-8859-3"}, {"ISO8859_4", "ISO-8859-4"}, {"ISO8859_5", "ISO-8859-5"},
        {"ISO8859_6", "ISO-8859-6"}, {"ISO8859_7", "ISO-8859-7"}, {"ISO8859_8", "ISO-8859-8"},
        {"ISO8859_9", "ISO-8859-9"}, {"DOS437", "CP437"},         {"DOS850", "CP850"},
        {"DOS852", "CP852"},         {"DOS855", "CP855"},         {"DOS857", "CP857"},
        {"DOS860", "CP860"},         {"DOS861", "CP861"},         {"DOS863", "CP863"},
        {"DOS864", "CP864", false},  {"DOS865", "CP865"},         {"DOS866", "CP866"},
        {"DOS869", "CP869"},         {"DOS932", "CP932"},         {"MAC-ROMAN", "MACINTOSH"},
        {"BIG5", "CP950"},           {"KSC5601", "CP949"},        {"JOHAB", "JOHAB", false},
        {"GB2312", "CP936"},
    };
    return codePages;
}

// The same code page under another name that drawings use.
struct OtherName {
    const char* name;
    const char* means;
};
constexpr OtherName kOtherNames[] = {{"MACINTOSH", "MAC-ROMAN"}};

// Case aside, and "ISO8859-1" as "ISO8859_1": both spellings are in use.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) {
            if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
            return c == '-' ? '_' : c;
        };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

const CodePage& Cp932() { return *DwgCodePage("ANSI_932"); }

}  // namespace

std::optional<std::string> ToShiftJis(std::u16string_view text, char32_t* unencodable) {
    // CP932 is glibc's Microsoft variant of Shift_JIS, which holds the
    // characters a Japanese Windows writes.
    return Cp932().Encode(text, unencodable);
}

std::optional<std::u16string> ShiftJisCodePage::Decode(std::string_view bytes) const { return Cp932().Decode(bytes); }

const CodePage& ShiftJis() {
    static const ShiftJisCodePage codePage;
    return codePage;
}

const CodePage* DwgCodePage(std::string_view name) {
    for (const OtherName& other : kOtherNames)
        if (SameName(name, other.name)) name = other.means;
    for (const IconvCodePage& codePage : DwgCodePages())
        if (SameName(name, codePage.DwgName())) return &codePage;
    return nullptr;
}

}  // namespace rimtext
