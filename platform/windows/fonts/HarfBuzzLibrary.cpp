// HarfBuzz on Windows: compiled in (cmake/HarfBuzzSource.cmake), over the
// font's bytes as GDI hands them over.

#include "platform/fonts/HarfBuzzFunctions.h"
#include "platform/fonts/HarfBuzzShaper.h"
#include "platform/windows/fonts/GdiGlyphSource.h"

namespace rimtext {

const HarfBuzz& hb() {
#define RIMTEXT_HARFBUZZ_ADDRESS(name) .name = &::name,
    static constexpr HarfBuzz functions{RIMTEXT_HARFBUZZ_FUNCTIONS(RIMTEXT_HARFBUZZ_ADDRESS)};
#undef RIMTEXT_HARFBUZZ_ADDRESS
    return functions;
}

std::unique_ptr<TextShaper> GdiGlyphSource::OpenShaper() const {
    auto file = std::make_unique<FontFileBytes>(FontFile());
    const int faceIndex = file->faceIndex;
    const char* bytes = reinterpret_cast<const char*>(file->bytes.data());
    const auto size = static_cast<unsigned>(file->bytes.size());
    // The blob keeps the bytes for the face's life.
    hb_blob_t* blob = hb().hb_blob_create(bytes, size, HB_MEMORY_MODE_READONLY, file.release(),
                                          [](void* kept) { delete static_cast<FontFileBytes*>(kept); });
    return std::make_unique<HarfBuzzShaper>(blob, faceIndex, EmSize());
}

}  // namespace rimtext
