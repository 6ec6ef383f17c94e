#include "platform/TextEncoding.h"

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
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    if (iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        return false;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return true;
}

template <typename Sink>
void ForEachCodePoint(std::u16string_view text, Sink sink) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            sink(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                 (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            sink(0xFFFD);  // lone surrogate
        } else {
            sink(unit);
        }
    }
}

}  // namespace

std::optional<std::string> ToShiftJis(std::u16string_view text, char32_t* unencodable) {
    std::string out;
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
    bool complete = true;
    ForEachCodePoint(text, [&](char32_t codePoint) {
        if (!complete) return;
        if (!EncodeOne(handle.get(), codePoint, out)) {
            complete = false;
            if (unencodable != nullptr) *unencodable = codePoint;
        }
    });
    if (!complete) return std::nullopt;
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        char32_t cp = 0xFFFD;
        std::size_t length = 1;
        int extra = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, minimum = 0x80, cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, minimum = 0x800, cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, minimum = 0x10000, cp = lead & 0x07;
        } else {
            extra = -1;
        }
        if (extra > 0) {
            bool valid = i + static_cast<std::size_t>(extra) < text.size();
            for (int k = 1; valid && k <= extra; ++k) {
                const unsigned char b = byteAt(i + static_cast<std::size_t>(k));
                if ((b & 0xC0) != 0x80) valid = false;
                else cp = (cp << 6) | (b & 0x3F);
            }
            if (valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                length = static_cast<std::size_t>(extra) + 1;
            } else {
                cp = 0xFFFD;
            }
        } else if (extra < 0) {
            cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u32string Utf16ToUtf32(std::u16string_view text) {
    std::u32string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t cp) { out.push_back(cp); });
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

}  // namespace rimtext
