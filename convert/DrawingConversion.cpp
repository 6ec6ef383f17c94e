#include "convert/DrawingConversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "base/Utf.h"
#include "convert/CarriedGroups.h"
#include "convert/MtextConversion.h"
#include "convert/PlacingSink.h"
#include "convert/TextReading.h"
#include "dxf/DxfDocument.h"
#include "dxf/DxfDrawing.h"
#include "dxf/DxfEntityWriter.h"
#include "dxf/DxfStrings.h"
#include "dxf/DxfTags.h"

namespace rimtext {

namespace {

// Lettering at least this high is written with six decimals.
constexpr double kSixDecimalsLetteringHeight = 0.01;

// Pairs of a TEXT that its lettering repeats: what the entity is drawn
// with and where it lies (its subclass AcDbEntity). R12 knows only the
// first four.
constexpr std::array<int, 4> kCarriedR12{8, 6, 62, 67};
constexpr std::array<int, 14> kCarriedR2000{67, 410, 8, 6, 347, 62, 370, 48, 60, 420, 430, 440, 390, 284};

// What happens to one TEXT.
enum class Fate {
    Convert,
    AskShapeFont,
    Blank,
    ShapeFontKept,
    NotInXyPlane,
    BadValues,
    Unreadable,
    Referenced,
    Invisible,      // an ATTRIB not shown (flag 1)
    AttributeKept,  // an ATTRIB whose chain has no SEQEND, or that holds an MTEXT (R2018)
    MtextKept,      // an MTEXT, for the reason in mtextReasons_
};

// A TEXT entity's pairs, read.
struct ParsedText {
    TextEntityValues values;
    std::string_view string;
    std::string_view style = "STANDARD";
    DxfCarriedPairs carried;
    std::optional<double> thickness;  // along the TEXT's extrusion
    bool invisible = false;           // an ATTRIB's flag 1
    bool embeddedText = false;        // an ATTRIB with an MTEXT of its own (101)
};

std::string_view Bytes(std::string_view text, std::size_t begin, std::size_t end) {
    return text.substr(begin, end - begin);
}

bool IsCarried(int code, bool r2000) {
    if (r2000) return std::find(kCarriedR2000.begin(), kCarriedR2000.end(), code) != kCarriedR2000.end();
    return std::find(kCarriedR12.begin(), kCarriedR12.end(), code) != kCarriedR12.end();
}

// A value that is not a number is kept as NaN: the TEXT then stays.
double Real(const DxfTag& tag) {
    const std::optional<double> value = DxfRealValue(tag.value);
    return value ? *value : std::nan("");
}

std::int32_t Integer(const DxfTag& tag) {
    const std::optional<std::int64_t> value = DxfIntegerValue(tag.value);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return -1;
    return static_cast<std::int32_t>(*value);
}

// An ATTRIB is read as a TEXT is, but that its vertical alignment is 74
// (73 is its field length), its flags 70 and its layout that of its INSERT.
ParsedText ParseText(std::string_view drawing, const DxfEntitySpan& span, bool r2000) {
    ParsedText text;
    const bool attribute = span.insert.has_value();
    DxfTagReader reader(drawing);
    reader.Seek(span.begin, span.line);
    DxfTag tag;
    reader.Next(tag);  // 0 TEXT
    CarriedGroups groups(drawing, span.end, text.carried);
    bool subclassSeen = false;
    std::array<double, 3> alignment{0.0, 0.0, 0.0};
    bool alignmentGiven = false;
    while (reader.Offset() < span.end && reader.Next(tag)) {
        if (attribute && tag.code == 101) {
            // An MTEXT of its own follows, with pairs of the same codes.
            text.embeddedText = true;
            break;
        }
        if (groups.Take(tag)) continue;
        if (tag.code == 100) subclassSeen = true;
        if (tag.code == 330 && !subclassSeen && text.carried.owner.empty())
            text.carried.owner.assign(Bytes(drawing, tag.begin, tag.end));
        if (IsCarried(tag.code, r2000) && !(attribute && (tag.code == 67 || tag.code == 410)))
            text.carried.common.append(Bytes(drawing, tag.begin, tag.end));
        TextEntityValues& v = text.values;
        switch (tag.code) {
        case 1:
            text.string = tag.value;
            break;
        case 7:
            text.style = TrimmedDxfValue(tag.value);
            break;
        case 10:
            v.insertion[0] = Real(tag);
            break;
        case 20:
            v.insertion[1] = Real(tag);
            break;
        case 30:
            v.insertion[2] = Real(tag);
            break;
        case 11:
            alignment[0] = Real(tag);
            alignmentGiven = true;
            break;
        case 21:
            alignment[1] = Real(tag);
            alignmentGiven = true;
            break;
        case 31:
            alignment[2] = Real(tag);
            break;
        case 39:
            text.thickness = Real(tag);
            break;
        case 40:
            v.height = Real(tag);
            break;
        case 41:
            v.widthFactor = Real(tag);
            break;
        case 50:
            v.rotationDegrees = Real(tag);
            break;
        case 51:
            v.obliqueDegrees = Real(tag);
            break;
        case 71:
            v.generationFlags = Integer(tag);
            break;
        case 72:
            v.horizontal = Integer(tag);
            break;
        case 73:
            if (!attribute) v.vertical = Integer(tag);
            break;
        case 74:
            if (attribute) v.vertical = Integer(tag);
            break;
        case 70:
            if (attribute) text.invisible = (Integer(tag) & 1) != 0;
            break;
        case 210:
            v.normal[0] = Real(tag);
            break;
        case 220:
            v.normal[1] = Real(tag);
            break;
        case 230:
            v.normal[2] = Real(tag);
            break;
        default:
            break;
        }
    }
    if (alignmentGiven) text.values.alignmentPoint = alignment;
    return text;
}

// An ATTRIB's lettering lies after its chain's SEQEND, in the layout of
// the INSERT and owned as the INSERT is.
void TakeInsertsPlace(ParsedText& text, const DxfInsertChain& chain) {
    text.carried.owner.assign(chain.owner);
    text.carried.common.insert(0, chain.layout);
}

// Flags and alignments outside their ranges make values no CAD draws.
bool KnownLayout(const TextEntityValues& values) {
    return values.generationFlags >= 0 && values.horizontal >= kTextLeft && values.horizontal <= kTextFit &&
           values.vertical >= kTextBaseline && values.vertical <= kTextTop;
}

bool IsBlank(std::u16string_view text) {
    for (char16_t c : text)
        if (c > u' ' && c != u'\u3000') return false;
    return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

bool NamesTrueTypeFile(std::string_view font) {
    return EndsWithIgnoringCase(font, ".ttf") || EndsWithIgnoringCase(font, ".ttc") ||
           EndsWithIgnoringCase(font, ".otf") || EndsWithIgnoringCase(font, ".otc");
}

// The face a style names: its family (XDATA) where it has one, else its
// TrueType font file; empty for a shape font or an unknown style.
struct StyleFace {
    std::string face;  // UTF-8
    bool bold = false;
    bool italic = false;
    std::string font;       // as messages name it: the font file, or the family
    std::string shapeFont;  // the shape font it stands in for ("txt.shx"), if any
};

// The shape font a style letters in, as the faces look it up: the big
// font's file name where the style names one (it draws the Japanese
// characters, which are most of such a style's text), else the font's; in
// lower case, with the extension CADs leave out ("txt" is "txt.shx").
// Empty for no style or a style without a font file.
std::string ShapeFontOfStyle(const DxfTextStyle* style) {
    if (style == nullptr) return {};
    std::string_view file = TrimmedDxfValue(style->bigFont);
    if (file.empty()) file = TrimmedDxfValue(style->fontFile);
    const std::size_t slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    if (file.empty()) return {};
    std::string name;
    for (char c : file) name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (name.find('.') == std::string::npos) name += ".shx";
    return name;
}

// The lettering of the TEXT entities in file order, in memory up to a
// limit and then in a scratch file; read back in the same order.
class LetteringStore {
public:
    LetteringStore(const ScratchFileOpener& open, std::size_t limit) : open_(open), limit_(limit) {}
    // Where the next bytes go.
    std::size_t End() const { return end_; }
    void Append(std::string_view bytes) {
        end_ += bytes.size();
        if (!scratch_ && held_.size() + bytes.size() <= limit_) {
            // Room for all it may hold at once: growing by doubling would
            // hold the old and the new copy for a moment, half as much again.
            if (held_.capacity() < limit_) held_.reserve(limit_);
            held_.append(bytes);
            return;
        }
        if (!scratch_) {
            scratch_ = open_();
            scratch_->Write(held_);
            held_.clear();
            held_.shrink_to_fit();
        }
        scratch_->Write(bytes);
    }
    // Drops what was appended from `mark` on: from memory at once; in the
    // scratch file the bytes stay and are passed over when read.
    void Discard(std::size_t mark) {
        if (scratch_) return;
        held_.resize(mark);
        end_ = mark;
    }
    void StartReading() {
        read_ = 0;
        if (scratch_) scratch_->Rewind();
    }
    // The `size` bytes from `offset` on (at or past the end of the last
    // read), to the output.
    void CopyTo(DocumentOutput& output, std::size_t offset, std::size_t size) {
        if (!scratch_) {
            output.Write(std::string_view(held_).substr(offset, size));
            read_ = offset + size;
            return;
        }
        char piece[1u << 16];
        while (read_ < offset) {
            const std::size_t got = scratch_->Read(piece, std::min(offset - read_, sizeof piece));
            if (got == 0) throw UserError("袋文字の一時ファイルが途中で終わっています");
            read_ += got;
        }
        while (size > 0) {
            const std::size_t got = scratch_->Read(piece, std::min(size, sizeof piece));
            if (got == 0) throw UserError("袋文字の一時ファイルが途中で終わっています");
            output.Write(std::string_view(piece, got));
            size -= got;
            read_ += got;
        }
    }

private:
    const ScratchFileOpener& open_;
    std::size_t limit_;
    std::string held_;
    std::size_t end_ = 0;
    std::size_t read_ = 0;
    std::unique_ptr<ScratchFile> scratch_;
};

// The entity writer's text goes on into the store a piece at a time while
// a TEXT is lettered: the lettering of one long TEXT passes hundreds of
// megabytes.
class SpillingSink final : public LetteringSink {
public:
    SpillingSink(LetteringSink& writer, std::string& text, LetteringStore& store)
        : writer_(writer), text_(text), store_(store) {}
    void Polyline(std::span<const Point> vertices) override {
        writer_.Polyline(vertices);
        Spill();
    }
    void Line(double x1, double y1, double x2, double y2) override {
        writer_.Line(x1, y1, x2, y2);
        Spill();
    }
    void EndGlyph() override { writer_.EndGlyph(); }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;
    void Spill() {
        if (text_.size() < kPiece) return;
        store_.Append(text_);
        text_.clear();
    }
    LetteringSink& writer_;
    std::string& text_;
    LetteringStore& store_;
};

// One converted TEXT's lettering as it lies in the store.
struct Lettered {
    std::size_t offset = 0;
    std::size_t bytes = 0;
    std::optional<std::uint64_t> firstHandle;
    std::size_t entities = 0;
};

class Conversion {
public:
    Conversion(std::string_view drawing, const std::string& name, const DrawingConversionOptions& options,
               DrawingConversionEnvironment& environment)
        : text_(drawing),
          name_(name),
          options_(options),
          environment_(environment),
          store_(environment.openScratch, environment.heldLettering) {}

    DrawingConversionCounts Run(DocumentOutput& output) {
        CheckAsciiDxf(text_, name_);
        try {
            drawing_ = ReadDxfDrawing(text_);
        } catch (const DxfFormatError& error) {
            throw UserError("図面 '" + name_ + "' を DXF として読めません: " + error.what());
        }
        CheckRelease();
        ChooseEncoding();
        counts_.mtexts = drawing_.mtexts - static_cast<int>(drawing_.mtextSpans.size());
        counts_.attributes = drawing_.attributes;
        counts_.textsInBlocks = drawing_.textsInBlocks;
        counts_.dimensions = drawing_.dimensions;
        counts_.leaders = drawing_.leaders;
        Decide();
        Letter();
        Write(output);
        return counts_;
    }

private:
    void CheckRelease() {
        const std::string_view version = drawing_.acadVersion;
        r2000_ = IsDxfR2000OrLater(version);
        if (version == "AC1009" || (r2000_ && version <= "AC1032")) return;
        throw UserError("図面 '" + name_ + "' の版 " + std::string(version) +
                        " の DXF は書き換えられません (R12 の AC1009 と, R2000 の AC1015 から R2018 の AC1032 まで). "
                        "CAD でこの範囲の版の DXF に保存し直してください");
    }

    void ChooseEncoding() {
        const auto byName = [this](std::string_view name) { return environment_.codePageByName(name); };
        const CodePage* named = nullptr;
        if (drawing_.codePage) {
            named = environment_.codePageByName(*drawing_.codePage);
            if (named == nullptr && !IsDxfUtf8Release(drawing_.acadVersion))
                throw UserError("図面 '" + name_ + "' のコードページ $DWGCODEPAGE '" + std::string(*drawing_.codePage) +
                                "' を知らないので, 文字を読めません");
        }
        if (IsDxfUtf8Release(drawing_.acadVersion)) {
            decoder_ = DxfStringDecoder();
            // %%nnn names a byte of the code page the drawing names, as in
            // the earlier releases.
            percentCodePage_ = named != nullptr ? named : environment_.codePageByName("ANSI_1252");
            if (percentCodePage_ == nullptr) percentCodePage_ = &environment_.systemCodePage;
        } else {
            percentCodePage_ = named != nullptr ? named : &environment_.systemCodePage;
            decoder_ = DxfStringDecoder(*percentCodePage_, byName);
        }
    }

    // A name of the drawing for a message: as decoded, or with what cannot
    // be read shown as U+FFFD.
    std::string ForMessage(std::string_view bytes) const {
        if (const std::optional<std::u16string> text = decoder_.Decode(bytes)) return Utf16ToUtf8(*text);
        std::string shown;
        for (char c : bytes) shown.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
        return shown;
    }

    const DxfTextStyle* FindStyle(std::string_view name) const {
        for (const DxfTextStyle& style : drawing_.styles)
            if (EqualsIgnoringCase(TrimmedDxfValue(style.name), name)) return &style;
        return nullptr;
    }

    StyleFace FaceOfStyle(const DxfTextStyle* style) const {
        StyleFace face;
        if (style == nullptr) return face;
        if (style->family && !TrimmedDxfValue(*style->family).empty()) {
            face.face = ForMessage(TrimmedDxfValue(*style->family));
            face.bold = (style->familyFlags & kDxfStyleBold) != 0;
            face.italic = (style->familyFlags & kDxfStyleItalic) != 0;
            face.font = face.face;
            return face;
        }
        const std::string_view file = TrimmedDxfValue(style->fontFile);
        if (NamesTrueTypeFile(file)) face.face = face.font = ForMessage(file);
        return face;
    }

    // The glyphs of a face by key, looked up once.
    GlyphSource* Glyphs(const std::string& face, bool bold, bool italic) {
        const std::string key = face + (bold ? "\n1" : "\n0") + (italic ? "1" : "0");
        const auto known = glyphsByFace_.find(key);
        if (known != glyphsByFace_.end()) return known->second;
        GlyphSource* glyphs = environment_.faces.Glyphs(face, bold, italic);
        glyphsByFace_.emplace(key, glyphs);
        return glyphs;
    }

    // A style with a shape font that a face stands in for: the item is
    // lettered in that face (or the user's, if chosen) without the
    // question. False where no face stands in; the shape font is kept for
    // the question.
    bool ShapeFontStandsIn(const DxfTextStyle* style, std::size_t item) {
        const std::string shapeFont = ShapeFontOfStyle(style);
        shapeFonts_[item] = shapeFont;
        if (shapeFont.empty() || Glyphs(shapeFont, false, false) == nullptr) return false;
        faces_[item] = options_.shapeFontFaceChosen
                           ? StyleFace{options_.shapeFontFace, options_.shapeFontBold, options_.shapeFontItalic,
                                       options_.shapeFontFace, shapeFont}
                           : StyleFace{shapeFont, false, false, shapeFont, shapeFont};
        return true;
    }

    // Everything that decides the run, before anything is written: which
    // TEXT becomes lettering, in which face; fonts that are missing; the
    // shape-font question.
    void Decide() {
        const std::size_t count = drawing_.texts.size();
        fates_.assign(count, Fate::Convert);
        faces_.assign(count, {});
        shapeFonts_.assign(count, {});
        std::vector<bool> referenced(count, false);
        for (const DxfReference& reference : drawing_.references)
            if (!reference.mtext &&
                (reference.kind == DxfReferenceKind::Other || reference.begin < drawing_.texts[reference.text].begin))
                referenced[reference.text] = true;

        std::map<std::string, MissingStyleFont> missing;
        for (std::size_t i = 0; i < count; ++i) {
            const ParsedText parsed = ParseText(text_, drawing_.texts[i], r2000_);
            if (const std::optional<std::size_t> insert = drawing_.texts[i].insert) {
                if (parsed.invisible) {
                    fates_[i] = Fate::Invisible;
                    continue;
                }
                if (parsed.embeddedText || !drawing_.inserts[*insert].seqendBegin) {
                    fates_[i] = Fate::AttributeKept;
                    continue;
                }
            }
            const std::optional<TextStringReading> reading = ReadString(parsed);
            if (!reading) {
                fates_[i] = Fate::Unreadable;
                continue;
            }
            if (IsBlank(reading->text)) {
                fates_[i] = Fate::Blank;
                continue;
            }
            const TextValueProblem problem = CheckTextValues(parsed.values);
            if (problem == TextValueProblem::NotInXyPlane) {
                fates_[i] = Fate::NotInXyPlane;
                continue;
            }
            if (problem != TextValueProblem::None || !KnownLayout(parsed.values)) {
                fates_[i] = Fate::BadValues;
                continue;
            }
            if (referenced[i]) {
                fates_[i] = Fate::Referenced;
                continue;
            }
            const DxfTextStyle* style = FindStyle(parsed.style);
            const StyleFace face = FaceOfStyle(style);
            if (face.face.empty()) {
                if (!ShapeFontStandsIn(style, i)) fates_[i] = Fate::AskShapeFont;
                continue;
            }
            if (Glyphs(face.face, face.bold, face.italic) != nullptr) {
                faces_[i] = face;
                continue;
            }
            if (options_.missingFontFace) {
                faces_[i] = StyleFace{*options_.missingFontFace, face.bold, face.italic, face.font, {}};
                continue;
            }
            const std::string styleName = ForMessage(style != nullptr ? TrimmedDxfValue(style->name) : parsed.style);
            MissingStyleFont& entry = missing[styleName];
            entry.style = styleName;
            entry.font = face.font;
            ++entry.texts;
        }
        DecideMtexts(missing);
        if (!missing.empty()) {
            std::vector<MissingStyleFont> list;
            for (auto& [key, entry] : missing) list.push_back(entry);
            throw MissingStyleFonts(std::move(list));
        }
        const bool anyShapeFont = std::find(fates_.begin(), fates_.end(), Fate::AskShapeFont) != fates_.end();
        if (!anyShapeFont) return;
        const bool convert = options_.convertShapeFontText && options_.convertShapeFontText();
        for (std::size_t i = 0; i < fates_.size(); ++i) {
            if (fates_[i] != Fate::AskShapeFont) continue;
            fates_[i] = convert     ? Fate::Convert
                        : i < count ? Fate::ShapeFontKept
                                    : KeepMtext(i, MtextKeptReason::ShapeFont);
            if (convert)
                faces_[i] = StyleFace{options_.shapeFontFace, options_.shapeFontBold, options_.shapeFontItalic,
                                      options_.shapeFontFace, shapeFonts_[i]};
        }
    }

    // The MTEXT entities, after the TEXT entities in fates_ and faces_.
    Fate KeepMtext(std::size_t item, MtextKeptReason reason) {
        mtextReasons_[item - drawing_.texts.size()] = reason;
        return Fate::MtextKept;
    }

    struct MtextRead {
        MtextEntity entity;
        std::optional<MtextContentResult> content;  // nullopt: unreadable bytes
    };
    MtextRead ReadMtext(std::size_t m) const {
        MtextRead read{ParseMtextEntity(text_, drawing_.mtextSpans[m]), std::nullopt};
        const std::optional<std::u16string> decoded = decoder_.DecodeMtext(read.entity.content);
        if (!decoded) return read;
        MtextFormat base;
        base.height = read.entity.height;
        read.content = ReadMtextContent(*decoded, base, *percentCodePage_);
        return read;
    }

    StyleFace RunFace(const MtextFormat& format, const StyleFace& style) {
        if (format.family.empty()) return style;
        const std::string family = Utf16ToUtf8(format.family);
        return StyleFace{family, format.bold, format.italic, family, {}};
    }

    void DecideMtexts(std::map<std::string, MissingStyleFont>& missing) {
        const std::size_t texts = drawing_.texts.size();
        const std::size_t count = drawing_.mtextSpans.size();
        fates_.resize(texts + count, Fate::Convert);
        faces_.resize(texts + count);
        shapeFonts_.resize(texts + count);
        mtextReasons_.assign(count, MtextKeptReason::OtherCode);
        std::vector<bool> referenced(count, false);
        for (const DxfReference& reference : drawing_.references)
            if (reference.mtext && (reference.kind == DxfReferenceKind::Other ||
                                    reference.begin < drawing_.mtextSpans[reference.text].begin))
                referenced[reference.text] = true;
        for (std::size_t m = 0; m < count; ++m) {
            const std::size_t item = texts + m;
            const MtextRead read = ReadMtext(m);
            Fate& fate = fates_[item];
            if (const std::optional<MtextKeptReason> kept = MtextEntityKept(read.entity)) {
                fate = KeepMtext(item, *kept);
                continue;
            }
            const MtextValueProblem problem = CheckMtextValues(read.entity);
            if (problem != MtextValueProblem::None) {
                fate = KeepMtext(item, problem == MtextValueProblem::NotInXyPlane ? MtextKeptReason::NotInXyPlane
                                                                                  : MtextKeptReason::BadValues);
                continue;
            }
            if (!read.content) {
                fate = KeepMtext(item, MtextKeptReason::Unreadable);
                continue;
            }
            if (read.content->kept) {
                fate = KeepMtext(item, *read.content->kept);
                continue;
            }
            bool blank = true;
            bool styleFaceUsed = false;
            for (const MtextParagraph& paragraph : read.content->reading->paragraphs)
                for (const MtextRun& run : paragraph.runs) {
                    if (!IsBlank(run.text)) blank = false;
                    if (run.format.family.empty()) styleFaceUsed = true;
                }
            if (blank) {
                fate = KeepMtext(item, MtextKeptReason::Blank);
                continue;
            }
            if (referenced[m]) {
                fate = KeepMtext(item, MtextKeptReason::Referenced);
                continue;
            }
            // Every \f face must be there, or stand in.
            bool facesThere = true;
            for (const MtextParagraph& paragraph : read.content->reading->paragraphs)
                for (const MtextRun& run : paragraph.runs)
                    if (!run.format.family.empty() &&
                        Glyphs(Utf16ToUtf8(run.format.family), run.format.bold, run.format.italic) == nullptr)
                        facesThere = false;
            if (!facesThere && !options_.missingFontFace) {
                fate = KeepMtext(item, MtextKeptReason::MissingFace);
                continue;
            }
            if (!styleFaceUsed) continue;
            const DxfTextStyle* style = FindStyle(read.entity.style);
            const StyleFace face = FaceOfStyle(style);
            if (face.face.empty()) {
                if (!ShapeFontStandsIn(style, item)) fate = Fate::AskShapeFont;
                continue;
            }
            if (Glyphs(face.face, face.bold, face.italic) != nullptr) {
                faces_[item] = face;
                continue;
            }
            if (options_.missingFontFace) {
                faces_[item] = StyleFace{*options_.missingFontFace, face.bold, face.italic, face.font, {}};
                continue;
            }
            const std::string styleName =
                ForMessage(style != nullptr ? TrimmedDxfValue(style->name) : read.entity.style);
            MissingStyleFont& entry = missing[styleName];
            entry.style = styleName;
            entry.font = face.font;
            ++entry.texts;
        }
    }

    void LetterMtextOne(std::size_t item, const DxfPairStyle& pairStyle, std::string& buffer) {
        const MtextRead read = ReadMtext(item - drawing_.texts.size());
        const MtextContentReading& reading = *read.content->reading;
        const StyleFace styleFace = faces_[item];
        const auto faceOf = [&](const MtextFormat& format) {
            StyleFace face = RunFace(format, styleFace);
            if (Glyphs(face.face, face.bold, face.italic) == nullptr && options_.missingFontFace)
                face.face = *options_.missingFontFace;
            GlyphSource& glyphs = FaceGlyphs(face);
            NoteShapeFontFace(face, glyphs);
            return MtextFace{&glyphs, face.face, CapitalTop(glyphs, face.face)};
        };
        DxfCarriedPairs carried = read.entity.carried;
        carried.elevation = read.entity.insertion[2];

        buffer.clear();
        const std::size_t mark = store_.End();
        const std::uint64_t firstHandle = next_;
        double smallest = read.entity.height;
        for (const MtextParagraph& paragraph : reading.paragraphs)
            for (const MtextRun& run : paragraph.runs) smallest = std::min(smallest, run.format.height);
        const DxfCoordinates coordinates =
            smallest >= kSixDecimalsLetteringHeight ? DxfCoordinates::SixDecimals : DxfCoordinates::Exact;
        DxfEntityWriter writer(buffer, pairStyle, r2000_, carried, drawing_.handling ? &next_ : nullptr, coordinates);
        SpillingSink spilling(writer, buffer, store_);
        try {
            LetterMtext(read.entity, reading, faceOf, options_.lettering, spilling);
        } catch (const CoordinateOutOfRange&) {
            store_.Discard(mark);
            next_ = firstHandle;
            fates_[item] = KeepMtext(item, MtextKeptReason::BadValues);
            return;
        }
        if (writer.Entities() == 0) {
            store_.Discard(mark);
            next_ = firstHandle;
            fates_[item] = KeepMtext(item, MtextKeptReason::Blank);
            return;
        }
        store_.Append(buffer);
        lettered_[item] = Lettered{mark, store_.End() - mark, writer.FirstHandle(), writer.Entities()};
        counts_.underlineOverline += reading.underlineOverlineCodes;
    }

    const DxfEntitySpan& Span(std::size_t item) const {
        return item < drawing_.texts.size() ? drawing_.texts[item] : drawing_.mtextSpans[item - drawing_.texts.size()];
    }

    std::optional<TextStringReading> ReadString(const ParsedText& parsed) const {
        const std::optional<std::u16string> decoded = decoder_.Decode(parsed.string);
        if (!decoded) return std::nullopt;
        return ReadTextString(*decoded, *percentCodePage_);
    }

    GlyphSource& FaceGlyphs(const StyleFace& face) {
        if (GlyphSource* glyphs = Glyphs(face.face, face.bold, face.italic)) return *glyphs;
        GlyphSource& glyphs = environment_.faces.RequiredGlyphs(face.face, face.bold, face.italic);
        glyphsByFace_[face.face + (face.bold ? "\n1" : "\n0") + (face.italic ? "1" : "0")] = &glyphs;
        return glyphs;
    }

    double CapitalTop(GlyphSource& glyphs, const std::string& face) {
        const auto known = capitalTops_.find(&glyphs);
        if (known != capitalTops_.end()) return known->second;
        const double top = CapitalATop(glyphs, options_.lettering.subdivisions, face);
        capitalTops_.emplace(&glyphs, top);
        return top;
    }

    // The lettering of every TEXT to convert, into the store.
    void Letter() {
        next_ = std::max<std::uint64_t>(drawing_.largestHandle + 1, 1);
        if (drawing_.handSeed)
            if (const std::optional<std::uint64_t> seed = DxfHandleValue(drawing_.handSeed->value))
                next_ = std::max(next_, *seed);
        const DxfPairStyle pairStyle{drawing_.lineEnd, drawing_.paddedCodes};
        lettered_.assign(fates_.size(), {});
        std::string buffer;
        const std::size_t total = fates_.size();
        const std::size_t texts = drawing_.texts.size();
        if (environment_.progress) environment_.progress(0, total);
        for (std::size_t i = 0; i < total; ++i) {
            if (fates_[i] == Fate::Convert) {
                if (i < texts) {
                    LetterOne(i, pairStyle, buffer);
                } else {
                    LetterMtextOne(i, pairStyle, buffer);
                }
            }
            if (environment_.progress) environment_.progress(i + 1, total);
        }
        for (std::size_t i = texts; i < total; ++i) {
            if (fates_[i] == Fate::Convert) {
                ++counts_.convertedMtexts;
            } else {
                ++counts_.mtexts;
                ++counts_.mtextKept[static_cast<std::size_t>(mtextReasons_[i - texts])];
            }
        }
        for (std::size_t i = 0; i < texts; ++i)
            if (fates_[i] == Fate::Convert && drawing_.texts[i].inBlock) ++counts_.convertedInBlocks;
        // An ATTRIB that stays is counted as an attribute, whatever kept it.
        std::vector<Fate> textFates;
        for (std::size_t i = 0; i < texts; ++i) {
            if (!drawing_.texts[i].insert) {
                textFates.push_back(fates_[i]);
            } else if (fates_[i] == Fate::Convert) {
                ++counts_.convertedAttributes;
                --counts_.attributes;
            } else if (fates_[i] == Fate::Invisible) {
                ++counts_.invisibleAttributes;
                --counts_.attributes;
            }
        }
        for (Fate fate : textFates) {
            if (fate == Fate::Convert) ++counts_.converted;
            if (fate == Fate::Blank) ++counts_.blank;
            if (fate == Fate::ShapeFontKept) ++counts_.shapeFontKept;
            if (fate == Fate::NotInXyPlane) ++counts_.notInXyPlane;
            if (fate == Fate::BadValues) ++counts_.badValues;
            if (fate == Fate::Unreadable) ++counts_.unreadable;
            if (fate == Fate::Referenced) ++counts_.referenced;
        }
        counts_.shapeFontFaces.assign(shapeFontFaces_.begin(), shapeFontFaces_.end());
    }

    void LetterOne(std::size_t i, const DxfPairStyle& pairStyle, std::string& buffer) {
        ParsedText parsed = ParseText(text_, drawing_.texts[i], r2000_);
        if (const std::optional<std::size_t> insert = drawing_.texts[i].insert)
            TakeInsertsPlace(parsed, drawing_.inserts[*insert]);
        const TextStringReading reading = *ReadString(parsed);
        const StyleFace& face = faces_[i];
        GlyphSource& glyphs = FaceGlyphs(face);
        const PlacedTextLettering placed = PlaceTextLettering(parsed.values, reading.text, options_.lettering, glyphs,
                                                              face.face, CapitalTop(glyphs, face.face));
        const TextPlacement& placement = placed.placement;
        // The new entities are in world coordinates: a TEXT extruded along
        // -z lies at the negated elevation and is thick towards -z.
        DxfCarriedPairs carried = parsed.carried;
        carried.elevation = placement.elevation;
        if (parsed.thickness && *parsed.thickness != 0.0)
            carried.thickness = placement.mirrored ? -*parsed.thickness : *parsed.thickness;

        buffer.clear();
        const std::size_t mark = store_.End();
        const std::uint64_t firstHandle = next_;
        // Six decimals resolve a ten-thousandth of lettering 0.01 high;
        // smaller lettering is written exactly.
        const DxfCoordinates coordinates =
            std::fabs(parsed.values.height * placement.heightScale) >= kSixDecimalsLetteringHeight
                ? DxfCoordinates::SixDecimals
                : DxfCoordinates::Exact;
        DxfEntityWriter writer(buffer, pairStyle, r2000_, carried, drawing_.handling ? &next_ : nullptr, coordinates);
        SpillingSink spilling(writer, buffer, store_);
        PlacingSink sink(spilling, placement);
        try {
            LayOutLettering(glyphs, sink, placed.text, placed.values, face.face);
        } catch (const CoordinateOutOfRange&) {
            store_.Discard(mark);
            next_ = firstHandle;
            fates_[i] = Fate::BadValues;
            return;
        }
        if (writer.Entities() == 0) {
            store_.Discard(mark);
            next_ = firstHandle;
            fates_[i] = Fate::Blank;
            return;
        }
        store_.Append(buffer);
        lettered_[i] = Lettered{mark, store_.End() - mark, writer.FirstHandle(), writer.Entities()};
        counts_.underlineOverline += reading.underlineOverlineCodes;
        environment_.faces.Lettered(glyphs, placed.text);
        NoteShapeFontFace(face, glyphs);
    }

    // The closing line names the face each shape font was lettered in.
    void NoteShapeFontFace(const StyleFace& face, GlyphSource& glyphs) {
        if (!face.shapeFont.empty() && !shapeFontFaces_.contains(face.shapeFont))
            shapeFontFaces_.emplace(face.shapeFont, environment_.faces.FamilyOf(glyphs, face.face));
    }

    // The pair of a reference again, once for each of the lettering's
    // entities.
    std::string ReferencePairs(const DxfReference& reference, const Lettered& lettering) const {
        const std::string_view codeLine = Bytes(text_, reference.begin, reference.valueBegin);
        const std::string_view lineEnd = Bytes(text_, reference.valueEnd, reference.end);
        std::string pairs;
        for (std::size_t k = 0; k < lettering.entities; ++k) {
            pairs.append(codeLine);
            pairs.append(DxfHandleText(*lettering.firstHandle + k));
            pairs.append(lineEnd);
        }
        return pairs;
    }

    // The old bytes with the edits, in order.
    void Write(DocumentOutput& output) {
        struct Edit {
            std::size_t begin;
            std::size_t end;
            std::size_t text;  // the converted TEXT it belongs to, or npos
            std::string replacement;
        };
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::vector<Edit> edits;
        if (drawing_.handSeed && counts_.converted + counts_.convertedMtexts > 0 && drawing_.handling) {
            const std::size_t begin = static_cast<std::size_t>(drawing_.handSeed->value.data() - text_.data());
            edits.push_back(Edit{begin, begin + drawing_.handSeed->value.size(), kNone, DxfHandleText(next_)});
        }
        // A pointer inside a converted TEXT goes with that TEXT's pairs.
        std::unordered_set<std::size_t> convertedRecords;
        // An ATTRIB leaves its chain, its lettering follows the chain's
        // SEQEND; a chain left without attributes is no chain (its 66 and
        // SEQEND go, as a CAD writes an INSERT without attributes).
        std::vector<int> attributesLeft(drawing_.inserts.size(), 0);
        for (const DxfEntitySpan& span : drawing_.texts)
            if (span.insert) ++attributesLeft[*span.insert];
        const std::vector<int> attributesIn = attributesLeft;
        for (std::size_t i = 0; i < drawing_.texts.size(); ++i) {
            if (fates_[i] != Fate::Convert) continue;
            const DxfEntitySpan& span = drawing_.texts[i];
            convertedRecords.insert(span.begin);
            if (!span.insert) {
                edits.push_back(Edit{span.begin, span.end, i, {}});
                continue;
            }
            const std::size_t after = drawing_.inserts[*span.insert].seqendEnd;
            edits.push_back(Edit{span.begin, span.end, kNone, {}});
            edits.push_back(Edit{after, after, i, {}});
            --attributesLeft[*span.insert];
        }
        for (std::size_t k = 0; k < drawing_.inserts.size(); ++k) {
            const DxfInsertChain& chain = drawing_.inserts[k];
            if (attributesLeft[k] != 0 || !chain.seqendBegin || chain.followsEnd == 0) continue;
            if (attributesIn[k] == 0) continue;
            edits.push_back(Edit{chain.followsBegin, chain.followsEnd, kNone, {}});
            edits.push_back(Edit{*chain.seqendBegin, chain.seqendEnd, kNone, {}});
            // A pointer inside the SEQEND goes with it.
            convertedRecords.insert(*chain.seqendBegin);
        }
        for (std::size_t i = drawing_.texts.size(); i < fates_.size(); ++i) {
            if (fates_[i] != Fate::Convert) continue;
            edits.push_back(Edit{Span(i).begin, Span(i).end, i, {}});
            convertedRecords.insert(Span(i).begin);
        }
        for (const DxfReference& reference : drawing_.references) {
            const std::size_t item = reference.mtext ? drawing_.texts.size() + reference.text : reference.text;
            if (fates_[item] != Fate::Convert) continue;
            if (convertedRecords.contains(reference.referrerBegin)) continue;
            const Lettered& lettering = lettered_[item];
            if (!lettering.firstHandle) continue;
            if (reference.kind == DxfReferenceKind::Owner) {
                edits.push_back(
                    Edit{reference.valueBegin, reference.valueEnd, kNone, DxfHandleText(*lettering.firstHandle)});
            } else {
                edits.push_back(Edit{reference.begin, reference.end, kNone, ReferencePairs(reference, lettering)});
            }
        }
        // Stable: lettering that follows a SEQEND goes in file order, before
        // an edit of the record after it.
        std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });

        store_.StartReading();
        std::size_t at = 0;
        for (const Edit& edit : edits) {
            // Edits never overlap; one that did would write the drawing wrong.
            if (edit.begin < at) throw UserError("図面 '" + name_ + "' の書き換えが重なりました (何も書いていません)");
            output.Write(Bytes(text_, at, edit.begin));
            if (edit.text != kNone) {
                store_.CopyTo(output, lettered_[edit.text].offset, lettered_[edit.text].bytes);
            } else {
                output.Write(edit.replacement);
            }
            at = edit.end;
        }
        output.Write(text_.substr(at));
    }

