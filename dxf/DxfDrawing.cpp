#include "dxf/DxfDrawing.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace rimtext {

namespace {

enum class Section { None, Header, Tables, Blocks, Entities, Objects, Other };

Section SectionNamed(std::string_view name) {
    if (name == "HEADER") return Section::Header;
    if (name == "TABLES") return Section::Tables;
    if (name == "BLOCKS") return Section::Blocks;
    if (name == "ENTITIES") return Section::Entities;
    if (name == "OBJECTS") return Section::Objects;
    return Section::Other;
}

bool IsHandleCode(int code) { return code == 5 || code == 105; }

// Pointer group codes: soft and hard pointers and owners (330-369,
// 390-399, 480-481) and handles in extended data (1005).
bool IsPointerCode(int code) {
    return (code >= 330 && code <= 369) || (code >= 390 && code <= 399) || code == 480 || code == 481 || code == 1005;
}

// The structure pass: sections, header, styles, entities, handles.
class StructureReader {
public:
    explicit StructureReader(std::string_view text) : text_(text), reader_(text) {}

    DxfDrawing Read() {
        DxfTag tag;
        bool first = true;
        while (reader_.Next(tag)) {
            if (first) {
                NoteFormatting(tag);
                first = false;
            }

            if (IsHandleCode(tag.code) && section_ != Section::Header) NoteHandle(tag);
            // A section's name comes right after its SECTION. Taken from a
            // later pair (an entity's 2), it would name the section by what
            // a conversion may replace, and the new file would not read.
            // (An EOF there is the drawing cut short, said as such below.)
            if (awaitingSectionName_ && tag.code != 2 && !(tag.code == 0 && TrimmedDxfValue(tag.value) == "EOF"))
                throw DxfFormatError("SECTION の次に名前 (グループ 2) がありません (" + std::to_string(tag.line) +
                                     " 行目)");
            if (tag.code == 0) {
                const std::string_view name = TrimmedDxfValue(tag.value);
                EndRecord(tag.begin);
                if (name == "SECTION") {
                    awaitingSectionName_ = true;
                    continue;
                }
                if (name == "ENDSEC") {
                    section_ = Section::None;
                    continue;
                }
                if (name == "EOF") {
                    endedAtEof_ = section_ == Section::None && !awaitingSectionName_;
                    break;
                }
                StartRecord(name, tag);
                continue;
            }
            if (awaitingSectionName_ && tag.code == 2) {
                section_ = SectionNamed(TrimmedDxfValue(tag.value));
                if (section_ == Section::Entities) drawing_.hasEntitiesSection = true;
                awaitingSectionName_ = false;
                ++sections_;
                continue;
            }
            if (inBlock_ && tag.code == 2) {
                // An anonymous dimension block holds the text of its DIMENSION.
                const std::string_view block = TrimmedDxfValue(tag.value);
                dimensionBlock_ = block.size() >= 2 && block[0] == '*' && (block[1] == 'D' || block[1] == 'd');
                inBlock_ = false;
            }
            if (section_ == Section::Header) ReadHeaderPair(tag);
            if (inStyle_) ReadStylePair(tag);
            if (record_ != Record::Other) ReadLeaderPair(tag);
            if (inInsert_) ReadInsertPair(tag);
            if (inText_ && tag.code == 5 && !textHandleRead_) {
                drawing_.texts.back().handle = DxfHandleValue(tag.value);
                textHandleRead_ = true;
            }
        }
        EndRecord(reader_.Offset());
        // A leader's MTEXT is the leader's text.
        for (const std::uint64_t annotation : leaderAnnotations_) {
            if (mtextHandles_.erase(annotation) == 0) continue;
            ++drawing_.leaders;
            --drawing_.mtexts;
            std::erase_if(drawing_.mtextSpans,
                          [annotation](const DxfEntitySpan& span) { return span.handle == annotation; });
        }
        // A drawing cut short (a copy or a save that stopped) would lose
        // everything after the cut: it must end as DXF ends.
        if (sections_ == 0) throw DxfFormatError(first ? "中身が空です" : "SECTION がひとつもありません");
        if (!endedAtEof_)
            throw DxfFormatError(
                "最後の ENDSEC と EOF がなく, 途中で切れています (保存し直した図面を指定してください)");
        if (drawing_.acadVersion.empty() && !seenAcadVersion_) drawing_.acadVersion = "AC1009";
        drawing_.handling = IsDxfR2000OrLater(drawing_.acadVersion) || handlingOn_;
        return std::move(drawing_);
    }

private:
    void NoteFormatting(const DxfTag& tag) {
        const std::string_view codeLine = text_.substr(tag.begin, tag.end - tag.begin);
        drawing_.paddedCodes = !codeLine.empty() && codeLine.front() == ' ';
        const std::size_t lf = codeLine.find('\n');
        drawing_.lineEnd = lf != std::string_view::npos && lf > 0 && codeLine[lf - 1] == '\r' ? "\r\n" : "\n";
    }

