/*
 * Converts between UTF-16 and CP932 bytes through iconv. ToShiftJis copies pure ASCII directly and
 * sends other text through EncodeOne one code point at a time, so that it can tell which character
 * failed. FromShiftJis converts its whole input in one call. A call that needs iconv opens its own
 * handle, which IconvHandle closes on every way out.
 */
#include "platform/TextEncoding.h"

#include "base/Utf.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace rimtext {

namespace {

struct IconvCloser {
    void operator()(iconv_t handle) const { iconv_close(handle); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle OpenIconv(const char* to, const char* from) {
    iconv_t handle = iconv_open(to, from);
    // iconv_open reports failure as -1, not null, so it is tested before the unique_ptr takes it
    // and would close it.
    if (handle == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    return IconvHandle(handle);
}

// Encodes one code point; false when CP932 has no such character.
bool EncodeOne(iconv_t handle, char32_t codePoint, std::string& out) {
    char32_t in[1] = {codePoint};
    char buffer[8];
    char* inPtr = reinterpret_cast<char*>(in);
    std::size_t inLeft = sizeof(in);
    char* outPtr = buffer;
    std::size_t outLeft = sizeof(buffer);
    // Returns the handle to its initial state, so that each code point is encoded independently of
    // the one before.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return true;
}

}  // namespace

std::optional<std::string> ToShiftJis(std::u16string_view text, char32_t* unencodable) {
    std::string out;
    // Stays true for empty text, which gives an empty string without opening iconv.
    bool ascii = true;
    for (char16_t unit : text) ascii = ascii && unit < 0x80;
    if (ascii) {
        out.reserve(text.size());
        for (char16_t unit : text) out.push_back(static_cast<char>(unit));
        return out;
    }
    // UCS-4 in native byte order; CP932 is glibc's Microsoft variant of
    // Shift_JIS, which holds the characters a Japanese Windows writes.
    IconvHandle handle = OpenIconv("CP932", "UCS-4LE");
    for (const char32_t codePoint : Utf16ToUtf32(text)) {
        if (!EncodeOne(handle.get(), codePoint, out)) {
            if (unencodable != nullptr) *unencodable = codePoint;
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::u16string> FromShiftJis(std::string_view bytes) {
    IconvHandle handle = OpenIconv("UTF-16LE", "CP932");
    // One unit per byte is enough: a CP932 character takes one or two bytes and becomes one unit.
    std::u16string out(bytes.size(), u'\0');
    char* inPtr = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size() * sizeof(char16_t);
    if (iconv(handle.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
    // outLeft counts bytes: for "A" and a two-byte character, 2 of 6 bytes are left, so 3 - 1 = 2
    // units stay.
    out.resize(out.size() - outLeft / sizeof(char16_t));
    return out;
}

const CodePage& ShiftJis() {
    static const ShiftJisCodePage codePage;
    return codePage;
}

}  // namespace rimtext