    std::string_view text_;
    std::string name_;
    const DrawingConversionOptions& options_;
    DrawingConversionEnvironment& environment_;
    DxfDrawing drawing_;
    bool r2000_ = false;
    DxfStringDecoder decoder_;
    const CodePage* percentCodePage_ = nullptr;
    std::vector<Fate> fates_;
    std::vector<StyleFace> faces_;
    std::vector<std::string> shapeFonts_;  // of the TEXT and MTEXT asked about
    std::map<std::string, std::string> shapeFontFaces_;
    std::vector<MtextKeptReason> mtextReasons_;
    std::unordered_map<std::string, GlyphSource*> glyphsByFace_;
    std::unordered_map<GlyphSource*, double> capitalTops_;
    std::vector<Lettered> lettered_;
    std::uint64_t next_ = 1;
    LetteringStore store_;
    DrawingConversionCounts counts_;
};

std::string MissingFontsMessage(const std::vector<MissingStyleFont>& styles) {
    std::string message = "図面のスタイルのフォントがこのコンピュータにないので, 何も書いていません:";
    for (const MissingStyleFont& style : styles)
        message += " スタイル '" + style.style + "' (フォント '" + style.font + "', TEXT " +
                   std::to_string(style.texts) + " 件)";
    return message;
}

}  // namespace