    void NoteHandle(const DxfTag& tag) {
        if (const std::optional<std::uint64_t> handle = DxfHandleValue(tag.value))
            drawing_.largestHandle = std::max(drawing_.largestHandle, *handle);
    }

    void StartRecord(std::string_view name, const DxfTag& tag) {
        if (section_ == Section::Header) return;
        if (section_ == Section::Tables && name == "STYLE") {
            drawing_.styles.emplace_back();
            inStyle_ = true;
            styleXdata_ = XdataState::None;
            return;
        }
        if (section_ != Section::Blocks && section_ != Section::Entities) return;
        if (name == "DIMENSION") ++drawing_.dimensions;
        // A block reference's attributes follow it up to its SEQEND.
        const bool inChain = chainOpen_ && section_ == Section::Entities;
        chainOpen_ = false;
        if (inChain && name == "ATTRIB") chainOpen_ = true;
        if (inChain && name == "SEQEND") {
            drawing_.inserts.back().seqendBegin = tag.begin;
            inSeqend_ = true;
        }
        if (section_ == Section::Entities && name == "INSERT") {
            drawing_.inserts.emplace_back();
            inInsert_ = true;
            insertPart_ = InsertPart::Entity;
        }
        record_ = Record::Other;
        if (name == "MULTILEADER" || name == "MLEADER") record_ = Record::MultiLeader;
        if (section_ == Section::Blocks) {
            if (name == "BLOCK") {
                inBlock_ = true;
                dimensionBlock_ = false;
            }
            // A dimension's block is its DIMENSION's drawing, which a CAD
            // makes again: its text stays.
            if (name == "MTEXT" && !dimensionBlock_) ++drawing_.textsInBlocks;
            if (name != "TEXT" || dimensionBlock_) return;
        }
        if (name == "TEXT") {
            drawing_.texts.push_back(
                DxfEntitySpan{tag.begin, tag.end, tag.line, std::nullopt, section_ == Section::Blocks, std::nullopt});
            inText_ = true;
            textHandleRead_ = false;
        } else if (name == "MTEXT") {
            ++drawing_.mtexts;
            record_ = Record::Mtext;
            drawing_.mtextSpans.push_back(
                DxfEntitySpan{tag.begin, tag.end, tag.line, std::nullopt, false, std::nullopt});
            inMtext_ = true;
        } else if (name == "LEADER") {
            record_ = Record::Leader;
        } else if (name == "ATTRIB") {
            ++drawing_.attributes;
            if (inChain) {
                drawing_.texts.push_back(
                    DxfEntitySpan{tag.begin, tag.end, tag.line, std::nullopt, false, drawing_.inserts.size() - 1});
                inText_ = true;
                textHandleRead_ = false;
            }
        }
    }

    // The MTEXT a LEADER holds (its first 340, by handle), and the text of
    // a MULTILEADER (304).
    void ReadLeaderPair(const DxfTag& tag) {
        if (record_ == Record::Mtext && tag.code == 5) {
            drawing_.mtextSpans.back().handle = DxfHandleValue(tag.value);
            if (const std::optional<std::uint64_t> handle = DxfHandleValue(tag.value)) mtextHandles_.insert(*handle);
            record_ = Record::Other;
        } else if (record_ == Record::Leader && tag.code == 340) {
            if (const std::optional<std::uint64_t> handle = DxfHandleValue(tag.value))
                leaderAnnotations_.push_back(*handle);
            record_ = Record::Other;
        } else if (record_ == Record::MultiLeader && tag.code == 304) {
            ++drawing_.leaders;
            record_ = Record::Other;
        }
    }

