#pragma once
// The Create command: lays a line of text out glyph by glyph into an R12 DXF
// document and writes it (DXF mode) or has the running host insert it (CAD
// mode). Runs headless; the window and the command-line tool supply the
// field texts, the platform's services, and answer the few questions
// through CreateUi.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "base/DocumentOutput.h"
#include "base/ScratchFile.h"
#include "glyph/GlyphSource.h"
#include "create/CadMode.h"
#include "create/CreateResult.h"
#include "host/HostCad.h"
#include "lettering/FieldParsing.h"
#include "lettering/Lettering.h"
#include "create/RimtextState.h"

namespace rimtext {

// The main window's fields as texts, exactly as the boxes hold them (UTF-8),
// and the text to lay out in UTF-16 code units, all of it (the window's
// box takes no more than kTextBoxCodeUnits).
struct CreateFields {
    std::string height = "200.0";     // text height
    std::string widthFactor = "1.0";  // width factor
    std::string oblique = "0.0";      // oblique angle, degrees
    std::string subdivisions = "5";   // subdivisions per curve segment
    std::u16string text;              // the text
    std::string pitch = "2.0";        // hatch pitch
    bool hatch = false;               // hatching
    bool noOutline = false;           // no outline polylines
    // Not in the window: the command-line tool's way to draw overlapping
    // contours one by one, as read, instead of as their union.
    bool keepOverlaps = false;
    // Not in the window either: columns, kerning, offsets and the rest of
    // the command-line tool's lettering options, as exact values.
    LetteringOptions options{};
};

// Questions and feedback that only the caller can give; CAD mode's are
// those of HostUi.
class CreateUi : public HostUi {
public:
    // DXF mode: the save dialog preset to `presetName`; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string& presetName) = 0;
    // The progress bar, 0 to 100.
    virtual void SetProgress(int /*position*/) {}
};

// The format of the file that DXF mode writes; CAD mode always writes DXF,
// which is what the host inserts.
enum class OutputFormat { Dxf, Svg };

// Opens the run's output as soon as its file is chosen (see DocumentOutput).
using OutputOpener = std::function<std::unique_ptr<DocumentOutput>(const std::filesystem::path&)>;

struct CreateEnvironment {
    CreateEnvironment(GlyphSource& glyphSource, HostConnector& hostConnector, CreateUi& createUi)
        : glyphs(glyphSource), host(hostConnector), ui(createUi) {}

    GlyphSource& glyphs;
    HostConnector& host;
    CreateUi& ui;
    IcadProbe* icadProbe = nullptr;
    // The executable's full path: CAD mode writes beside it, unless
    // `cadModeFile` names the file (the platform's choice where the
    // executable's folder cannot be written).
    std::filesystem::path executablePath;
    std::filesystem::path cadModeFile;
    // The glyph font's face as the user named it, for messages.
    std::string faceName;
    // Layer of DXF mode; the window always uses "0".
    std::u16string dxfModeLayer = u"0";
    // The platform's side, which the caller hands in: where the document
    // goes (required), the file's code page for layer names (required),
    // and the lock through which CAD-mode runs take turns (none: no turns).
    OutputOpener openOutput;
    const CodePage* codePage = nullptr;
    LockTaker lockCadFile;
    // Room for an SVG body past what is held in memory (required to write
    // SVG; DXF is written as it is made and needs none).
    ScratchFileOpener openScratch;
    // DXF mode's file format; the window always writes DXF.
    OutputFormat format = OutputFormat::Dxf;
    // The font's shaping, for options that shape the text (none: such
    // options cannot be used).
    TextShaper* shaper = nullptr;
};

// The window's word for a DXF-mode file that was written.
inline constexpr char kDxfCreatedMessage[] = "DXFﾌｧｲﾙを作成しました. ";
// A run whose glyphs drew nothing (CreateResult::nothingDrawn).
inline constexpr char kNothingDrawnMessage[] = "文字の字形に輪郭が 1 つもないので, 何も書いていません";

// The boxes as the Create command reads them, as exact values: every
// number box must hold a number (an empty one is an error naming it), the
// hatch lines are checked as a run checks them. nullopt where a run letters nothing: a text of blanks, no
// outline without hatching. A plugin of a CAD letters with these and so draws what the command
// writes for the same boxes. Throws UserError naming the box.
std::optional<LetteringValues> ReadCreateFields(const CreateFields& fields, const NumberFormat& format);

// The Create button's command. Throws UserError for the user's mistakes and HostError for a
// failing host; a failed run writes nothing and leaves an existing file as
// it was. Says nothing of how it ended: the caller tells the user from the
// result.
CreateResult RunCreateCommand(RimtextState& state, const CreateFields& fields, const NumberFormat& format,
                              CreateEnvironment& environment);

// The hidden DXF-only variant of the Create command: NothingWritten, Cancelled or
// Written.
CreateResult RunHiddenCreateCommand(RimtextState& state, const CreateFields& fields, const NumberFormat& format,
                                    CreateEnvironment& environment);

}  // namespace rimtext
