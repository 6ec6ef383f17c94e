// rimtext-cli: the Create command of the window in DXF mode, from the
// command line. Numbers always use a full stop. With --cad it works in CAD
// mode against the running host CAD, and --convert runs the TEXT
// conversion, so CAD mode can be scripted without the window.

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "convert/ConvertAll.h"
#include "convert/TextConversion.h"
#include "lettering/CreateCommand.h"
#include "host/HostCad.h"
#include "base/Paths.h"
#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "platform/ExecutablePath.h"
#include "platform/FontResolver.h"
#include "platform/FreeTypeGlyphSource.h"
#include "platform/HostTransport.h"
#include "platform/IcadProbe.h"
#include "platform/FileLock.h"
#include "platform/OutputFile.h"
#include "platform/PrivateHost.h"
#include "platform/TextEncoding.h"
#include "base/Utf.h"

namespace {

constexpr int kExitBadInput = 1;

// The message of an error that ended the run, and the exit status for it.
int Failed(const std::exception& error) {
    std::cerr << "rimtext-cli: " << rimtext::UserMessageOf(error) << "\n";
    if (dynamic_cast<const rimtext::HostNotRegistered*>(&error) != nullptr)
        std::cerr << "rimtext-cli: ホスト CAD がないときは, -o FILE で袋文字を DXF ファイルに書き出せます. "
                     "代わりのホスト CAD は rimtext-host DRAWING.dxf で起動できます (README の \"CAD mode and the host CAD\")\n";
    return kExitBadInput;
}

// Characters the face lacks are drawn as its missing-glyph box, as the
// window draws them; on the command line the user hears which ones.
void AddMissingCharacters(const rimtext::FreeTypeGlyphSource& glyphs, const std::u16string& text,
                          std::vector<char32_t>& missing) {
    for (char32_t code : rimtext::OutlinedCharacters(text)) {
        if (code == U'\u3000' || glyphs.HasCharacter(code)) continue;
        if (std::find(missing.begin(), missing.end(), code) == missing.end()) missing.push_back(code);
    }
}

void WarnMissingCharacters(const rimtext::FreeTypeGlyphSource& glyphs, const std::string& face,
                           const std::vector<char32_t>& missing) {
    if (missing.empty()) return;
    std::string list;
    for (char32_t code : missing) {
        if (!list.empty()) list += ", ";
        rimtext::AppendUtf8(list, code);
        list += " (" + rimtext::CodePointName(code) + ")";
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
    std::string convertAll;  // the drawing of --convert-all
    std::string answer;
    std::string format;  // "dxf", "svg", or empty: by -o's extension
};

// --format when given, else SVG for a file named *.svg (in any case), else
// DXF; standard output is DXF unless --format says otherwise.
rimtext::OutputFormat ChosenFormat(const Options& options) {
    std::string format = options.format;
    if (format.empty() && options.output != "-") format = std::filesystem::path(options.output).extension().string();
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return format == "svg" || format == ".svg" ? rimtext::OutputFormat::Svg : rimtext::OutputFormat::Dxf;
}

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
        std::fprintf(stderr, "\rrimtext-cli: %s %3zu%% (%zu/%zu %s)", doing_, total_ ? 100 * done_ / total_ : 100,
                     done_, total_, unit_);
        std::fflush(stderr);
    }
    void Finish() {
        if (shown_) std::fprintf(stderr, "\r\033[K");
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

// The characters the Create command steps through: a surrogate pair is one,
// and only the first 255 code units count.
std::size_t CharacterSteps(const std::u16string& text) {
    std::size_t steps = 0;
    for (std::size_t at = 0; at < text.size() && at < 255; at += rimtext::DecodeUtf16(text, at).units) ++steps;
    return steps;
}

// Answers the Create command's questions from the command line.
class CommandLineUi final : public rimtext::CreateUi {
public:
    explicit CommandLineUi(std::filesystem::path output) : output_(std::move(output)) {}
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string&) override {
        return output_;
    }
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
    TerminalProgress progress_;
    std::size_t characters_ = 0;
    bool started_ = false;
};

// One Create command in the face chosen, with the platform's side of the
// environment: the one place a run is put together, whether the text comes
// from the command line or from a converted TEXT.
void RunCreate(rimtext::RimtextState& state, const rimtext::CreateFields& fields, const rimtext::GlyphFontChoice& font,
               rimtext::HostConnector& host, CommandLineUi& ui, const Options& options) {
    rimtext::FreeTypeGlyphSource glyphs(font);
    std::vector<char32_t> missing;
    AddMissingCharacters(glyphs, fields.text, missing);
    WarnMissingCharacters(glyphs, font.face, missing);
    ui.ExpectCharacters(CharacterSteps(fields.text));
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
    environment.format = ChosenFormat(options);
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

// The shape-font question on the terminal, unless --answer gave it.
bool AnswerYesNo(const std::string& message, const std::string& answer) {
    std::string reply = answer;
    if (reply.empty()) {
        if (::isatty(STDERR_FILENO) == 1) std::cerr << "\r\033[K";  // over a progress line
        std::cerr << message << " [y/N] " << std::flush;
        std::getline(std::cin, reply);
    }
    return reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes";
}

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

// --convert: the question is answered by --answer or on the terminal.
class CommandLineConversion final : public CommandLineBoxes {
public:
    CommandLineConversion(rimtext::RimtextState& state, rimtext::CreateFields& fields,
                          rimtext::GlyphFontChoice& font, rimtext::HostConnector& host,
                          CommandLineUi& ui, const Options& options)
        : CommandLineBoxes(fields, font), state_(state), host_(host), ui_(ui), options_(options) {}

    bool AskYesNo(const std::string& message) override { return AnswerYesNo(message, options_.answer); }
    void RunCreateCommand() override {
        created_ = true;
        RunCreate(state_, fields_, font_, host_, ui_, options_);
    }
    bool Created() const { return created_; }

private:
    rimtext::RimtextState& state_;
    rimtext::HostConnector& host_;
    CommandLineUi& ui_;
    const Options& options_;
    bool created_ = false;
};

// What the conversion put into the boxes, for scripts: on standard output,
// unless the document went there.
void PrintConversion(std::ostream& out, const rimtext::RimtextState& state, const rimtext::CreateFields& fields,
                     const rimtext::GlyphFontChoice& font, bool created) {
    out << "converted=" << (created ? "yes" : "no") << "\n"
              << "height=" << fields.height << "\n"
              << "width=" << fields.widthFactor << "\n"
              << "oblique=" << fields.oblique << "\n"
              << "text=" << rimtext::Utf16ToUtf8(fields.text) << "\n"
              << "font=" << font.face << "\n"
              << "bold=" << (font.bold ? 1 : 0) << "\n"
              << "italic=" << (font.italic ? 1 : 0) << "\n"
              << "layer=" << rimtext::Utf16ToUtf8(state.LayerName) << "\n";
}

// The faces --font takes: the Windows faces of the alias file first, with
// the face each stands for, then every installed face and style once, with
// the file it comes from.
int ListFonts() {
    for (const rimtext::FontAlias& alias : rimtext::ListFontAliases())
        std::cout << alias.face << "\t→ " << (alias.family.empty() ? "(インストールされていません)" : alias.family)
                  << "\n";
    std::string lastFamily, lastStyle;
    for (const rimtext::FontFaceEntry& face : rimtext::ListFontFaces()) {
        // Sorted: a face and style seen already comes again from another
        // file (a link, another format of the same face).
        if (face.family == lastFamily && face.style == lastStyle) continue;
        lastFamily = face.family;
        lastStyle = face.style;
        std::cout << face.family << "\t" << face.style << "\t" << face.file.string();
        if (face.faceIndex != 0) std::cout << " (" << face.faceIndex << ")";
        std::cout << "\n";
    }
    return 0;
}

// The window ends a conversion that converts nothing quietly; on the
// command line the user hears why in one line.
void ReportOutcome(const rimtext::ConversionOutcome& outcome) {
    using End = rimtext::ConversionOutcome::End;
    switch (outcome.end) {
        case End::HostNotRunning:
            std::cerr << "rimtext-cli: ホスト CAD が起動していないので, 何も変換しませんでした\n";
            break;
        case End::NothingPicked:
            std::cerr << "rimtext-cli: 図形が選ばれなかったので, 何も変換しませんでした\n";
            break;
        case End::NotAText:
            std::cerr << "rimtext-cli: 選ばれた図形は TEXT ではありません ("
                      << rimtext::Utf16ToUtf8(outcome.className) << "). 何も変換しませんでした\n";
            break;
        case End::Declined:
        case End::Converted:
            break;
    }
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
            std::cerr << "rimtext-cli: 文字が空白だけなので, 何も書いていません\n";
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
        const rimtext::ConversionOutcome outcome = rimtext::RunTextConversion(state, host, window);
        PrintConversion(options.output == "-" ? std::cerr : std::cout, state, fields, font, window.Created());
        ReportOutcome(outcome);
        if (ui.Failed()) return kExitBadInput;
    } catch (const std::exception& error) {
        return Failed(error);
    }
    return 0;
}

// --convert-all: the window's side of each TEXT's conversion. Every TEXT
// starts from the command line's fields and face, as a fresh --convert
// would; the shape-font question is asked once for the run. The Create
// command runs in CAD mode against the run's own host, its file in the
// run's private folder, one glyph source per face for the whole run.
// The fields and face of the TEXT in hand, made before the boxes that
// refer to them.
struct RunBoxes {
    rimtext::CreateFields runFields;
    rimtext::GlyphFontChoice runFont;
};

class WholeDrawingConversion final : private RunBoxes, public CommandLineBoxes {
public:
    WholeDrawingConversion(rimtext::RimtextState& state, rimtext::HostConnector& host, const Options& options,
                           const std::filesystem::path& cadFile)
        : RunBoxes{options.fields, options.font}, CommandLineBoxes(runFields, runFont), state_(state),
          host_(host), options_(options), cadFile_(cadFile) {}

