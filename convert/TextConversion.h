#pragma once
// The TEXT conversion (the window's convert button): the user picks a TEXT
// in the running host CAD; its string, height, width factor, oblique angle,
// mirror flags and style's face go into the window's boxes, its layer,
// insertion point, rotation and object id into the state, and the Create
// command runs on them. The window and the command-line tool both drive it
// through ConversionWindow.

#include <cstdint>
#include <optional>
#include <string>

#include "base/CodePage.h"
#include "glyph/GlyphSource.h"
#include "host/HostCad.h"
#include "create/RimtextState.h"

namespace rimtext {

// A glyph font for placing lettering: the glyphs, the face as the user
// named it, and the subdivisions the lettering will be flattened with.
struct PlacementFont {
    GlyphSource& glyphs;
    std::string faceName;
    int subdivisions = 5;
};

// The side of the main window that the conversion touches.
class ConversionWindow {
public:
    virtual ~ConversionWindow() = default;
    // The height, width factor and oblique angle boxes: numbers as texts in
    // the user's number format.
    virtual void SetHeightText(const std::string& text) = 0;
    virtual void SetWidthFactorText(const std::string& text) = 0;
    virtual void SetObliqueText(const std::string& text) = 0;
    // The text box.
    virtual void SetText(const std::u16string& text) = 0;
    // The label that names the face.
    virtual void SetFontLabel(const std::u16string& text) = 0;
    // Style of the text box's font and of the glyph font.
    virtual void SetFontStyle(bool bold, bool italic) = 0;
    // Face of the text box's font, then of the glyph font.
    virtual void SetFontFace(const std::u16string& face) = 0;
    // A Yes/No message box owned by the main window, caption "Rimtext", no
    // icon (UTF-8); true for Yes.
    virtual bool AskYesNo(const std::string& message) = 0;
    virtual void MinimizeMainWindow() = 0;
    virtual void RestoreMainWindow() = 0;
    virtual void BringWindowToForeground(std::int32_t windowHandle) = 0;
    // The glyph font as the Create command will letter the TEXT in it (once
    // its face is set), so that the conversion places the lettering as the
    // CAD places the TEXT; none places its origin at the insertion point.
    virtual std::optional<PlacementFont> FontForPlacement() { return std::nullopt; }
    // The code page of the host's system, whose character %%nnn draws;
    // none reads only ASCII ones.
    virtual const CodePage* SystemCodePage() { return nullptr; }
    // The Create command with the boxes as they stand now; FromConversion is
    // set.
    virtual void RunCreateCommand() = 0;
};

inline constexpr char16_t kPickTextPrompt[] = u"変換する TEXT を選択 : ";
inline constexpr char kShapeFontQuestion[] = "SHX ﾌｫﾝﾄです.TTF 袋文字に変換しますか？";
inline constexpr char16_t kFontLabelPrefix[] = u"FontName : ";
inline constexpr char16_t kTextClassName[] = u"AcDbText";

// How a conversion ended, for callers that tell the user more than the
// window does (the window ends these quietly).
struct ConversionOutcome {
    enum class End {
        HostNotRunning,
        NothingPicked,  // cancelled, nothing picked, or the host refused the pick
        NotAText,       // `className` holds the picked entity's class
        Declined,       // the shape-font question was answered No
        Converted,      // the Create command ran
    };
    End end = End::HostNotRunning;
    std::u16string className;
    // Declined: the picked TEXT's values as the boxes would have shown them
    // (its string as drawn), since the answer No leaves the boxes as they
    // were.
    struct BoxTexts {
        std::string height;
        std::string widthFactor;
        std::string oblique;
        std::u16string text;
    };
    std::optional<BoxTexts> declined;
};

// What to tell the user of a conversion that converted nothing; empty for
// one that ran the Create command or was declined.
std::string ConversionEndMessage(const ConversionOutcome& outcome);

// The convert button's command. `decimalSeparator` is the one the boxes
// are parsed with.
// Host errors (other than during the pick) and errors of the Create command
// propagate; the main window is restored on every path once it was
// minimised.
ConversionOutcome RunTextConversion(RimtextState& state, HostConnector& host, ConversionWindow& window,
                                    char32_t decimalSeparator = U'.');

// The conversion from the picked object on: a TEXT fills
// the boxes and runs the Create command; anything else ends it.
ConversionOutcome ConvertEntity(RimtextState& state, HostDocument& document, HostObject& object,
                                ConversionWindow& window, char32_t decimalSeparator = U'.');

// printf-style "%.1f" / "%.2f" with the caller's decimal separator.
std::string FormatBoxNumber(double value, int decimals, char32_t decimalSeparator);

// Radians to degrees with the extended 180/pi, stored as a double.
double RadiansToDegrees(double radians);

}  // namespace rimtext