    // What a chain's edit needs of its INSERT: the 66 pair, the owner, the
    // layout pairs (the XDATA and application groups are passed over).
    void ReadInsertPair(const DxfTag& tag) {
        if (tag.code == 1001) insertPart_ = InsertPart::Xdata;
        if (insertPart_ == InsertPart::Xdata) return;
        if (tag.code == 102) {
            const std::string_view value = TrimmedDxfValue(tag.value);
            insertPart_ = !value.empty() && value.front() == '{' ? InsertPart::Group : InsertPart::Entity;
            return;
        }
        if (insertPart_ == InsertPart::Group) return;
        DxfInsertChain& chain = drawing_.inserts.back();
        const std::string_view pair = text_.substr(tag.begin, tag.end - tag.begin);
        if (tag.code == 100) insertSubclassSeen_ = true;
        if (tag.code == 330 && !insertSubclassSeen_ && chain.owner.empty()) chain.owner = pair;
        if (tag.code == 67 || tag.code == 410) chain.layout.append(pair);
        if (tag.code == 66) {
            chain.followsBegin = tag.begin;
            chain.followsEnd = tag.end;
            chainOpen_ = DxfIntegerValue(tag.value).value_or(0) == 1;
        }
    }

    void EndRecord(std::size_t at) {
        if (inSeqend_) drawing_.inserts.back().seqendEnd = at;
        inSeqend_ = false;
        inInsert_ = false;
        insertSubclassSeen_ = false;
        record_ = Record::Other;
        if (inText_) drawing_.texts.back().end = at;
        if (inMtext_) drawing_.mtextSpans.back().end = at;
        inText_ = false;
        inMtext_ = false;
        inStyle_ = false;
        inBlock_ = false;
    }

    void ReadHeaderPair(const DxfTag& tag) {
        if (tag.code == 9) {
            variable_ = TrimmedDxfValue(tag.value);
            if (variable_ == "$ACADVER") seenAcadVersion_ = true;
            return;
        }
        if (variable_ == "$ACADVER" && tag.code == 1) drawing_.acadVersion = TrimmedDxfValue(tag.value);
        if (variable_ == "$DWGCODEPAGE" && tag.code == 3) drawing_.codePage = TrimmedDxfValue(tag.value);
        if (variable_ == "$HANDSEED" && tag.code == 5) drawing_.handSeed = tag;
        if (variable_ == "$HANDLING" && tag.code == 70) handlingOn_ = DxfIntegerValue(tag.value).value_or(0) != 0;
    }

    void ReadStylePair(const DxfTag& tag) {
        DxfTextStyle& style = drawing_.styles.back();
        if (tag.code == 1001) {
            styleXdata_ = TrimmedDxfValue(tag.value) == "ACAD" ? XdataState::Acad : XdataState::OtherApplication;
            return;
        }
        if (styleXdata_ == XdataState::Acad) {
            if (tag.code == 1000 && !style.family) style.family = tag.value;
            if (tag.code == 1071) style.familyFlags = DxfIntegerValue(tag.value).value_or(0);
            return;
        }
        if (styleXdata_ != XdataState::None) return;
        if (tag.code == 2) style.name = tag.value;
        if (tag.code == 3) style.fontFile = tag.value;
        if (tag.code == 4) style.bigFont = tag.value;
        if (tag.code == 70) style.flags = DxfIntegerValue(tag.value).value_or(0);
    }

    enum class XdataState { None, Acad, OtherApplication };