MissingStyleFonts::MissingStyleFonts(std::vector<MissingStyleFont> styles)
    : UserError(MissingFontsMessage(styles)), styles_(std::move(styles)) {}

std::string DrawingConversionSummary(const DrawingConversionCounts& counts) {
    std::string line = "TEXT " + std::to_string(counts.converted) + " 件を変換";
    if (counts.convertedInBlocks > 0)
        line += " (うちブロック定義の中 " + std::to_string(counts.convertedInBlocks) + " 件)";
    line += ", ";
    if (counts.convertedMtexts > 0) line += "MTEXT " + std::to_string(counts.convertedMtexts) + " 件を変換, ";
    line += "MTEXT " + std::to_string(counts.mtexts) + " 件はそのまま";
    // Why the MTEXT that could be read stayed.
    static constexpr std::array<const char*, kMtextKeptReasons> kReasons{"重ね文字 \\S",
                                                                         "文字の縦位置 \\A",
                                                                         "下線・上線・取り消し線 \\L \\O \\K",
                                                                         "段落の書式 \\p",
                                                                         "文字の色 \\C \\c",
                                                                         "フォントファイル \\F",
                                                                         "段組",
                                                                         "フィールド",
                                                                         "縦書き",
                                                                         "背景マスク",
                                                                         "ほかの書式コード",
                                                                         "空白だけ",
                                                                         "XY 平面にない",
                                                                         "値が数でないか大きすぎる",
                                                                         "文字コードを読めない",
                                                                         "ほかのオブジェクトが指している",
                                                                         "SHX フォント",
                                                                         "\\f のフォントがない"};
    std::string reasons;
    for (std::size_t r = 0; r < kReasons.size(); ++r) {
        if (counts.mtextKept[r] == 0) continue;
        reasons += (reasons.empty() ? "" : ", ") + std::string(kReasons[r]) + " " + std::to_string(counts.mtextKept[r]);
    }
    if (!reasons.empty()) line += " (" + reasons + ")";
    const auto add = [&line](int count, const std::string& what) {
        if (count > 0) line += ", " + what + " " + std::to_string(count) + " 件はそのまま";
    };
    if (counts.convertedAttributes > 0) line += ", ATTRIB " + std::to_string(counts.convertedAttributes) + " 件を変換";
    add(counts.attributes, "ATTRIB");
    add(counts.invisibleAttributes, "非表示の ATTRIB");
    add(counts.textsInBlocks, "ブロック内の MTEXT");
    add(counts.dimensions, "DIMENSION の文字");
    add(counts.leaders, "LEADER の文字");
    add(counts.shapeFontKept, "SHX フォントの TEXT");
    add(counts.blank, "空白だけの TEXT");
    add(counts.notInXyPlane, "XY 平面にない TEXT");
    add(counts.badValues, "値が数でないか大きすぎる TEXT");
    add(counts.unreadable, "文字コードを読めない TEXT");
    add(counts.referenced, "ほかのオブジェクトが指している TEXT");
    // Which face stood in for each shape font: the user sees what the
    // drawing's lettering became.
    for (std::size_t i = 0; i < counts.shapeFontFaces.size(); ++i)
        line += (i == 0 ? ", SHX フォントは " : ", ") + counts.shapeFontFaces[i].first + " → " +
                counts.shapeFontFaces[i].second + (i + 1 == counts.shapeFontFaces.size() ? " で変換" : "");
    if (counts.underlineOverline > 0)
        line += ", 下線・上線 (%%u, %%o) " + std::to_string(counts.underlineOverline) + " 個は描かずに除きました";
    return line;
}

DrawingConversionCounts ConvertDrawing(std::string_view drawing, const std::string& name, DocumentOutput& output,
                                       const DrawingConversionOptions& options,
                                       DrawingConversionEnvironment& environment) {
    return Conversion(drawing, name, options, environment).Run(output);
}

}  // namespace rimtext
