// rimtext-cli: the Create command of the window in DXF mode, from the
// command line. Numbers always use a full stop.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "output/CreateCommand.h"
#include "output/HostCad.h"
#include "output/UserError.h"
#include "platform/ExecutablePath.h"
#include "platform/FontResolver.h"
#include "platform/FreeTypeGlyphSource.h"
#include "platform/IcadProbe.h"
#include "platform/TextEncoding.h"

namespace {

constexpr int kExitBadInput = 1;

// Answers the Create command's questions from the command line.
class CommandLineUi final : public rimtext::CreateUi {
public:
    explicit CommandLineUi(std::filesystem::path output) : output_(std::move(output)) {}
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string&) override {
        return output_;
    }
    void ShowMessage(const std::string&) override {}

private:
    std::filesystem::path output_;
};

int ListFonts() {
    rimtext::LoadRimtextFontAliases();
    for (const rimtext::FontFaceEntry& face : rimtext::ListFontFaces()) {
        std::cout << face.family << "\t" << face.style << "\t" << face.file.string();
        if (face.faceIndex != 0) std::cout << " (" << face.faceIndex << ")";
        std::cout << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Rimtext: outline lettering from a line of text, written as an R12 DXF file."};
    app.set_version_flag("--version", "rimtext-cli 1.21b");

    std::string text;
    std::string output;
    rimtext::CreateFields fields;
    std::string face = "ＭＳ Ｐ明朝";
    bool bold = false;
    bool italic = false;
    std::string layer = "0";
    bool listFonts = false;

    app.add_option("TEXT", text, "the text to turn into outline lettering");
    app.add_option("-o,--output", output, "the DXF file to write; - writes to standard output");
    app.add_option("--height", fields.height, "text height; negative turns the text upside down")
        ->capture_default_str();
    app.add_option("--width", fields.widthFactor, "width factor; negative mirrors left to right")
        ->capture_default_str();
    app.add_option("--oblique", fields.oblique, "oblique angle in degrees")->capture_default_str();
    app.add_option("--subdivisions", fields.subdivisions, "points per curve segment")
        ->capture_default_str();
    app.add_option("--font", face, "font face name")->capture_default_str();
    app.add_flag("--bold", bold, "bold face");
    app.add_flag("--italic", italic, "italic face");
    app.add_flag("--hatch", fields.hatch, "fill the glyphs with horizontal hatch lines");
    app.add_option("--pitch", fields.pitch, "hatch pitch in drawing units")->capture_default_str();
    app.add_flag("--no-outline", fields.noOutline, "leave the outline polylines out (implies --hatch)");
    app.add_option("--layer", layer, "layer of every entity")->capture_default_str();
    app.add_flag("--list-fonts", listFonts, "list the faces that --font accepts, with their files");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }

    if (listFonts) return ListFonts();
    if (text.empty() && output.empty()) {
        std::cerr << app.help();
        return 2;
    }
    if (output.empty()) {
        std::cerr << "rimtext-cli: -o FILE is required\n";
        return 2;
    }
    // The window's coupling: no outline means hatching.
    if (fields.noOutline) fields.hatch = true;
    fields.text = rimtext::Utf8ToUtf16(text);

    try {
        rimtext::LoadRimtextFontAliases();
        rimtext::FreeTypeGlyphSource glyphs(rimtext::GlyphFontSpec{face, bold, italic});
        rimtext::NotRunningHostConnector host;
        CommandLineUi ui(output);
        rimtext::DesktopIcadProbe probe;
        rimtext::CreateEnvironment environment(glyphs, host, ui);
        environment.icadProbe = &probe;
        environment.executablePath = rimtext::ExecutablePath();
        environment.faceName = face;
        environment.dxfModeLayer = rimtext::Utf8ToUtf16(layer);
        if (output == "-") {
            environment.saveDocument = [](const std::filesystem::path&, std::string_view content) {
                std::fwrite(content.data(), 1, content.size(), stdout);
                std::fflush(stdout);
            };
        }
        rimtext::RimtextState state;
        state.DxfMode = true;
        state.CadMode = false;
        rimtext::RunCreateCommand(state, fields, rimtext::NumberFormat{U'.'}, environment);
        if (!state.Building) {
            std::cerr << "rimtext-cli: the text is blank; nothing written\n";
            return kExitBadInput;
        }
    } catch (const rimtext::UserError& error) {
        std::cerr << "rimtext-cli: " << error.what() << "\n";
        return kExitBadInput;
    } catch (const std::exception& error) {
        std::cerr << "rimtext-cli: " << error.what() << "\n";
        return kExitBadInput;
    }
    return 0;
}