    std::string_view text_;
    DxfTagReader reader_;
    DxfDrawing drawing_;
    Section section_ = Section::None;
    bool awaitingSectionName_ = false;
    std::string_view variable_;
    bool seenAcadVersion_ = false;
    bool handlingOn_ = false;
    bool inStyle_ = false;
    XdataState styleXdata_ = XdataState::None;
    bool inText_ = false;
    bool textHandleRead_ = false;
    bool inMtext_ = false;
    enum class Record { Other, Mtext, Leader, MultiLeader };
    Record record_ = Record::Other;  // a record whose pairs tell of leaders
    std::unordered_set<std::uint64_t> mtextHandles_;
    std::vector<std::uint64_t> leaderAnnotations_;
    int sections_ = 0;
    bool endedAtEof_ = false;
    bool inInsert_ = false;  // in an INSERT record of the ENTITIES section
    enum class InsertPart { Entity, Group, Xdata };
    InsertPart insertPart_ = InsertPart::Entity;
    bool insertSubclassSeen_ = false;
    bool chainOpen_ = false;       // past an INSERT with 66 1 and its ATTRIB so far
    bool inSeqend_ = false;        // in the SEQEND that ends a chain
    bool inBlock_ = false;         // in a BLOCK record, before its name
    bool dimensionBlock_ = false;  // in the entities of a "*D" block
};

// The reference pass: every pointer to one of the TEXT entities, outside
// the TEXT itself, with what kind of link it is.
class ReferenceReader {
public:
    ReferenceReader(std::string_view text, DxfDrawing& drawing) : text_(text), drawing_(drawing), reader_(text) {
        for (std::size_t i = 0; i < drawing.texts.size(); ++i)
            if (drawing.texts[i].handle) textByHandle_.emplace(*drawing.texts[i].handle, Target{i, false});
        for (std::size_t i = 0; i < drawing.mtextSpans.size(); ++i)
            if (drawing.mtextSpans[i].handle) textByHandle_.emplace(*drawing.mtextSpans[i].handle, Target{i, true});
    }

    void Read() {
        if (textByHandle_.empty()) return;
        DxfTag tag;
        while (reader_.Next(tag)) {
            if (tag.code == 0) {
                recordBegin_ = tag.begin;
                recordType_ = TrimmedDxfValue(tag.value);
                inReactors_ = false;
                inAppGroup_ = false;
                subclassSeen_ = false;
                ownerSeen_ = false;
                if (recordType_ == "EOF") break;
                continue;
            }
            if (tag.code == 102) {
                const std::string_view value = TrimmedDxfValue(tag.value);
                inAppGroup_ = !value.empty() && value.front() == '{';
                inReactors_ = value == "{ACAD_REACTORS";
                continue;
            }
            if (tag.code == 100) subclassSeen_ = true;
            if (!IsPointerCode(tag.code)) continue;
            const bool owner = tag.code == 330 && !inAppGroup_ && !subclassSeen_ && !ownerSeen_;
            if (tag.code == 330 && !inAppGroup_) ownerSeen_ = true;
            const std::optional<std::uint64_t> handle = DxfHandleValue(tag.value);
            if (!handle) continue;
            const auto found = textByHandle_.find(*handle);
            if (found == textByHandle_.end()) continue;
            const Target target = found->second;
            const DxfEntitySpan& span = target.mtext ? drawing_.mtextSpans[target.index] : drawing_.texts[target.index];
            if (tag.begin >= span.begin && tag.begin < span.end) continue;  // the TEXT's own pairs
            DxfReferenceKind kind = DxfReferenceKind::Other;
            if (inReactors_ && tag.code == 330) {
                kind = DxfReferenceKind::Reactor;
            } else if (owner) {
                kind = DxfReferenceKind::Owner;
            } else if (recordType_ == "GROUP" && tag.code == 340) {
                kind = DxfReferenceKind::GroupMember;
            }
            const std::size_t valueBegin = static_cast<std::size_t>(tag.value.data() - text_.data());
            drawing_.references.push_back(DxfReference{target.index, target.mtext, kind, tag.begin, tag.end, valueBegin,
                                                       valueBegin + tag.value.size(), recordBegin_});
        }
    }

private:
    std::string_view text_;
    DxfDrawing& drawing_;
    DxfTagReader reader_;
    struct Target {
        std::size_t index;
        bool mtext;
    };
    std::unordered_map<std::uint64_t, Target> textByHandle_;
    std::size_t recordBegin_ = 0;
    std::string_view recordType_;
    bool inReactors_ = false;
    bool inAppGroup_ = false;
    bool subclassSeen_ = false;
    bool ownerSeen_ = false;
};

}  // namespace

bool IsDxfR2000OrLater(std::string_view acadVersion) { return acadVersion >= "AC1015"; }

bool IsDxfUtf8Release(std::string_view acadVersion) { return acadVersion >= "AC1021"; }

DxfDrawing ReadDxfDrawing(std::string_view text) {
    DxfDrawing drawing = StructureReader(text).Read();
    ReferenceReader(text, drawing).Read();
    return drawing;
}

}  // namespace rimtext
