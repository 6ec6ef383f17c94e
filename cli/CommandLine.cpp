#include "cli/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <unordered_set>

#include "base/Paths.h"
#include "base/UserError.h"
#include "base/Utf.h"
#include "platform/files/ExecutablePath.h"
#include "platform/hostlink/HostLink.h"
#include "platform/files/FileLock.h"
#include "platform/files/OutputFile.h"
#include "platform/files/TextEncoding.h"
#include "platform/files/ScratchFile.h"

namespace rimtext::cli {

std::unique_ptr<HostConnector> ConnectToHost(const Options& options) {
    rimtext::HostLinkOptions link;
    link.progId = options.progId;
    return rimtext::ConnectHostCad(link);
}

int Failed(const std::exception& error) {
    std::cerr << "rimtext-cli: " << rimtext::UserMessageOf(error) << "\n";
    if (dynamic_cast<const rimtext::HostNotRegistered*>(&error) != nullptr)
        std::cerr << "rimtext-cli: ホスト CAD がないときは, -o FILE で袋文字を DXF ファイルに書き出せます. "
#if defined(_WIN32)
                     "BricsCAD 以外のホスト CAD は --progid で選べます (AutoCAD なら --progid AutoCAD.Application)\n";
#else
                     "代わりのホスト CAD は rimtext-host DRAWING.dxf で起動できます (README の \"CAD mode and the host "
                     "CAD\")\n";
#endif
    return kExitBadInput;
}

void AddMissingCharacters(const rimtext::GlyphFont& glyphs, const std::u16string& text, std::vector<char32_t>& missing,
                          std::size_t maxCodeUnits) {
    // A long text of many lacking characters must not cost their number
    // times its length.
    std::unordered_set<char32_t> named(missing.begin(), missing.end());
    for (char32_t code : rimtext::OutlinedCharacters(text, maxCodeUnits)) {
        if (code == U'\u3000' || named.count(code) != 0 || glyphs.HasCharacter(code)) continue;
        named.insert(code);
        missing.push_back(code);
    }
}

void WarnMissingCharacters(rimtext::GlyphFont& glyphs, const std::string& face, const std::vector<char32_t>& missing) {
    if (missing.empty()) return;
    std::string list;
    for (char32_t code : missing) {
        if (!list.empty()) list += ", ";
        rimtext::AppendUtf8(list, code);
        list += " (" + rimtext::CodePointName(code) + ")";
    }
    // A face whose missing-glyph box is empty (Liberation 2) draws them as
    // nothing at all.
    const char* drawn = glyphs.MissingGlyphIsEmpty() ? "フォントの欠けた文字の形が空なので, 何も描きません"
                                                     : "フォントの欠けた文字の形 (□) で描きます";
    std::cerr << "rimtext-cli: 警告: フォント '" << face << "' (" << glyphs.FamilyName() << ") にない文字は, " << drawn
              << ": " << list << "\n";
}

rimtext::OutputFormat ChosenFormat(const Options& options) {
    std::string format = options.format;
    if (format.empty() && options.output != "-")
        format = rimtext::Utf8OfPath(rimtext::PathFromUtf8(options.output).extension());
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return format == "svg" || format == ".svg" ? rimtext::OutputFormat::Svg : rimtext::OutputFormat::Dxf;
}

std::size_t CharacterSteps(const std::u16string& text) {
    std::size_t steps = 0;
    for (std::size_t at = 0; at < text.size(); at += rimtext::DecodeUtf16(text, at).units) ++steps;
    return steps;
}

rimtext::CreateResult RunCreate(rimtext::RimtextState& state, const rimtext::CreateFields& fields,
                                const rimtext::GlyphFontChoice& font, rimtext::HostConnector& host, CommandLineUi& ui,
                                const Options& options) {
    const std::unique_ptr<rimtext::GlyphFont> glyphs = rimtext::OpenGlyphFont(font);
    // The shaper reads the font only for the options that shape the text.
    std::unique_ptr<rimtext::TextShaper> shaper;
    if (fields.options.NeedsShaping()) shaper = glyphs->OpenShaper();
    std::vector<char32_t> missing;
    AddMissingCharacters(*glyphs, fields.text, missing);
    WarnMissingCharacters(*glyphs, font.face, missing);
    ui.ExpectCharacters(CharacterSteps(fields.text));
    rimtext::CreateEnvironment environment(*glyphs, host, ui);
    environment.icadProbe = &rimtext::DesktopIntelliCadProbe();
    environment.executablePath = rimtext::ExecutablePath();
    if (options.cad || options.output.empty())
        environment.cadModeFile =
            rimtext::ProgramFilePath(environment.executablePath, ".dxf", rimtext::UserFolder::Runtime);
    environment.faceName = font.face;
    environment.dxfModeLayer = rimtext::Utf8ToUtf16(options.layer);
    environment.codePage = &rimtext::ShiftJis();
    environment.lockCadFile = rimtext::TakeExclusiveFileLock;
    environment.openScratch = rimtext::OpenScratchFile;
    environment.format = ChosenFormat(options);
    environment.shaper = shaper.get();
    if (options.output == "-") {
        // A full disk or a closed pipe is an error like any other file's.
        environment.openOutput = [](const std::filesystem::path&) {
            return std::make_unique<rimtext::OutputFile>(rimtext::OutputFile::StandardOutput());
        };
    } else {
        environment.openOutput = rimtext::OpenOutputFile;
    }
    return rimtext::RunCreateCommand(state, fields, rimtext::NumberFormat{U'.'}, environment);
}

int ReportCreateResult(const rimtext::CreateResult& result) {
    using rimtext::CreateEnd;
    switch (result.end) {
    case CreateEnd::Written:
    case CreateEnd::Inserted:
        return 0;
    case CreateEnd::NothingWritten:
        if (result.nothingDrawn) {
            std::cerr << "rimtext-cli: " << rimtext::kNothingDrawnMessage << "\n";
            return kExitBadInput;
        }
        std::cerr << "rimtext-cli: 文字が空白だけなので, 何も書いていません\n";
        return kExitBadInput;
    case CreateEnd::Cancelled:  // the command line answers every dialog
        std::cerr << "rimtext-cli: 書き出すファイルが選ばれなかったので, 何も書いていません\n";
        return kExitBadInput;
    case CreateEnd::NotInserted:
        std::cerr << "rimtext-cli: " << rimtext::LetteringNotInsertedMessage(result.file, result.forConversion) << "\n";
        return kExitNotInserted;
    case CreateEnd::HostNotRunning:
        std::cerr << "rimtext-cli: " << rimtext::HostNotRunningMessage(result.file) << "\n";
        return kExitNotInserted;
    case CreateEnd::FileMissing:
        std::cerr << "rimtext-cli: " << rimtext::kDxfFailedMessage << "(" << rimtext::Utf8OfPath(result.file) << ")\n";
        return kExitBadInput;
    }
    return kExitBadInput;
}

bool AnswerYesNo(const std::string& message, const std::string& answer, bool* answered) {
    std::string reply = answer;
    bool read = !reply.empty();
    if (reply.empty()) {
        if (::isatty(STDERR_FILENO) == 1) std::cerr << "\r\033[K";  // over a progress line
        std::cerr << message << " [y/N] " << std::flush;
        read = static_cast<bool>(std::getline(std::cin, reply));
        // The question's line ends even when no answer came.
        if (!read) std::cerr << "\n";
    }
    if (answered != nullptr) *answered = read;
    return reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes";
}

}  // namespace rimtext::cli
