#include "platform/files/TextEncoding.h"

#include "base/Utf.h"
#include "platform/files/CodePageNames.h"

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
#include <vector>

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
        if (!HasNoLoneSurrogate(text, unencodable)) return std::nullopt;
        if (keepsAscii_ && IsAsciiText(text)) return std::string(text.begin(), text.end());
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
        if (keepsAscii_ && IsAsciiBytes(bytes)) return std::u16string(bytes.begin(), bytes.end());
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

}  // namespace

// One converter per entry of the names' table, made at the first use, so
// that a caller in another file's static initialisation finds them made.
// (Each holds a mutex, so they stay where they are made.)
const CodePage& DwgCodePageAt(std::size_t index) {
    static const std::vector<std::unique_ptr<IconvCodePage>> codePages = [] {
        std::vector<std::unique_ptr<IconvCodePage>> made;
        for (const DwgCodePageName& entry : DwgCodePageNames())
            made.push_back(std::make_unique<IconvCodePage>(entry.name, entry.iconvName, entry.keepsAscii));
        return made;
    }();
    return *codePages[index];
}

}  // namespace rimtext
