// rimtext-cli --convert-all: every model-space TEXT of a drawing becomes
// lettering, through the run's own stand-in host.

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "base/Paths.h"
#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "cli/CommandLine.h"
#include "convert/ConvertAll.h"
#include "platform/ExecutablePath.h"
#include "platform/HostTransport.h"
#include "platform/OutputFile.h"
#include "platform/PrivateHost.h"
#include "platform/TextEncoding.h"

namespace rimtext::cli {

namespace {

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
        for (const auto& [key, face] : faces_) cli::WarnMissingCharacters(*face.glyphs, face.face, face.missing);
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

}  // namespace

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
                std::vector<std::string>{"--save-on-request"});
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

}  // namespace rimtext::cli
