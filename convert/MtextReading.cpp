#include "convert/MtextReading.h"

#include <charconv>
#include <cmath>

#include "convert/TextReading.h"

namespace rimtext {

namespace {

// A code's value up to its ';', or nullopt.
std::optional<std::u16string_view> CodeValue(std::u16string_view content, std::size_t& at) {
    const std::size_t end = content.find(u';', at);
    if (end == std::u16string_view::npos) return std::nullopt;
    const std::u16string_view value = content.substr(at, end - at);
    at = end + 1;
    return value;
}

std::optional<std::string> Ascii(std::u16string_view value) {
    std::string ascii;
    for (char16_t c : value) {
        if (c >= 0x80) return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    return ascii;
}

// A number, or a factor of `current` ("0.5x"); nullopt for anything else
// or a value no CAD takes (not finite, 0 or less where `positive`).
std::optional<double> NumberOrFactor(std::string value, double current, bool positive) {
    bool factor = false;
    if (!value.empty() && (value.back() == 'x' || value.back() == 'X')) {
        factor = true;
        value.pop_back();
    }
    double number = 0.0;
    const char* last = value.data() + value.size();
    const auto [end, error] = std::from_chars(value.data(), last, number);
    if (value.empty() || error != std::errc() || end != last || !std::isfinite(number)) return std::nullopt;
    if (factor) number *= current;
    if (positive && !(number > 0.0)) return std::nullopt;
    return number;
}

class ContentReader {
public:
    ContentReader(std::u16string_view content, const MtextFormat& base, const CodePage& codePage)
        : content_(content), codePage_(codePage), format_(base) {
        reading_.paragraphs.emplace_back();
    }

    std::optional<MtextContentResult> Read() {
        std::size_t at = 0;
        while (at < content_.size()) {
            const char16_t c = content_[at];
            if (c == u'%' && content_.substr(at, 3) == u"%<\\") return Kept(MtextKeptReason::Field);
            if (c == u'^') {
                // Caret notation: "^ " is the caret itself, "^I" a tab...
                if (at + 1 < content_.size() && content_[at + 1] == u' ') {
                    pending_.push_back(u'^');
                    at += 2;
                    continue;
                }
                return Kept(MtextKeptReason::OtherCode);
            }
            if (c == u'{' || c == u'}') {
                if (!Flush()) return std::nullopt;
                if (c == u'{') {
                    saved_.push_back(format_);
                } else {
                    if (saved_.empty()) return Kept(MtextKeptReason::OtherCode);
                    format_ = saved_.back();
                    saved_.pop_back();
                }
                ++at;
                continue;
            }
            if (c != u'\\') {
                pending_.push_back(c);
                ++at;
                continue;
            }
            if (at + 1 >= content_.size()) return Kept(MtextKeptReason::OtherCode);
            const char16_t code = content_[at + 1];
            at += 2;
            std::optional<MtextKeptReason> kept;
            switch (code) {
            case u'\\':
            case u'{':
            case u'}':
                pending_.push_back(code);
                break;
            case u'~':
                pending_.push_back(kMtextNoBreakSpace);
                break;
            case u'P':
                if (!Flush()) return std::nullopt;
                reading_.paragraphs.emplace_back();
                break;
            case u'H':
            case u'W':
            case u'Q':
            case u'T':
            case u'f':
                if (!Flush()) return std::nullopt;
                if (!Format(code, at)) kept = MtextKeptReason::OtherCode;
                break;
            case u'S':
                kept = MtextKeptReason::Stacking;
                break;
            case u'A':
                kept = MtextKeptReason::VerticalAlignment;
                break;
            case u'L':
            case u'l':
            case u'O':
            case u'o':
            case u'K':
            case u'k':
                kept = MtextKeptReason::LineCodes;
                break;
            case u'p':
                kept = MtextKeptReason::ParagraphFormat;
                break;
            case u'C':
            case u'c':
                kept = MtextKeptReason::Colour;
                break;
            case u'F':
                kept = MtextKeptReason::FontFile;
                break;
            case u'N':
                kept = MtextKeptReason::Columns;
                break;
            default:
                kept = MtextKeptReason::OtherCode;
                break;
            }
            if (kept) return Kept(*kept);
        }
        if (!Flush()) return std::nullopt;
        MtextContentResult result;
        result.reading = std::move(reading_);
        return result;
    }

private:
    static MtextContentResult Kept(MtextKeptReason reason) {
        MtextContentResult result;
        result.kept = reason;
        return result;
    }

    // The characters so far, their %% codes read, as a run of the format
    // they were written in.
    bool Flush() {
        if (pending_.empty()) return true;
        const std::optional<TextStringReading> read = ReadTextString(pending_, codePage_);
        pending_.clear();
        if (!read) return false;
        reading_.underlineOverlineCodes += read->underlineOverlineCodes;
        if (read->text.empty()) return true;
        std::vector<MtextRun>& runs = reading_.paragraphs.back().runs;
        runs.push_back(MtextRun{read->text, format_});
        return true;
    }

    bool Format(char16_t code, std::size_t& at) {
        const std::optional<std::u16string_view> given = CodeValue(content_, at);
        if (!given) return false;
        if (code == u'f') return Family(*given);
        const std::optional<std::string> value = Ascii(*given);
        if (!value) return false;
        double* target = code == u'H'   ? &format_.height
                         : code == u'W' ? &format_.widthFactor
                         : code == u'Q' ? &format_.obliqueDegrees
                                        : &format_.tracking;
        const std::optional<double> number = NumberOrFactor(*value, *target, code != u'Q');
        if (!number) return false;
        // An oblique angle of 90 degrees or more draws nothing a CAD draws.
        if (code == u'Q' && !(std::fabs(*number) < 85.0)) return false;
        *target = *number;
        return true;
    }

    // "Family|b1|i0|c128|p34": the face and its bold and italic switches
    // (the character set and pitch only help a CAD find the face).
    bool Family(std::u16string_view value) {
        const std::size_t bar = value.find(u'|');
        const std::u16string_view family = value.substr(0, bar);
        if (family.empty()) return false;
        bool bold = false;
        bool italic = false;
        std::size_t at = bar;
        while (at != std::u16string_view::npos) {
            const std::size_t next = value.find(u'|', at + 1);
            const std::u16string_view item =
                value.substr(at + 1, next == std::u16string_view::npos ? std::u16string_view::npos : next - at - 1);
            if (item.size() >= 2 && item[0] == u'b') bold = item.substr(1) != u"0";
            if (item.size() >= 2 && item[0] == u'i') italic = item.substr(1) != u"0";
            at = next;
        }
        format_.family.assign(family);
        format_.bold = bold;
        format_.italic = italic;
        return true;
    }

    std::u16string_view content_;
    const CodePage& codePage_;
    MtextFormat format_;
    std::vector<MtextFormat> saved_;
    std::u16string pending_;
    MtextContentReading reading_;
};

}  // namespace

std::optional<MtextContentResult> ReadMtextContent(std::u16string_view content, const MtextFormat& base,
                                                   const CodePage& codePage) {
    return ContentReader(content, base, codePage).Read();
}

}  // namespace rimtext
