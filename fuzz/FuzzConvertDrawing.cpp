// A whole drawing converted into memory, in a face of squares that every
// style gets: it is refused with a UserError before anything is written, or
// converted into a file that reads as a drawing again, whose TEXT are those
// of the old one that stayed.

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/UserError.h"
#include "convert/DrawingConversion.h"
#include "dxf/DxfDrawing.h"
#include "fuzz/FuzzSupport.h"
#include "platform/files/TextEncoding.h"

namespace {

using rimtext::fuzz::Expect;

class AnyFaceIsBoxes final : public rimtext::DrawingFaces {
public:
    rimtext::GlyphSource* Glyphs(const std::string&, bool, bool) override { return &glyphs_; }
    rimtext::GlyphSource& RequiredGlyphs(const std::string&, bool, bool) override { return glyphs_; }

private:
    rimtext::fuzz::BoxGlyphs glyphs_;
};

// The reader's message and the converted drawing: its last bytes, or all
// of it in the file that RIMTEXT_FUZZ_OUTPUT names.
void ShowOutput(const std::string& text, const char* message) {
    std::fprintf(stderr, "%s\n--- the converted drawing's last bytes:\n%s\n", message,
                 text.substr(text.size() - std::min<std::size_t>(text.size(), 400)).c_str());
    if (const char* path = std::getenv("RIMTEXT_FUZZ_OUTPUT")) {
        if (std::FILE* file = std::fopen(path, "wb")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view drawing(reinterpret_cast<const char*>(data), size);
    AnyFaceIsBoxes faces;
    rimtext::DrawingConversionOptions options;
    // The drawing is the whole input, so that any DXF file is a seed: its
    // length chooses the hatching, a pitch of a fifth of the 10-unit squares'
    // height at the usual TEXT heights.
    options.lettering.hatch = size % 2 == 1;
    options.lettering.pitch = 2.0;
    options.shapeFontFace = "Box";
    options.convertShapeFontText = [] { return true; };
    options.missingFontFace = "Box";
    rimtext::DrawingConversionEnvironment environment{
        .faces = faces,
        .codePageByName = rimtext::DwgCodePage,
        .systemCodePage = rimtext::ShiftJis(),
        .openScratch = [] { return std::make_unique<rimtext::fuzz::MemoryScratch>(); },
        // Small, so that the scratch road is taken too.
        .heldLettering = 4096,
        .progress = {}};
    rimtext::fuzz::MemoryOutput output;
    rimtext::DrawingConversionCounts counts;
    try {
        counts = rimtext::ConvertDrawing(drawing, "fuzz.dxf", output, options, environment);
    } catch (const rimtext::UserError&) {
        return 0;
    }
    Expect(!output.committed, "the conversion committed its output itself");
    Expect(counts.converted >= 0, "a negative count");
    (void)rimtext::DrawingConversionSummary(counts);
    // What was written reads as a drawing again.
    rimtext::DxfDrawing before;
    try {
        before = rimtext::ReadDxfDrawing(drawing);
    } catch (const rimtext::DxfFormatError&) {
        rimtext::fuzz::Broken("a drawing the reader refuses was converted");
    }
    try {
        const rimtext::DxfDrawing after = rimtext::ReadDxfDrawing(output.text);
        // The attributes of block references are among the TEXT read.
        Expect(after.texts.size() + static_cast<std::size_t>(counts.converted + counts.convertedAttributes) ==
                   before.texts.size(),
               "the converted file's TEXT are not the old ones less those converted");
        Expect(after.mtextSpans.size() + static_cast<std::size_t>(counts.convertedMtexts) == before.mtextSpans.size(),
               "the converted file's MTEXT are not the old ones less those converted");
    } catch (const rimtext::DxfFormatError& error) {
        ShowOutput(output.text, error.what());
        rimtext::fuzz::Broken("the converted drawing does not read as a drawing");
    }
    return 0;
}
