#pragma once
// What an editor of a drawing needs to know of it, found by reading its
// pairs: the header variables that say how to read and extend it, the text
// styles, the TEXT entities of the ENTITIES section (by the bytes they
// take), what else of the drawing's text stays, and the pairs elsewhere
// that refer to those TEXT entities by handle. Everything else is only
// stepped over: an editor copies it byte for byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/DxfTags.h"

namespace rimtext {

// A text style of the STYLE table, its values as the file holds them.
struct DxfTextStyle {
    std::string_view name;      // group 2
    std::string_view fontFile;  // group 3: "ipag.ttf", "txt.shx", "C:\Windows\Fonts\arial.ttf"
    std::string_view bigFont;   // group 4
    std::int64_t flags = 0;     // group 70
    // XDATA of the application ACAD that R2000 and later CADs keep beside
    // a TrueType style: the family name (1000) and its style bits (1071).
    std::optional<std::string_view> family;
    std::int64_t familyFlags = 0;
};

// Bits of a style's XDATA flags (1071).
inline constexpr std::int64_t kDxfStyleItalic = 0x01000000;
inline constexpr std::int64_t kDxfStyleBold = 0x02000000;

// One entity of the ENTITIES section, or of a block definition: from its
// "0" pair to the next one.
struct DxfEntitySpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t line = 0;
    std::optional<std::uint64_t> handle;
    bool inBlock = false;  // between a BLOCK and its ENDBLK
    // An ATTRIB: the index of its block reference in DxfDrawing::inserts.
    std::optional<std::size_t> insert;
};

// A block reference of the ENTITIES section with its attributes: INSERT
// (66 1), its ATTRIB entities, SEQEND.
struct DxfInsertChain {
    std::size_t followsBegin = 0;  // the INSERT's 66 pair
    std::size_t followsEnd = 0;
    std::string_view owner;                  // its owner pair (330) as the file has it; empty in R12
    std::string layout;                      // its 67 and 410 pairs: the layout it lies in
    std::optional<std::size_t> seqendBegin;  // the SEQEND record; none for a chain cut short
    std::size_t seqendEnd = 0;
};

// How a pair elsewhere refers to a TEXT.
enum class DxfReferenceKind {
    GroupMember,  // 340 of a GROUP object: the group holds the TEXT
    Owner,        // 330 owner of an object the TEXT owns (its extension dictionary)
    Reactor,      // 330 in an object's list of reactors (102 {ACAD_REACTORS)
    Other,        // any other pointer: a leader's annotation, draw order, data
};

struct DxfReference {
    std::size_t text = 0;  // index into DxfDrawing::texts, or into mtextSpans for an MTEXT
    bool mtext = false;
    DxfReferenceKind kind = DxfReferenceKind::Other;
    std::size_t begin = 0;  // the pair's bytes
    std::size_t end = 0;
    std::size_t valueBegin = 0;  // its value's
    std::size_t valueEnd = 0;
    std::size_t referrerBegin = 0;  // where the referring record starts
};

struct DxfDrawing {
    std::string_view acadVersion;              // $ACADVER: "AC1009" (R12) ... "AC1032" (R2018)
    std::optional<std::string_view> codePage;  // $DWGCODEPAGE
    std::optional<DxfTag> handSeed;            // the value pair of $HANDSEED
    bool handling = false;                     // new entities get handles: R13 and later always, R12 with $HANDLING 1
    std::uint64_t largestHandle = 0;           // of every handle (5, 105) outside the header
    std::vector<DxfTextStyle> styles;
    // TEXT of the ENTITIES section and of block definitions (but not of a
    // dimension's own block, *D), in file order.
    // ATTRIB of the block references of the ENTITIES section are among
    // them (DxfEntitySpan::insert).
    std::vector<DxfEntitySpan> texts;
    std::vector<DxfInsertChain> inserts;    // block references with attributes
    std::vector<DxfEntitySpan> mtextSpans;  // MTEXT of the ENTITIES section, but not a LEADER's, in file order
    std::vector<DxfReference> references;   // in file order
    // What of the drawing's text is never converted.
    int mtexts = 0;         // MTEXT of the ENTITIES section, but not a LEADER's
    int attributes = 0;     // ATTRIB of the ENTITIES section (the values of block references)
    int textsInBlocks = 0;  // MTEXT of block definitions, but not a dimension's own block (*D)
    int dimensions = 0;     // DIMENSION entities, whose text lies in their *D block
    int leaders = 0;        // LEADER holding an MTEXT of the ENTITIES section, MULTILEADER holding text
    // How the file writes its pairs, so that new ones look alike: its line
    // end and whether group codes are right-aligned in three columns.
    std::string_view lineEnd = "\r\n";
    bool paddedCodes = true;
    bool hasEntitiesSection = false;
};

// Reads the drawing's structure. Throws DxfFormatError for text that is not
// DXF pairs, or lacks what every drawing has ($ACADVER excepted: a file
// without it is an R12-style file): a section, and "0 EOF" after the last
// one's ENDSEC (a file cut short).
DxfDrawing ReadDxfDrawing(std::string_view text);

// R2000 (AC1015) and later: entities have subclass markers and owners, and
// a polyline is an LWPOLYLINE.
bool IsDxfR2000OrLater(std::string_view acadVersion);
// R2007 (AC1021) and later: strings are UTF-8 whatever $DWGCODEPAGE says.
bool IsDxfUtf8Release(std::string_view acadVersion);

}  // namespace rimtext
