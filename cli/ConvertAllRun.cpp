// rimtext-cli --convert-all: the texts of a DXF drawing become lettering,
// in the drawing's own file, in this process.

#include <iostream>
#include <map>
#include <memory>

#include "base/Paths.h"
#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "cli/CommandLine.h"
#include "convert/DrawingConversion.h"
#include "platform/files/DrawingFile.h"
#include "platform/files/ScratchFile.h"
#include "platform/files/TextEncoding.h"

namespace rimtext::cli {

namespace {

// The faces of the run, each opened once; a face that no installed font
// provides is remembered as missing. The characters a face lacked are
// named once per face when the run is over.
class RunFaces final : public rimtext::DrawingFaces {
public:
    rimtext::GlyphSource* Glyphs(const std::string& face, bool bold, bool italic) override {
        const std::string key = Key(face, bold, italic);
        const auto known = faces_.find(key);
        if (known != faces_.end()) return known->second.glyphs.get();
        FaceInUse& entry = faces_[key];
        entry.face = face;
        try {
            entry.glyphs = rimtext::OpenGlyphFont(rimtext::GlyphFontChoice{face, bold, italic});
        } catch (const rimtext::UserError&) {
            // Missing: the conversion lists the styles that name it.
        }
        return entry.glyphs.get();
    }
    rimtext::GlyphSource& RequiredGlyphs(const std::string& face, bool bold, bool italic) override {
        if (rimtext::GlyphSource* glyphs = Glyphs(face, bold, italic)) return *glyphs;
        // Once more, for the resolver's own message naming the face.
        faces_.erase(Key(face, bold, italic));
        FaceInUse& entry = faces_[Key(face, bold, italic)];
        entry.face = face;
        entry.glyphs = rimtext::OpenGlyphFont(rimtext::GlyphFontChoice{face, bold, italic});
        return *entry.glyphs;
    }
    void Lettered(rimtext::GlyphSource& glyphs, const std::u16string& text) override {
        for (auto& [key, face] : faces_)
            if (face.glyphs.get() == &glyphs)
                AddMissingCharacters(*face.glyphs, text, face.missing, rimtext::kNoCodeUnitLimit);
    }
    std::string FamilyOf(rimtext::GlyphSource& glyphs, const std::string& face) override {
        for (auto& [key, entry] : faces_)
            if (entry.glyphs.get() == &glyphs) return entry.glyphs->FamilyName();
        return face;
    }
    void WarnMissingCharacters() const {
        for (const auto& [key, face] : faces_)
            if (face.glyphs) cli::WarnMissingCharacters(*face.glyphs, face.face, face.missing);
    }

private:
    struct FaceInUse {
        std::string face;
        std::unique_ptr<rimtext::GlyphFont> glyphs;
        std::vector<char32_t> missing;
    };
    static std::string Key(const std::string& face, bool bold, bool italic) {
        return face + (bold ? "\n1" : "\n0") + (italic ? "1" : "0");
    }
    std::map<std::string, FaceInUse> faces_;
};

}  // namespace

// --convert-all DRAWING: the drawing is read whole and its converted copy
// written beside the target; only a complete run replaces the drawing
// (keeping DRAWING.bak) or writes -o, and only while the drawing on disk
// is still the one that was read. Any failure leaves the drawing as it was.
int RunConvertAll(const Options& options) {
    const std::filesystem::path drawing = rimtext::PathFromUtf8(options.convertAll);
    try {
        rimtext::DrawingFile file(drawing);
        // The target is opened first: a folder that cannot be written is
        // reported before any work.
        // -o naming the drawing itself is the run in place.
        const std::filesystem::path output = rimtext::PathFromUtf8(options.output);
        const bool inPlace = options.output.empty() || file.IsTheDrawing(output);
        const std::unique_ptr<rimtext::DocumentOutput> result =
            inPlace ? file.OpenReplacement() : file.OpenOutput(output);

        RunFaces faces;
        rimtext::DrawingConversionOptions conversion;
        conversion.lettering.subdivisions =
            rimtext::ParseFieldInteger(options.fields.subdivisions, rimtext::kSubdivisionsLabel);
        conversion.lettering.hatch = options.fields.hatch;
        conversion.lettering.noOutline = options.fields.noOutline;
        conversion.lettering.keepOverlaps = options.fields.keepOverlaps;
        if (conversion.lettering.hatch)
            conversion.lettering.pitch =
                rimtext::ParseFieldReal(options.fields.pitch, rimtext::kPitchLabel, rimtext::NumberFormat{U'.'});
        conversion.shapeFontFace = options.font.face;
        conversion.shapeFontBold = options.font.bold;
        conversion.shapeFontItalic = options.font.italic;
        conversion.convertShapeFontText = [&options] {
            return AnswerYesNo(rimtext::kShapeFontQuestion, options.answer);
        };
        if (options.fontGiven) conversion.missingFontFace = options.font.face;
        conversion.shapeFontFaceChosen = options.fontGiven;

        TerminalProgress progress;
        rimtext::ScopeExit clearProgress([&progress] { progress.Finish(); });
        rimtext::DrawingConversionEnvironment environment{.faces = faces,
                                                          .codePageByName = rimtext::DwgCodePage,
                                                          .systemCodePage = rimtext::ShiftJis(),
                                                          .openScratch = rimtext::OpenScratchFile,
                                                          .progress = [&progress](std::size_t done, std::size_t total) {
                                                              if (done == 0) {
                                                                  progress.Start(total, "変換中", "件");
                                                              } else {
                                                                  progress.Step();
                                                              }
                                                          }};
        const rimtext::DrawingConversionCounts counts =
            rimtext::ConvertDrawing(file.Bytes(), rimtext::Utf8OfPath(drawing), *result, conversion, environment);
        progress.Finish();
        faces.WarnMissingCharacters();

        // A drawing without anything converted stays as it is, without a
        // backup; -o gets its copy all the same.
        if (counts.converted + counts.convertedMtexts > 0 || !inPlace) result->Commit();
        std::cout << rimtext::DrawingConversionSummary(counts);
        // Real drawings mostly use shape fonts: say how to letter those too.
        if (counts.shapeFontKept > 0)
            std::cout << " (--answer yes で袋文字にします. フォントは --font FACE で選べます)";
        std::cout << "\n";
    } catch (const rimtext::MissingStyleFonts& missing) {
        Failed(missing);
        std::cerr << "rimtext-cli: --font FACE を付ければ, これらの TEXT を FACE で変換します "
                     "(使えるフォントは rimtext-cli --list-fonts で確かめられます)\n";
        return kExitBadInput;
    } catch (const std::exception& error) {
        return Failed(error);
    }
    return 0;
}

}  // namespace rimtext::cli
