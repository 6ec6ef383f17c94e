// rimtext-cli: the Create command of the window in DXF mode, from the
// command line. Numbers always use a full stop. With --cad it works in CAD
// mode against the running host CAD, and --convert runs the TEXT
// conversion, so CAD mode can be scripted without the window.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "convert/TextConversion.h"
#include "lettering/CreateCommand.h"
#include "host/HostCad.h"
#include "base/UserError.h"
#include "platform/ExecutablePath.h"
#include "platform/FontResolver.h"
#include "platform/FreeTypeGlyphSource.h"
#include "platform/HostTransport.h"
#include "platform/IcadProbe.h"
#include "platform/FileLock.h"
#include "platform/OutputFile.h"
#include "platform/TextEncoding.h"
#include "base/Utf.h"

namespace {

constexpr int kExitBadInput = 1;

// The message of an error that ended the run, and the exit status for it.
int Failed(const std::exception& error) {
    std::cerr << "rimtext-cli: " << rimtext::UserMessageOf(error) << "\n";
    return kExitBadInput;
}

// Characters the face lacks are drawn as its missing-glyph box, as the
// window draws them; on the command line the user hears which ones.
void WarnMissingCharacters(const rimtext::FreeTypeGlyphSource& glyphs, const std::string& face,
                           const std::u16string& text) {
    std::vector<char32_t> missing;
    for (char32_t code : rimtext::OutlinedCharacters(text)) {
        if (code == U'\u3000' || glyphs.HasCharacter(code)) continue;
        if (std::find(missing.begin(), missing.end(), code) == missing.end()) missing.push_back(code);
    }
    if (missing.empty()) return;
    std::string list;
    for (char32_t code : missing) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " (U+%04X)", static_cast<unsigned>(code));
        if (!list.empty()) list += ", ";
        rimtext::AppendUtf8(list, code);
        list += hex;
    }
    std::cerr << "rimtext-cli: 警告: フォント '" << face << "' (" << glyphs.FamilyName()
              << ") にない文字は, フォントの欠けた文字の形 (□) で描きます: " << list << "\n";
}

// What the command line asked for.
struct Options {
    std::string text;
    std::string output;
    rimtext::CreateFields fields;
    rimtext::GlyphFontChoice font{"ＭＳ Ｐ明朝", false, false};
    std::string layer = "0";
    bool listFonts = false;
    bool cad = false;
    bool convert = false;
    std::string answer;
};

// Answers the Create command's questions from the command line.
class CommandLineUi final : public rimtext::CreateUi {
public:
    explicit CommandLineUi(std::filesystem::path output) : output_(std::move(output)) {}
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string&) override {
        return output_;
    }
    // DXF mode's "created" note is implied by the exit code. Every other
    // note tells of lettering that did not arrive (CAD mode's missing file,
    // a TEXT kept because its insertion was cancelled): the run fails.
    void ShowMessage(const std::string& message) override {
        if (message == rimtext::kDxfCreatedMessage) return;
        std::cerr << "rimtext-cli: " << message << "\n";
        failed_ = true;
    }
    bool Failed() const { return failed_; }

private:
    std::filesystem::path output_;
    bool failed_ = false;
};

// One Create command in the face chosen, with the platform's side of the
// environment: the one place a run is put together, whether the text comes
// from the command line or from a converted TEXT.
void RunCreate(rimtext::RimtextState& state, const rimtext::CreateFields& fields, const rimtext::GlyphFontChoice& font,
               rimtext::HostConnector& host, CommandLineUi& ui, const Options& options) {
    rimtext::FreeTypeGlyphSource glyphs(font);
    WarnMissingCharacters(glyphs, font.face, fields.text);
    rimtext::DesktopIcadProbe probe;
    rimtext::CreateEnvironment environment(glyphs, host, ui);
    environment.icadProbe = &probe;
    environment.executablePath = rimtext::ExecutablePath();
    if (options.cad || options.output.empty())
        environment.cadModeFile =
            rimtext::ProgramFilePath(environment.executablePath, ".dxf", rimtext::UserFolder::Runtime);
    environment.faceName = font.face;
    environment.dxfModeLayer = rimtext::Utf8ToUtf16(options.layer);
    environment.codePage = &rimtext::ShiftJis();
    environment.lockCadFile = rimtext::TakeExclusiveFileLock;
    if (options.output == "-") {
        // A full disk or a closed pipe is an error like any other file's.
        environment.openOutput = [](const std::filesystem::path&) {
            return std::make_unique<rimtext::OutputFile>(rimtext::OutputFile::StandardOutput());
        };
    } else {
        environment.openOutput = rimtext::OpenOutputFile;
    }
    rimtext::RunCreateCommand(state, fields, rimtext::NumberFormat{U'.'}, environment);
}

// The window's side of the TEXT conversion: the boxes are the command
// line's fields, the question is answered by --answer or on the terminal.
class CommandLineConversion final : public rimtext::ConversionWindow {
public:
    CommandLineConversion(rimtext::RimtextState& state, rimtext::CreateFields& fields,
                          rimtext::GlyphFontChoice& font, rimtext::HostConnector& host,
                          CommandLineUi& ui, const Options& options)
        : state_(state), fields_(fields), font_(font), host_(host), ui_(ui), options_(options) {}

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
    bool AskYesNo(const std::string& message) override {
        std::string reply = options_.answer;
        if (reply.empty()) {
            std::cerr << message << " [y/N] " << std::flush;
            std::getline(std::cin, reply);
        }
        return reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes";
    }
    void MinimizeMainWindow() override {}
    void RestoreMainWindow() override {}
    void BringWindowToForeground(std::int32_t) override {}
    void RunCreateCommand() override {
        created_ = true;
        RunCreate(state_, fields_, font_, host_, ui_, options_);
    }
    bool Created() const { return created_; }

private:
    rimtext::RimtextState& state_;
    rimtext::CreateFields& fields_;
    rimtext::GlyphFontChoice& font_;
    rimtext::HostConnector& host_;
    CommandLineUi& ui_;
    const Options& options_;
    bool created_ = false;
};

