#include "platform/files/CodePageNames.h"

#include "base/Utf.h"

namespace rimtext {

namespace {

// The DOS-era names of the East Asian code pages are converted as the
// Windows code pages that contain them (GB2312 in GBK, KS C 5601 in UHC,
// Big5 in CP950): a drawing made on such a Windows holds the larger set,
// and the smaller one reads the same in both.
constexpr DwgCodePageName kNames[] = {
    {"ANSI_874", "CP874", 874},
    {"ANSI_932", "CP932", 932},
    {"ANSI_936", "CP936", 936},
    {"ANSI_949", "CP949", 949},
    {"ANSI_950", "CP950", 950},
    {"ANSI_1250", "CP1250", 1250},
    {"ANSI_1251", "CP1251", 1251},
    {"ANSI_1252", "CP1252", 1252},
    {"ANSI_1253", "CP1253", 1253},
    {"ANSI_1254", "CP1254", 1254},
    {"ANSI_1255", "CP1255", 1255},
    {"ANSI_1256", "CP1256", 1256},
    {"ANSI_1257", "CP1257", 1257},
    {"ANSI_1258", "CP1258", 1258},
    {"ANSI_1361", "JOHAB", 1361, false},
    {"ASCII", "ASCII", 20127},
    {"ISO8859_1", "ISO-8859-1", 28591},
    {"ISO8859_2", "ISO-8859-2", 28592},
    {"ISO8859_3", "ISO-8859-3", 28593},
    {"ISO8859_4", "ISO-8859-4", 28594},
    {"ISO8859_5", "ISO-8859-5", 28595},
    {"ISO8859_6", "ISO-8859-6", 28596},
    {"ISO8859_7", "ISO-8859-7", 28597},
    {"ISO8859_8", "ISO-8859-8", 28598},
    {"ISO8859_9", "ISO-8859-9", 28599},
    {"DOS437", "CP437", 437},
    {"DOS850", "CP850", 850},
    {"DOS852", "CP852", 852},
    {"DOS855", "CP855", 855},
    {"DOS857", "CP857", 857},
    {"DOS860", "CP860", 860},
    {"DOS861", "CP861", 861},
    {"DOS863", "CP863", 863},
    {"DOS864", "CP864", 864, false},
    {"DOS865", "CP865", 865},
    {"DOS866", "CP866", 866},
    {"DOS869", "CP869", 869},
    {"DOS932", "CP932", 932},
    {"MAC-ROMAN", "MACINTOSH", 10000},
    {"BIG5", "CP950", 950},
    {"KSC5601", "CP949", 949},
    {"JOHAB", "JOHAB", 1361, false},
    {"GB2312", "CP936", 936},
};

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

}  // namespace

std::span<const DwgCodePageName> DwgCodePageNames() { return kNames; }

bool IsAsciiBytes(std::string_view bytes) {
    for (const char byte : bytes)
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    return true;
}

bool IsAsciiText(std::u16string_view text) {
    for (const char16_t unit : text)
        if (unit >= 0x80) return false;
    return true;
}

bool HasNoLoneSurrogate(std::u16string_view text, char32_t* unencodable) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf16Character character = DecodeUtf16(text, at);
        if (character.lone) {
            if (unencodable != nullptr) *unencodable = character.code;
            return false;
        }
        at += character.units;
    }
    return true;
}

const DwgCodePageName* FindDwgCodePageName(std::string_view name) {
    for (const OtherName& other : kOtherNames)
        if (SameName(name, other.name)) name = other.means;
    for (const DwgCodePageName& entry : kNames)
        if (SameName(name, entry.name)) return &entry;
    return nullptr;
}

}  // namespace rimtext
