#pragma once
// What the fuzz targets share: the input taken apart byte by byte, output
// and scratch space in memory, a face of squares, and the one way a target
// reports a broken promise (an abort, which libFuzzer records as a crash
// with the input that made it).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/DocumentOutput.h"
#include "base/ScratchFile.h"
#include "fixtures/BoxGlyphs.h"
#include "fixtures/MemoryScratch.h"
#include "fixtures/OutlineBuilder.h"
#include "glyph/GlyphSource.h"

namespace rimtext::fuzz {

// Stops the run when a promise of the code under test does not hold.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::abort();
}

inline void Expect(bool holds, const char* what) {
    if (!holds) Broken(what);
}

// The input read from the front: fixed-size choices first, the rest as the
// data under test. Past the end every choice reads as 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    std::uint8_t Byte() {
        if (bytes_.empty()) return 0;
        const std::uint8_t b = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return b;
    }
    std::span<const std::uint8_t> Rest() const { return bytes_; }
    std::string_view RestText() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

private:
    std::span<const std::uint8_t> bytes_;
};

class MemoryOutput final : public DocumentOutput {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    void Commit() override { committed = true; }
    std::string text;
    bool committed = false;
};

using test::BoxGlyphs;
using test::MemoryScratch;

}  // namespace rimtext::fuzz