// What the conversion put into the boxes, for scripts.
void PrintConversion(const rimtext::RimtextState& state, const rimtext::CreateFields& fields,
                     const rimtext::GlyphFontChoice& font, bool created) {
    std::cout << "converted=" << (created ? "yes" : "no") << "\n"
              << "height=" << fields.height << "\n"
              << "width=" << fields.widthFactor << "\n"
              << "oblique=" << fields.oblique << "\n"
              << "text=" << rimtext::Utf16ToUtf8(fields.text) << "\n"
              << "font=" << font.face << "\n"
              << "bold=" << (font.bold ? 1 : 0) << "\n"
              << "italic=" << (font.italic ? 1 : 0) << "\n"
              << "layer=" << rimtext::Utf16ToUtf8(state.LayerName) << "\n";
}

int ListFonts() {
    for (const rimtext::FontFaceEntry& face : rimtext::ListFontFaces()) {
        std::cout << face.family << "\t" << face.style << "\t" << face.file.string();
        if (face.faceIndex != 0) std::cout << " (" << face.faceIndex << ")";
        std::cout << "\n";
    }
    return 0;
}

// DXF mode (-o) and CAD mode (--cad): the Create command on the text.
int RunText(const Options& options) {
    rimtext::CreateFields fields = options.fields;
    fields.text = rimtext::Utf8ToUtf16(options.text);
    try {
        rimtext::SocketHostConnector socketHost;
        rimtext::NotRunningHostConnector noHost;
        rimtext::HostConnector& host = options.cad ? static_cast<rimtext::HostConnector&>(socketHost) : noHost;
        CommandLineUi ui(options.output);
        rimtext::RimtextState state;
        state.DxfMode = !options.cad;
        state.CadMode = options.cad;
        RunCreate(state, fields, options.font, host, ui, options);
        if (!state.Building) {
            std::cerr << "rimtext-cli: the text is blank; nothing written\n";
            return kExitBadInput;
        }
        if (options.cad) std::cout << state.DxfFileName.string() << "\n";
        if (ui.Failed()) return kExitBadInput;
    } catch (const std::exception& error) {
        return Failed(error);
    }
    return 0;
}

// --convert: the TEXT conversion, in CAD mode or (with -o) in DXF mode.
int RunConversion(const Options& options) {
    rimtext::CreateFields fields = options.fields;
    rimtext::GlyphFontChoice font = options.font;
    rimtext::RimtextState state;
    state.DxfMode = !options.output.empty();
    state.CadMode = !state.DxfMode;
    try {
        rimtext::SocketHostConnector host;
        CommandLineUi ui(options.output);
        CommandLineConversion window(state, fields, font, host, ui, options);
        rimtext::RunTextConversion(state, host, window);
        PrintConversion(state, fields, font, window.Created());
        if (ui.Failed()) return kExitBadInput;
    } catch (const std::exception& error) {
        return Failed(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Rimtext: outline lettering from a line of text, written as an R12 DXF file."};
    app.set_version_flag("--version", "rimtext-cli " RIMTEXT_VERSION);

    Options options;
    rimtext::CreateFields& fields = options.fields;
    app.add_option("TEXT", options.text, "the text to turn into outline lettering");
    app.add_option("-o,--output", options.output, "the DXF file to write; - writes to standard output");
    app.add_option("--height", fields.height, "text height; negative turns the text upside down")
        ->capture_default_str();
    app.add_option("--width", fields.widthFactor, "width factor; negative mirrors left to right")
        ->capture_default_str();
    app.add_option("--oblique", fields.oblique, "oblique angle in degrees")->capture_default_str();
    app.add_option("--subdivisions", fields.subdivisions, "points per curve segment")
        ->capture_default_str();
    app.add_option("--font", options.font.face, "font face name")->capture_default_str();
    app.add_flag("--bold", options.font.bold, "bold face");
    app.add_flag("--italic", options.font.italic, "italic face");
    app.add_flag("--hatch", fields.hatch, "fill the glyphs with horizontal hatch lines");
    app.add_option("--pitch", fields.pitch, "hatch pitch in drawing units")->capture_default_str();
    app.add_flag("--no-outline", fields.noOutline, "leave the outline polylines out (implies --hatch)");
    app.add_option("--layer", options.layer, "layer of every entity")->capture_default_str();
    app.add_flag("--list-fonts", options.listFonts, "list the faces that --font accepts, with their files");
    app.add_flag("--cad", options.cad,
                 "CAD mode: write the file beside this program and have the running host CAD "
                 "insert it on its current layer");
    app.add_flag("--convert", options.convert,
                 "convert a TEXT that the host CAD asks you to pick (CAD mode, or DXF mode with -o)");
    app.add_option("--answer", options.answer, "answer to the shape-font question of --convert")
        ->check(CLI::IsMember({"yes", "no"}));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    // The window's coupling: no outline means hatching.
    if (fields.noOutline) fields.hatch = true;

    if (options.listFonts) return ListFonts();
    if (options.convert) return RunConversion(options);
    if (!options.cad) {
        if (options.text.empty() && options.output.empty()) {
            std::cerr << app.help();
            return 2;
        }
        if (options.output.empty()) {
            std::cerr << "rimtext-cli: -o FILE is required\n";
            return 2;
        }
    }
    return RunText(options);
}
