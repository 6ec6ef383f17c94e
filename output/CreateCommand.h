#pragma once
// The Create command: lays a line of text out glyph by glyph into an R12 DXF
// document and writes it (DXF mode) or has the running host insert it (CAD
// mode). Runs headless; the window and the command-line tool supply the
// field texts and answer the few questions through CreateUi.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "glyph/GlyphSource.h"
#include "output/DocumentOutput.h"
#include "output/HostCad.h"
#include "output/RimtextState.h"

namespace rimtext {

// The main window's fields as texts, exactly as the boxes hold them (UTF-8),
// and the text to lay out in UTF-16 code units.
struct CreateFields {
    std::string height = "200.0";       // Edit1
    std::string widthFactor = "1.0";    // Edit2
    std::string oblique = "0.0";        // Edit3, degrees
    std::string subdivisions = "5";     // Edit5
    std::u16string text;                // Edit4
    std::string pitch = "2.0";          // Edit6
    bool hatch = false;                 // CheckBox2
    bool noOutline = false;             // CheckBox3
};

// How the caller's user writes numbers: the window passes its locale's
// decimal separator, the command-line tool always a full stop.
struct NumberFormat {
    char32_t decimalSeparator = U'.';
};

// Questions and feedback that only the caller can give.
class CreateUi {
public:
    virtual ~CreateUi() = default;
    // DXF mode: the save dialog preset to `presetName`; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string& presetName) = 0;
    // A message box captioned "Rimtext" without icon (UTF-8).
    virtual void ShowMessage(const std::string& message) = 0;
    // The progress bar, 0 to 100.
    virtual void SetProgress(int /*position*/) {}
    virtual void MinimizeMainWindow() {}
    virtual void RestoreMainWindow() {}
    virtual void BringWindowToForeground(std::int32_t /*windowHandle*/) {}
    // The idle poll's pause between two questions to the host.
    virtual void Sleep(int milliseconds);
};

struct CreateEnvironment {
    CreateEnvironment(GlyphSource& glyphSource, HostConnector& hostConnector, CreateUi& createUi)
        : glyphs(glyphSource), host(hostConnector), ui(createUi) {}

    GlyphSource& glyphs;
    HostConnector& host;
    CreateUi& ui;
    IcadProbe* icadProbe = nullptr;
    // The executable's full path: CAD mode writes beside it.
    std::filesystem::path executablePath;
    // The glyph font's face as the user named it, for messages.
    std::string faceName;
    // Layer of DXF mode; the window always uses "0".
    std::u16string dxfModeLayer = u"0";
    // Opens the run's output as soon as its file is chosen; the default is
    // an OutputFile, which replaces a file only once the document is complete.
    std::function<std::unique_ptr<DocumentOutput>(const std::filesystem::path&)> openOutput;
};

// More hatch lines than this for one text is refused: the file would pass
// any sane size and the run would hold the window for minutes.
inline constexpr std::int64_t kMaxHatchLinesPerText = 10'000'000;

inline constexpr char kDxfCreatedMessage[] = "DXFﾌｧｲﾙを作成しました. ";
inline constexpr char kDxfFailedMessage[] = "DXFファイルの作成に失敗しました. ";

// Button2Click. Throws UserError for the user's mistakes and HostError for a
// failing host; a failed run writes nothing and leaves an existing file as
// it was.
void RunCreateCommand(RimtextState& state, const CreateFields& fields, const NumberFormat& format,
                      CreateEnvironment& environment);

// Button4Click, the hidden DXF-only variant.
void RunHiddenCreateCommand(RimtextState& state, const CreateFields& fields,
                            const NumberFormat& format, CreateEnvironment& environment);

// The characters that the Create command outlines for `text`, in order: the
// first 255 code units, a surrogate pair as its code point, without blanks
// (U+0020 only moves the pen) and lone surrogates.
std::vector<char32_t> OutlinedCharacters(const std::u16string& text);

// Parsing of the field texts, shared with the hatching and the tests.
// Each throws UserError naming the field's label and the text.
double ParseFieldReal(const std::string& text, const char* fieldLabel, const NumberFormat& format);
int ParseFieldInteger(const std::string& text, const char* fieldLabel);

// The CAD-mode file: the executable's path with ".dxf".
std::filesystem::path CadModeDxfPath(const std::filesystem::path& executablePath);

}  // namespace rimtext
