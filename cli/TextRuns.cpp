// rimtext-cli's runs on one text: DXF mode (-o), CAD mode (--cad), and the
// TEXT conversion (--convert) of a TEXT the host CAD asks the user to pick.

#include <iostream>
#include <ostream>

#include "base/Paths.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "cli/CommandLine.h"
#include "platform/files/TextEncoding.h"

namespace rimtext::cli {

namespace {

// --convert: the question is answered by --answer or on the terminal.
class CommandLineConversion final : public CommandLineBoxes {
public:
    CommandLineConversion(rimtext::RimtextState& state, rimtext::CreateFields& fields, rimtext::GlyphFontChoice& font,
                          rimtext::HostConnector& host, CommandLineUi& ui, const Options& options)
        : CommandLineBoxes(fields, font), state_(state), host_(host), ui_(ui), options_(options) {}

    bool AskYesNo(const std::string& message) override { return AnswerYesNo(message, options_.answer, &answered_); }
    // Whether the question got an answer: --answer, or a line read.
    bool Answered() const { return answered_; }
    std::optional<rimtext::PlacementFont> FontForPlacement() override {
        int subdivisions = 0;
        try {
            subdivisions = rimtext::ParseFieldInteger(fields_.subdivisions, rimtext::kSubdivisionsLabel);
            if (subdivisions < 1) return std::nullopt;
            placementGlyphs_ = rimtext::OpenGlyphFont(font_);
        } catch (const rimtext::UserError&) {
            return std::nullopt;  // the Create command names the box or the face
        }
        return rimtext::PlacementFont{*placementGlyphs_, font_.face, subdivisions};
    }
    const rimtext::CodePage* SystemCodePage() override { return &rimtext::ShiftJis(); }
    void RunCreateCommand() override {
        created_ = true;
        result_ = RunCreate(state_, fields_, font_, host_, ui_, options_);
    }
    bool Created() const { return created_; }
    const rimtext::CreateResult& Result() const { return result_; }

private:
    rimtext::RimtextState& state_;
    rimtext::HostConnector& host_;
    CommandLineUi& ui_;
    const Options& options_;
    bool created_ = false;
    bool answered_ = false;
    std::unique_ptr<rimtext::GlyphFont> placementGlyphs_;
    rimtext::CreateResult result_;
};

// What the conversion put into the boxes, for scripts: on standard output,
// unless the document went there. A shape-font TEXT answered No is not
// put into them, but its own values are what a script asks about.
void PrintConversion(std::ostream& out, const rimtext::RimtextState& state, const rimtext::CreateFields& fields,
                     const rimtext::GlyphFontChoice& font, bool created, const rimtext::ConversionOutcome& outcome) {
    rimtext::ConversionOutcome::BoxTexts boxes{fields.height, fields.widthFactor, fields.oblique, fields.text};
    if (outcome.declined) boxes = *outcome.declined;
    out << "converted=" << (created ? "yes" : "no") << "\n"
        << "height=" << boxes.height << "\n"
        << "width=" << boxes.widthFactor << "\n"
        << "oblique=" << boxes.oblique << "\n"
        << "text=" << rimtext::Utf16ToUtf8(boxes.text) << "\n"
        << "font=" << font.face << "\n"
        << "bold=" << (font.bold ? 1 : 0) << "\n"
        << "italic=" << (font.italic ? 1 : 0) << "\n"
        << "layer=" << rimtext::Utf16ToUtf8(state.LayerName) << "\n";
}

// A conversion that converts nothing: the user hears why in one line.
void ReportOutcome(const rimtext::ConversionOutcome& outcome, bool answered) {
    std::string message = rimtext::ConversionEndMessage(outcome);
    if (outcome.end == rimtext::ConversionOutcome::End::Declined)
        message = answered ? "SHX フォントの TEXT を変換しないと答えたので, 何も変換しませんでした"
                           : "SHX フォントの問いに答えがなかったので, 何も変換しませんでした "
                             "(--answer yes なら --font のフォントで変換します)";
    if (!message.empty()) std::cerr << "rimtext-cli: " << message << "\n";
}

}  // namespace

// DXF mode (-o) and CAD mode (--cad): the Create command on the text.
int RunText(const Options& options) {
    rimtext::CreateFields fields = options.fields;
    fields.text = rimtext::Utf8ToUtf16(options.text);
    try {
        // DXF mode asks no host.
        const std::unique_ptr<rimtext::HostConnector> host =
            options.cad ? ConnectToHost(options) : std::make_unique<rimtext::NotRunningHostConnector>();
        CommandLineUi ui(rimtext::PathFromUtf8(options.output));
        rimtext::RimtextState state;
        state.Mode = options.cad ? rimtext::OutputMode::Cad : rimtext::OutputMode::Dxf;
        const rimtext::CreateResult result = RunCreate(state, fields, options.font, *host, ui, options);
        // CAD mode names its file for scripts, inserted or not.
        if (options.cad && !result.file.empty()) std::cout << rimtext::Utf8OfPath(result.file) << "\n";
        return ReportCreateResult(result);
    } catch (const std::exception& error) {
        return Failed(error);
    }
}

// --convert: the TEXT conversion, in CAD mode or (with -o) in DXF mode.
int RunConversion(const Options& options) {
    rimtext::CreateFields fields = options.fields;
    rimtext::GlyphFontChoice font = options.font;
    rimtext::RimtextState state;
    state.Mode = options.output.empty() ? rimtext::OutputMode::Cad : rimtext::OutputMode::Dxf;
    try {
        const std::unique_ptr<rimtext::HostConnector> host = ConnectToHost(options);
        CommandLineUi ui(rimtext::PathFromUtf8(options.output));
        CommandLineConversion window(state, fields, font, *host, ui, options);
        const rimtext::ConversionOutcome outcome = rimtext::RunTextConversion(state, *host, window);
        PrintConversion(options.output == "-" ? std::cerr : std::cout, state, fields, font, window.Created(), outcome);
        ReportOutcome(outcome, window.Answered());
        // A TEXT of blanks converts to nothing, as the window's does.
        if (window.Created() &&
            (window.Result().end != rimtext::CreateEnd::NothingWritten || window.Result().nothingDrawn))
            return ReportCreateResult(window.Result());
    } catch (const rimtext::HostNotRegistered& error) {
        if (options.output.empty()) return Failed(error);
        // -o is given already: the TEXT is picked in the host's drawing.
        std::cerr << "rimtext-cli: " << rimtext::UserMessageOf(error) << "\n"
                  << "rimtext-cli: --convert はホスト CAD の図面から TEXT を選んで変換するので, -o があっても起動中の"
                     "ホスト CAD が要ります. "
#if defined(_WIN32)
                     "BricsCAD 以外のホスト CAD は --progid で選べます. "
#else
                     "代わりのホスト CAD は rimtext-host DRAWING.dxf で起動できます. "
#endif
                     "DXF 図面の TEXT は --convert-all DRAWING で変換できます\n";
        return kExitBadInput;
    } catch (const std::exception& error) {
        return Failed(error);
    }
    return 0;
}

}  // namespace rimtext::cli
