// HarfBuzz on Linux: the shared library, opened when a shaped lettering
// first needs it, and the shaper of a FreeType face on its font file.

#include "base/UserError.h"
#include "platform/fonts/HarfBuzzFunctions.h"
#include "platform/fonts/HarfBuzzShaper.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"
#include "platform/linux/fonts/SharedLibrary.h"

namespace rimtext {

const HarfBuzz& hb() {
    static const HarfBuzz functions = [] {
        const SharedLibrary library("libharfbuzz.so.0");
        HarfBuzz table;
#define RIMTEXT_HARFBUZZ_LOAD(name) table.name = library.Get<decltype(&::name)>(#name);
        RIMTEXT_HARFBUZZ_FUNCTIONS(RIMTEXT_HARFBUZZ_LOAD)
#undef RIMTEXT_HARFBUZZ_LOAD
        return table;
    }();
    return functions;
}

std::unique_ptr<TextShaper> FreeTypeGlyphSource::OpenShaper() const {
    hb_blob_t* blob = hb().hb_blob_create_from_file_or_fail(FontFile().c_str());
    if (blob == nullptr) throw UserError("フォントファイルを読めません: " + FontFile().string());
    return std::make_unique<HarfBuzzShaper>(blob, FaceIndex(), EmSize());
}

}  // namespace rimtext
