#pragma once
// The pieces of rimtext-cli that its commands share: what the command line
// asked for, the terminal's side of a run (progress, questions, messages)
// and the one place a Create command is put together.

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Utf.h"
#include "convert/TextConversion.h"
#include "host/HostCad.h"
#include "create/CreateCommand.h"
#include "platform/fonts/GlyphFont.h"

namespace rimtext::cli {

// What the command line asked for.
struct Options {
    std::string text;
    std::string output;
    rimtext::CreateFields fields;
    rimtext::GlyphFontChoice font{"ＭＳ Ｐ明朝", false, false};
    std::string layer = "0";
    bool listFonts = false;
    bool cad = false;
    std::string progId = rimtext::kHostProgId;  // the host CAD's class, for --cad and --convert
    bool convert = false;
    std::string convertAll;  // the drawing of --convert-all
    bool fontGiven = false;  // --font on the command line, not its default
    std::string answer;
    std::string format;  // "dxf", "svg", or empty: by -o's extension
};

constexpr int kExitBadInput = 1;
// CAD mode wrote its file, but the lettering is not in the host's drawing
// (no host running, or the host cancelled the insertion).
constexpr int kExitNotInserted = 3;

// The message of an error that ended the run, and the exit status for it.
int Failed(const std::exception& error);

// --format when given, else SVG for a file named *.svg (in any case), else
// DXF; standard output is DXF unless --format says otherwise.
OutputFormat ChosenFormat(const Options& options);

// How far a long run has got, on a terminal only: fine hatching runs for
// seconds, and a run that ends within a second shows nothing. The Create
// command reports once before its first character and once after each.
class TerminalProgress {
public:
    void Start(std::size_t total, const char* doing = "作成中", const char* unit = "文字") {
        total_ = total;
        doing_ = doing;
        unit_ = unit;
        done_ = 0;
        start_ = Clock::now();
        terminal_ = ::isatty(STDERR_FILENO) == 1;
    }
    void Step() {
        if (done_ < total_) ++done_;
        if (!terminal_) return;
        const Clock::time_point now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - shownAt_ < std::chrono::milliseconds(100)) return;
        shownAt_ = now;
        shown_ = true;
        // Through the stream, as every message goes: on a console it is
        // written as the console's own characters.
        char line[256];
        std::snprintf(line, sizeof line, "\rrimtext-cli: %s %3zu%% (%zu/%zu %s)", doing_,
                      total_ ? 100 * done_ / total_ : 100, done_, total_, unit_);
        std::cerr << line << std::flush;
    }
    void Finish() {
        if (shown_) std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::size_t total_ = 0;
    std::size_t done_ = 0;
    const char* doing_ = "";
    const char* unit_ = "";
    Clock::time_point start_{};
    Clock::time_point shownAt_{};
    bool terminal_ = false;
    bool shown_ = false;
};

// The characters the Create command steps through: a surrogate pair is one.
std::size_t CharacterSteps(const std::u16string& text);

// Answers the Create command's questions from the command line.
class CommandLineUi final : public rimtext::CreateUi {
public:
    explicit CommandLineUi(std::filesystem::path output) : output_(std::move(output)) {}
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string&) override { return output_; }
    // The progress bar's positions: the first one starts a run, 0 ends it.
    void ExpectCharacters(std::size_t characters) { characters_ = characters; }
    void SetProgress(int position) override {
        if (position == 0) {
            progress_.Finish();
            started_ = false;
        } else if (!started_) {
            progress_.Start(characters_);
            started_ = true;
        } else {
            progress_.Step();
        }
    }
    void ShowMessage(const std::string& message) override { std::cerr << "rimtext-cli: " << message << "\n"; }

private:
    std::filesystem::path output_;
    TerminalProgress progress_;
    std::size_t characters_ = 0;
    bool started_ = false;
};

// Characters the face lacks are drawn as its missing-glyph box, as the
// window draws them; on the command line the user hears which ones.
void AddMissingCharacters(const GlyphFont& glyphs, const std::u16string& text, std::vector<char32_t>& missing,
                          std::size_t maxCodeUnits = kNoCodeUnitLimit);
void WarnMissingCharacters(GlyphFont& glyphs, const std::string& face, const std::vector<char32_t>& missing);

// One Create command in the face chosen, with the platform's side of the
// environment: the one place a run is put together, whether the text comes
// from the command line or from a converted TEXT.
CreateResult RunCreate(RimtextState& state, const CreateFields& fields, const GlyphFontChoice& font,
                       HostConnector& host, CommandLineUi& ui, const Options& options);

// How a run that wrote its file ended, on standard error, and the exit
// status for it: 0 for a file written or lettering inserted.
int ReportCreateResult(const CreateResult& result);

// The shape-font question on the terminal, unless --answer gave it.
// `answered`, when given, says whether there was an answer at all: a
// script's standard input may end without one.
bool AnswerYesNo(const std::string& message, const std::string& answer, bool* answered = nullptr);

// The window's side of a TEXT conversion on the command line: the boxes are
// the run's fields and face; there is no window to minimise or restore.
class CommandLineBoxes : public rimtext::ConversionWindow {
public:
    CommandLineBoxes(rimtext::CreateFields& fields, rimtext::GlyphFontChoice& font) : fields_(fields), font_(font) {}

    void SetHeightText(const std::string& text) override { fields_.height = text; }
    void SetWidthFactorText(const std::string& text) override { fields_.widthFactor = text; }
    void SetObliqueText(const std::string& text) override { fields_.oblique = text; }
    void SetText(const std::u16string& text) override { fields_.text = text; }
    void SetFontLabel(const std::u16string&) override {}
    void SetFontStyle(bool bold, bool italic) override {
        font_.bold = bold;
        font_.italic = italic;
    }
    void SetFontFace(const std::u16string& face) override { font_.face = rimtext::Utf16ToUtf8(face); }
    void MinimizeMainWindow() override {}
    void RestoreMainWindow() override {}
    void BringWindowToForeground(std::int32_t) override {}

protected:
    rimtext::CreateFields& fields_;
    rimtext::GlyphFontChoice& font_;
};

// The commands: DXF mode (-o) and CAD mode (--cad) on the text; --convert;
// --convert-all. Each returns the exit status.
int RunText(const Options& options);
int RunConversion(const Options& options);
int RunConvertAll(const Options& options);

// The whole command line, its arguments in UTF-8; returns the exit status.
int RunCommandLine(int argc, char** argv);

// The host CAD link of the system the tool runs on (platform/hostlink):
// the connector of --cad and --convert for the host of --progid.
std::unique_ptr<HostConnector> ConnectToHost(const Options& options);

}  // namespace rimtext::cli
