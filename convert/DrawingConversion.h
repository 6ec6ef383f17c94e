#pragma once
// Every TEXT of a DXF drawing turned into lettering, in the drawing's own
// file: the new file is the old one byte for byte, except that each
// converted TEXT entity is replaced by the entities of its lettering (of
// the drawing's release, with the TEXT's layer, colour, linetype,
// lineweight, owner, ...), the objects that held the TEXT (a group, its
// extension dictionary) hold its lettering instead, and $HANDSEED lies past
// the new handles. A TEXT of a block definition is lettered inside the
// block, once however often the block is inserted; a dimension's own block
// (*D) keeps its text, which the CAD draws again from the DIMENSION.
// Nothing else of the header, tables, blocks or objects changes.
//
// A TEXT that cannot be lettered where it stands (values that are not
// numbers, an extrusion off the z axis, a string its code page cannot
// read, a pointer to it that cannot move to its lettering) stays, and the
// closing count says so; so do MTEXT whose codes the lay-out does not draw
// yet, MTEXT in block definitions, invisible ATTRIB and the text of
// dimensions and leaders.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/CodePage.h"
#include "base/DocumentOutput.h"
#include "base/ScratchFile.h"
#include "base/UserError.h"
#include "convert/MtextReading.h"
#include "glyph/GlyphSource.h"
#include "lettering/Lettering.h"

namespace rimtext {

// The fonts of a run, as the platform finds them.
class DrawingFaces {
public:
    virtual ~DrawingFaces() = default;
    // The glyphs of a face (a family, or a font file as text styles name
    // them), or nullptr when no installed font provides it. The glyphs live
    // as long as the provider.
    virtual GlyphSource* Glyphs(const std::string& face, bool bold, bool italic) = 0;
    // The same for a face the user chose: throws UserError naming it when
    // no installed font provides it.
    virtual GlyphSource& RequiredGlyphs(const std::string& face, bool bold, bool italic) = 0;
    // The text the run letters in those glyphs (for a warning about
    // characters the face lacks).
    virtual void Lettered(GlyphSource& /*glyphs*/, const std::u16string& /*text*/) {}
    // The family the glyphs of `face` are drawn in, for the closing line.
    virtual std::string FamilyOf(GlyphSource& /*glyphs*/, const std::string& face) { return face; }
};

struct DrawingConversionOptions {
    // Subdivisions, hatching, pitch, no outline, keeping overlaps: the
    // user's; height, width factor and oblique angle come from each TEXT.
    LetteringValues lettering;
    // The face of TEXT whose style uses a shape font that no installed face
    // stands in for (the faces look the shape font up by its file name,
    // "txt.shx"; the big font's where the style names one): asked once,
    // before anything is written; false leaves them as they are.
    std::string shapeFontFace;
    bool shapeFontBold = false;
    bool shapeFontItalic = false;
    std::function<bool()> convertShapeFontText;
    // The user chose shapeFontFace: it letters the shape fonts that a face
    // stands in for as well.
    bool shapeFontFaceChosen = false;
    // The face of TEXT whose style's face is not installed; none: such
    // styles end the run before anything is written.
    std::optional<std::string> missingFontFace;
};

// The platform's side.
struct DrawingConversionEnvironment {
    DrawingFaces& faces;
    // The code page a drawing names in $DWGCODEPAGE ("ANSI_932"), or
    // nullptr for a name it does not know.
    std::function<const CodePage*(std::string_view name)> codePageByName;
    // The code page of a drawing up to R2004 that names none: the system's.
    const CodePage& systemCodePage;
    // Room for the lettering until it can be written in its place: what is
    // more than `heldLettering` bytes goes to a scratch file.
    ScratchFileOpener openScratch;
    std::size_t heldLettering = std::size_t{16} << 20;
    // Hears (done, total) over the TEXT entities.
    std::function<void(std::size_t, std::size_t)> progress;
};

struct DrawingConversionCounts {
    int converted = 0;
    int convertedInBlocks = 0;    // of them, TEXT of block definitions (each block once)
    int convertedAttributes = 0;  // ATTRIB of block references
    int convertedMtexts = 0;
    int mtexts = 0;  // MTEXT that stay, by reason in mtextKept
    std::array<int, kMtextKeptReasons> mtextKept{};
    int attributes = 0;           // ATTRIB that stay, but the invisible ones
    int invisibleAttributes = 0;  // not shown: not lettered
    int textsInBlocks = 0;
    int dimensions = 0;         // DIMENSION, whose text stays with it
    int leaders = 0;            // LEADER and MULTILEADER
    int shapeFontKept = 0;      // the shape-font question answered No
    int blank = 0;              // blanks only, or no outline at all
    int underlineOverline = 0;  // %%u and %%o codes left out
    int notInXyPlane = 0;
    int badValues = 0;   // not numbers, or beyond any drawing
    int unreadable = 0;  // bytes the drawing's code page cannot read
    int referenced = 0;  // pointed at by an object that cannot take its lettering
    // The shape fonts of converted TEXT ("txt.shx") and the family each was
    // lettered in, by name.
    std::vector<std::pair<std::string, std::string>> shapeFontFaces;
};

// The closing line: "TEXT 12 件を変換, MTEXT 3 件はそのまま", with what else
// stayed.
std::string DrawingConversionSummary(const DrawingConversionCounts& counts);

// A text style whose face is not installed, and how many TEXT use it.
struct MissingStyleFont {
    std::string style;
    std::string font;
    int texts = 0;
};

// Thrown before anything is written when styles name faces no installed
// font provides (and no face stands in for them).
class MissingStyleFonts : public UserError {
public:
    explicit MissingStyleFonts(std::vector<MissingStyleFont> styles);
    const std::vector<MissingStyleFont>& Styles() const { return styles_; }

private:
    std::vector<MissingStyleFont> styles_;
};

// Converts the drawing `drawing` (the file's bytes) into `output`, which is
// committed by the caller. Throws UserError for a drawing it cannot edit
// (binary DXF or DWG, a release it does not know, an unknown code page,
// broken pairs, missing fonts) before anything is written. `name` names
// the drawing in messages.
DrawingConversionCounts ConvertDrawing(std::string_view drawing, const std::string& name, DocumentOutput& output,
                                       const DrawingConversionOptions& options,
                                       DrawingConversionEnvironment& environment);

}  // namespace rimtext