    bool AskYesNo(const std::string& message) override {
        if (!shapeFontAnswer_) shapeFontAnswer_ = AnswerYesNo(message, options_.answer);
        return *shapeFontAnswer_;
    }
    void BeforeCreate(rimtext::HostTextEntity& text) override {
        rimtext::PlaceAlignedText(text, state_, fields_, [this](const rimtext::CreateFields& fields) {
            return rimtext::MeasureLettering(fields, Glyphs(), rimtext::ShiftJis(), font_.face);
        });
    }
    // One warning for each face that lacked characters, once the run is
    // over rather than among its progress.
    void WarnMissingCharacters() const {
        for (const auto& [key, face] : faces_) ::WarnMissingCharacters(*face.glyphs, face.face, face.missing);
    }

    void RunCreateCommand() override {
        // The next TEXT starts afresh, whichever way this one ends.
        rimtext::ScopeExit reset([this] {
            fields_ = options_.fields;
            font_ = options_.font;
        });
        FaceInUse& face = Face();
        AddMissingCharacters(*face.glyphs, fields_.text, face.missing);
        rimtext::CreateEnvironment environment(*face.glyphs, host_, ui_);
        environment.executablePath = rimtext::ExecutablePath();
        environment.cadModeFile = cadFile_;
        environment.faceName = font_.face;
        environment.codePage = &rimtext::ShiftJis();
        environment.openOutput = rimtext::OpenOutputFile;
        rimtext::RunCreateCommand(state_, fields_, rimtext::NumberFormat{U'.'}, environment);
    }

private:
    // Answers CAD mode for a batch: a note means lettering that did not
    // arrive, which ends the run; the idle poll stays short, as nobody
    // places anything by hand.
    class BatchUi final : public rimtext::CreateUi {
    public:
        std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string&) override { return std::nullopt; }
        void ShowMessage(const std::string& message) override { throw rimtext::UserError(message); }
        void Sleep(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    };

