#include "convert/MtextLayout.h"

#include <algorithm>
#include <string_view>

#include "base/Utf.h"

namespace rimtext {

namespace {

// A CAD's 3-on-5 spacing: baselines 5/3 of the character height apart.
constexpr double kLineSpacing = 5.0 / 3.0;

bool IsBlank(char32_t c) { return c == U' ' || c == U'\u3000' || c == kMtextNoBreakSpace; }

bool IsIdeographic(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Kinsoku: characters no line starts with, and none ends with.
constexpr std::u32string_view kNoLineStart =
    U"、。，．・：；？！ー）」』】〕〉》］｝ぁぃぅぇぉっゃゅょァィゥェォッャュョ!?,.:;)]}";
constexpr std::u32string_view kNoLineEnd = U"（「『【〔〈《［｛([{";

struct Character {
    char32_t code;
    std::size_t run;
    double advance;
    double height;
};

struct Line {
    std::size_t begin;
    std::size_t end;  // without the blanks it ends with
    double width;
    double height;
};

}  // namespace

bool MtextBreaksBetween(char32_t before, char32_t after) {
    if (!IsIdeographic(before) && !IsIdeographic(after)) return false;
    if (kNoLineStart.find(after) != std::u32string_view::npos) return false;
    if (kNoLineEnd.find(before) != std::u32string_view::npos) return false;
    return true;
}

std::vector<MtextGlyphPlace> LayOutMtext(const MtextContentReading& reading, const MtextBlockValues& block,
                                         const MtextAdvance& advance) {
    struct PlacedLine {
        std::size_t paragraph;
        Line line;
    };
    std::vector<std::vector<Character>> paragraphs(reading.paragraphs.size());
    std::vector<PlacedLine> lines;
    for (std::size_t p = 0; p < reading.paragraphs.size(); ++p) {
        const MtextParagraph& paragraph = reading.paragraphs[p];
        std::vector<Character>& characters = paragraphs[p];
        for (std::size_t r = 0; r < paragraph.runs.size(); ++r) {
            const MtextRun& run = paragraph.runs[r];
            for (std::size_t at = 0; at < run.text.size();) {
                const Utf16Character next = DecodeUtf16(run.text, at);
                at += next.units;
                if (next.lone) continue;
                characters.push_back(Character{next.code, r, advance(next.code, p, r), run.format.height});
            }
        }
        // An empty paragraph is a line of the height it would have.
        const double emptyHeight = paragraph.runs.empty() ? block.baseHeight : paragraph.runs.back().format.height;
        const auto measured = [&](std::size_t begin, std::size_t end) {
            Line line{begin, end, 0.0, 0.0};
            while (line.end > begin && IsBlank(characters[line.end - 1].code)) --line.end;
            for (std::size_t i = begin; i < line.end; ++i) {
                line.width += characters[i].advance;
                line.height = std::max(line.height, characters[i].height);
            }
            if (line.end == begin) line.height = emptyHeight;
            return line;
        };
        // Sums of the advances, so that a line's width is one subtraction.
        std::vector<double> before(characters.size() + 1, 0.0);
        for (std::size_t i = 0; i < characters.size(); ++i) before[i + 1] = before[i] + characters[i].advance;
        std::size_t start = 0;
        std::size_t lastBreak = 0;  // a line may break before this character, if past start
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const char32_t c = characters[i].code;
            if (i > start) {
                const char32_t previous = characters[i - 1].code;
                if ((previous == U' ' || previous == U'\u3000') && !IsBlank(c)) {
                    lastBreak = i;
                } else if (!IsBlank(previous) && !IsBlank(c) && MtextBreaksBetween(previous, c)) {
                    lastBreak = i;
                }
            }
            // A word longer than the width stays whole, as a CAD leaves it.
            if (block.width > 0.0 && !IsBlank(c) && lastBreak > start && before[i + 1] - before[start] > block.width) {
                lines.push_back(PlacedLine{p, measured(start, lastBreak)});
                start = lastBreak;
            }
        }
        lines.push_back(PlacedLine{p, measured(start, characters.size())});
    }

    // Baselines: each line's top 5/3 of the line above's height below that
    // line's top ("at least"), or every baseline 5/3 of the base height
    // below the one above ("exactly").
    std::vector<double> baselines(lines.size());
    double top = 0.0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double height = lines[k].line.height;
        if (block.exactSpacing && k > 0) {
            baselines[k] = baselines[k - 1] - block.lineFactor * kLineSpacing * block.baseHeight;
        } else {
            baselines[k] = top - height;
        }
        top -= block.lineFactor * kLineSpacing * height;
    }
    const double blockHeight = lines.empty() ? 0.0 : -baselines.back();
    const int attachment = std::clamp(block.attachment, 1, 9);
    const int row = (attachment - 1) / 3;
    const int column = (attachment - 1) % 3;
    const double shiftY = row == 0 ? 0.0 : row == 1 ? blockHeight / 2.0 : blockHeight;

    std::vector<MtextGlyphPlace> places;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::vector<Character>& characters = paragraphs[lines[k].paragraph];
        const Line& line = lines[k].line;
        double x = column == 0 ? 0.0 : column == 1 ? -line.width / 2.0 : -line.width;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const Character& c = characters[i];
            if (!IsBlank(c.code))
                places.push_back(MtextGlyphPlace{c.code, lines[k].paragraph, c.run, x, baselines[k] + shiftY});
            x += c.advance;
        }
    }
    return places;
}

}  // namespace rimtext