    // A face the run letters with, and the characters it lacked so far.
    struct FaceInUse {
        std::string face;
        std::unique_ptr<rimtext::FreeTypeGlyphSource> glyphs;
        std::vector<char32_t> missing;
    };

    FaceInUse& Face() {
        const std::string key = font_.face + (font_.bold ? "\n1" : "\n0") + (font_.italic ? "1" : "0");
        FaceInUse& face = faces_[key];
        if (!face.glyphs) {
            face.face = font_.face;
            face.glyphs = std::make_unique<rimtext::FreeTypeGlyphSource>(font_);
        }
        return face;
    }
    rimtext::FreeTypeGlyphSource& Glyphs() { return *Face().glyphs; }

    rimtext::RimtextState& state_;
    rimtext::HostConnector& host_;
    const Options& options_;
    std::filesystem::path cadFile_;
    std::optional<bool> shapeFontAnswer_;
    BatchUi ui_;
    std::map<std::string, FaceInUse> faces_;
};

std::string ReadWholeFile(const std::filesystem::path& path, const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) throw rimtext::UserError(what + " '" + path.string() + "' を読めません");
    return bytes.str();
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    rimtext::OutputFile output(path);
    output.Write(bytes);
    output.Commit();
}

// --convert-all DRAWING: every model-space TEXT becomes lettering. The
// drawing is copied into a private folder and opened there by a host of
// the run's own; only when every TEXT is converted and the host has saved
// the copy does the result replace the drawing (keeping DRAWING.bak) or go
// to -o. Any failure leaves the drawing as it was.
int RunConvertAll(const Options& options) {
    const std::filesystem::path drawing = options.convertAll;
    try {
        std::error_code error;
        if (!std::filesystem::is_regular_file(drawing, error))
            throw rimtext::UserError("図面 '" + drawing.string() + "' がありません (DXF ファイルを指定してください)");
        const std::string original = ReadWholeFile(drawing, "図面");
        const std::filesystem::path target = options.output.empty() ? drawing : std::filesystem::path(options.output);
        // The targets are opened first: a folder that cannot be written is
        // reported before any work.
        std::unique_ptr<rimtext::OutputFile> backup;
        if (options.output.empty())
            backup = std::make_unique<rimtext::OutputFile>(rimtext::WithExtension(drawing, ".bak"));
        rimtext::OutputFile result(target);

        rimtext::PrivateFolder folder;
        const std::filesystem::path copy = folder.Path() / "drawing.dxf";
        WriteWholeFile(copy, original);
        const std::filesystem::path hostDir = folder.Path() / "hosts";
        std::filesystem::create_directory(hostDir);
        std::filesystem::permissions(hostDir, std::filesystem::perms::owner_all);
        const std::filesystem::path executable = rimtext::ExecutablePath();
        std::unique_ptr<rimtext::HostProcessRun> hostProcess;
        try {
            hostProcess = std::make_unique<rimtext::HostProcessRun>(
                rimtext::HostProgramPath(executable), copy, hostDir, folder.Path() / "host.log",
                std::vector<std::string>{"--save-on-request", "--end-with-parent"});
        } catch (const rimtext::UserError& notStarted) {
            throw rimtext::UserError("図面 '" + drawing.string() + "' を開けません. " + notStarted.what());
        }

        rimtext::HostTransportOptions transport;
        transport.directory = hostDir;
        // The run's own host, which nobody else waits for: saving a drawing
        // of a thousand converted TEXT takes it longer than the usual
        // limit of a call.
        transport.callTimeout = std::chrono::minutes(10);
        rimtext::SocketHostConnector socketHost(transport);
        rimtext::ConvertAllCounts counts;
        {
            const std::unique_ptr<rimtext::HostApplication> application = socketHost.GetApplication();
            rimtext::SharedApplicationConnector host(*application);
            const std::unique_ptr<rimtext::HostDocument> document = application->ActiveDocument();
            rimtext::RimtextState state;
            state.CadMode = true;
            WholeDrawingConversion window(state, host, options, folder.Path() / "rimtext.dxf");
            TerminalProgress progress;
            rimtext::ScopeExit clearProgress([&progress] { progress.Finish(); });
            counts = rimtext::ConvertAllTexts(state, *document, window, [&progress](std::size_t done, std::size_t total) {
                if (done == 0) progress.Start(total, "変換中", "TEXT");
                else progress.Step();
            });
            progress.Finish();
            window.WarnMissingCharacters();
            if (counts.converted > 0) document->Save();
        }
        hostProcess->Stop();

        if (counts.converted > 0) {
            const std::string converted = ReadWholeFile(copy, "変換した図面");
            if (backup) {
                backup->Write(original);
                backup->Commit();
            }
            result.Write(converted);
            result.Commit();
        } else if (!options.output.empty()) {
            result.Write(original);
            result.Commit();
        }
        std::cout << rimtext::ConvertAllSummary(counts) << "\n";
    } catch (const std::exception& error) {
        return Failed(error);
    }
    return 0;
}

// CLI11's own complaints, in the tool's language.
std::string UsageMessage(const CLI::Error& error) {
    const std::string what = error.what();
    const std::size_t colon = what.find(": ");
    const std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) return "知らない引数があります: " + detail;
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return "値の数が合いません: " + detail;
    if (dynamic_cast<const CLI::ValidationError*>(&error)) return "使えない値です: " + detail;
    if (dynamic_cast<const CLI::ConversionError*>(&error)) return "値を読めません: " + detail;
    return "コマンドラインを読めません (" + what + ")";
}

int UsageError(const std::string& message) {
    std::cerr << "rimtext-cli: " << message << "\nrimtext-cli: 使い方は rimtext-cli --help で見られます\n";
    return 2;
}

// --convert-all's command line: the drawing and the lettering's switches;
// the rest comes from each TEXT.
int ConvertAllCommand(const Options& options) {
    if (!options.text.empty() || options.cad || options.convert || options.listFonts)
        return UsageError("--convert-all は文字, --cad, --convert, --list-fonts と一緒には使えません");
    if (options.output == "-") return UsageError("--convert-all の -o には標準出力 (-) は使えません");
    return RunConvertAll(options);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Rimtext: 1 行の文字を TrueType フォントの袋文字 (閉じた輪郭のポリライン) にして, R12 の DXF "
                 "ファイル (または SVG ファイル) に書きます."};
    app.option_defaults()->group("オプション");
    app.set_version_flag("--version", "rimtext-cli " RIMTEXT_VERSION, "版を表示して終わります");
    app.set_help_flag("-h,--help", "この使い方を表示して終わります");
    app.get_formatter()->label("Usage", "使い方");
    app.get_formatter()->label("Positionals", "引数");
    app.get_formatter()->label("Options", "オプション");
    app.get_formatter()->label("OPTIONS", "オプション");
    app.get_formatter()->label("TEXT", "文字列");
    app.get_formatter()->column_width(26);

    Options options;
    rimtext::CreateFields& fields = options.fields;
    app.add_option("TEXT", options.text, "袋文字にする文字")->type_name("");
    app.add_option("-o,--output", options.output,
                   "書き出すファイル (名前が .svg で終われば SVG, ほかは DXF). - なら標準出力")
        ->type_name("ファイル");
    app.add_option("--format", options.format, "-o のファイル形式 (dxf または svg). 標準出力に SVG を書くときに")
        ->check(CLI::IsMember({"dxf", "svg"}, CLI::ignore_case).description(""))
        ->type_name("dxf|svg");
    app.add_option("--height", fields.height, "文字高さ (\"A\" の高さ). マイナスで上下逆")->capture_default_str()->type_name("数");
    app.add_option("--width", fields.widthFactor, "横幅係数. マイナスで左右逆")->capture_default_str()->type_name("数");
    app.add_option("--oblique", fields.oblique, "傾斜角度 (度)")->capture_default_str()->type_name("数");
    app.add_option("--subdivisions", fields.subdivisions, "曲線分割数 (曲線 1 区間あたりの点の数)")
        ->capture_default_str()
        ->type_name("数");
    app.add_option("--font", options.font.face, "フォント名 (--list-fonts で一覧)")->capture_default_str()->type_name("フォント名");
    app.add_flag("--bold", options.font.bold, "太字");
    app.add_flag("--italic", options.font.italic, "斜体");
    app.add_flag("--hatch", fields.hatch, "文字の中を水平なハッチング線で埋めます");
    app.add_option("--pitch", fields.pitch, "ハッチング線の間隔")->capture_default_str()->type_name("数");
    app.add_flag("--no-outline", fields.noOutline, "輪郭線を描きません (--hatch を含みます)");
    app.add_flag("--keep-overlaps", fields.keepOverlaps,
                 "重なった輪郭を合わせずに, 読んだとおり 1 本ずつ描きます");
    app.add_option("--layer", options.layer, "図形の画層")->capture_default_str()->type_name("画層名");
    app.add_flag("--list-fonts", options.listFonts, "--font に使えるフォントをファイルとともに一覧します");
    app.add_flag("--cad", options.cad,
                 "CAD モード: このプログラムの隣にファイルを書き, 起動中のホスト CAD に現在の画層へ挿入させます");
    app.add_flag("--convert", options.convert,
                 "ホスト CAD で選ぶ TEXT を袋文字に変換します (CAD モード. -o があれば DXF モード)");
    app.add_option("--convert-all", options.convertAll,
                   "図面 (DXF) のモデル空間の TEXT をすべて袋文字に変換します. -o がなければ図面を書き換え, "
                   "元の図面を .bak に残します")
        ->type_name("図面");
    app.add_option("--answer", options.answer,
                   "--convert, --convert-all の SHX フォントの問いへの答え (yes または no)")
        ->check(CLI::IsMember({"yes", "no"}).description(""))
        ->type_name("yes|no");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        return UsageError(UsageMessage(error));
    }
    // The window's coupling: no outline means hatching.
    if (fields.noOutline) fields.hatch = true;

    if (!options.answer.empty() && !options.convert && options.convertAll.empty())
        return UsageError("--answer は --convert か --convert-all と一緒にだけ使えます");
    if (!options.convertAll.empty()) {
        // The result of a whole-drawing run is the drawing itself: DXF.
        if (!options.format.empty() || ChosenFormat(options) == rimtext::OutputFormat::Svg)
            return UsageError("--convert-all が書くのは DXF の図面です (--format や .svg は使えません)");
        return ConvertAllCommand(options);
    }
    if (!options.format.empty() && !options.listFonts && (options.cad || options.output.empty()))
        return UsageError("--format は -o FILE と一緒にだけ使えます (CAD モードではいつも DXF です)");
    if (options.listFonts) {
        if (!options.text.empty() || !options.output.empty() || options.cad || options.convert ||
            !options.format.empty())
            return UsageError("--list-fonts はほかの引数やオプションと一緒には使えません");
        return ListFonts();
    }
    if (options.convert) {
        if (!options.text.empty()) return UsageError("--convert の文字はホスト CAD で選ぶ TEXT から取ります");
        return RunConversion(options);
    }
    if (!options.cad) {
        if (options.text.empty() && options.output.empty()) {
            std::cerr << app.help();
            return 2;
        }
        if (options.output.empty()) return UsageError("書き出すファイルを -o FILE で指定してください");
    }
    return RunText(options);
}
