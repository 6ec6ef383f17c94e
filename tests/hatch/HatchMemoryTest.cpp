// What a glyph of millions of hatch lines holds at once, counted in bytes:
// its segments go out as each band of lines is done, and the lettering of a
// long TEXT goes on into its store while it is made, so the peak stays a
// few megabytes whatever the line count. Counted by replacing the global
// operator new (alone in its executable, like the growth test), not timed.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "base/LetteringSink.h"
#include "convert/DrawingConversion.h"
#include "fixtures/OutlineBuilder.h"
#include "glyph/GlyphSource.h"
#include "lettering/Lettering.h"
#include "tests/support/TestSupport.h"

namespace {

// Each block carries its size in front, so that delete knows what it frees.
constexpr std::size_t kHeader = 16;
std::atomic<long long> held{0};
std::atomic<long long> peak{0};

void* Take(std::size_t size) noexcept {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    const long long now = held += static_cast<long long>(size);
    long long high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
    return block + kHeader;
}

void Give(void* p) noexcept {
    if (p == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    held -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* p = Take(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
#pragma GCC diagnostic pop

namespace rimtext {
namespace {

constexpr long long kBound = 64ll << 20;

// The bytes held at the peak of `run`, above what was held before it.
template <typename Run>
long long PeakOf(Run run) {
    const long long before = held.load();
    peak = before;
    run();
    return peak.load() - before;
}

// Every character an "O" of two squares: 0..100 with a hole 20..80.
class RingGlyphs final : public GlyphSource {
public:
    std::vector<std::uint8_t> GetGlyphOutline(char32_t c) override {
        if (c == U' ') return {};
        return test::OutlineBuilder()
            .Contour({0.0, 0.0})
            .Line({{100.0, 0.0}, {100.0, 100.0}, {0.0, 100.0}})
            .Contour({20.0, 20.0})
            .Line({{20.0, 80.0}, {80.0, 80.0}, {80.0, 20.0}})
            .Bytes();
    }
    int GetCharWidth(char32_t) override { return 120; }
    int GetDescent() override { return 20; }
};

// Counts what it is given and keeps nothing.
class CountingSink final : public LetteringSink {
public:
    void Polyline(std::span<const Point>) override { ++polylines; }
    void Line(double, double, double, double) override { ++lines; }
    long long polylines = 0;
    long long lines = 0;
};

struct MemoryCase {
    const char* name;
    double hatchAngle;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class HatchMemory : public ::testing::TestWithParam<MemoryCase> {};

// One "O" 1,000 high at a pitch of 0.0014: 1,250,001 lines on the window's
// grid, of which 1,000,000 cross the glyph, two segments on each of the
// 600,000 through the hole. Collected whole, its crossings alone would
// hold 300 MB.
TEST_P(HatchMemory, OneGlyphOfAMillionLinesHoldsAFewMegabytes) {
    RingGlyphs glyphs;
    CountingSink sink;
    LetteringValues values;
    values.height = 1000.0;
    values.hatch = true;
    values.pitch = 0.0014;
    values.options.hatchAngle = GetParam().hatchAngle;
    const long long bytes = PeakOf([&] { LayOutLettering(glyphs, sink, u"O", values, "Ring"); });
    EXPECT_EQ(sink.polylines, 2);
    EXPECT_GT(sink.lines, 1'000'000);
    RecordProperty("peak_bytes", std::to_string(bytes));
    EXPECT_LT(bytes, kBound) << sink.lines << " hatch segments";
}

INSTANTIATE_TEST_SUITE_P(Table, HatchMemory,
                         ::testing::Values(MemoryCase{"Horizontal", 0.0}, MemoryCase{"Angled", 30.0}),
                         [](const auto& row) { return std::string(row.param.name); });

class RingFaces final : public DrawingFaces {
public:
    GlyphSource* Glyphs(const std::string&, bool, bool) override { return &glyphs; }
    GlyphSource& RequiredGlyphs(const std::string&, bool, bool) override { return glyphs; }
    RingGlyphs glyphs;
};

// A scratch file on disk: its bytes are not the run's memory.
class DiskScratch final : public ScratchFile {
public:
    DiskScratch() : file_(std::tmpfile()) {}
    ~DiskScratch() override { std::fclose(file_); }
    void Write(std::string_view bytes) override {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
    }
    void Rewind() override { std::rewind(file_); }
    std::size_t Read(char* out, std::size_t size) override { return std::fread(out, 1, size, file_); }

private:
    std::FILE* file_;
};

// Counts the bytes written and keeps none.
class CountingOutput final : public DocumentOutput {
public:
    void Write(std::string_view bytes) override { written += bytes.size(); }
    void Commit() override {}
    std::size_t written = 0;
};

// One TEXT of 1,000 rings 10 high, hatched at 0.01: over a million LINE
// entities, some 200 MB of lettering for the one TEXT.
TEST(HatchMemory, ALongTextOfADrawingHoldsAFewMegabytes) {
    std::string drawing =
        "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  9\r\n$DWGCODEPAGE\r\n  3\r\n"
        "ANSI_1252\r\n  9\r\n$HANDSEED\r\n  5\r\n40\r\n  0\r\nENDSEC\r\n"
        "  0\r\nSECTION\r\n  2\r\nTABLES\r\n  0\r\nTABLE\r\n  2\r\nSTYLE\r\n"
        "  0\r\nSTYLE\r\n  5\r\n11\r\n  2\r\nRING\r\n  3\r\nring.ttf\r\n  0\r\nENDTAB\r\n  0\r\nENDSEC\r\n"
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
        "  0\r\nTEXT\r\n  5\r\n20\r\n330\r\n1F\r\n100\r\nAcDbEntity\r\n  8\r\nL\r\n100\r\nAcDbText\r\n"
        " 10\r\n100.0\r\n 20\r\n50.0\r\n 30\r\n0.0\r\n 40\r\n10.0\r\n  1\r\n" +
        std::string(1000, 'O') +
        "\r\n  7\r\nRING\r\n100\r\nAcDbText\r\n"
        "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nOBJECTS\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    RingFaces faces;
    DrawingConversionOptions options;
    options.lettering.hatch = true;
    options.lettering.pitch = 0.01;
    DrawingConversionEnvironment environment{.faces = faces,
                                             .codePageByName = [](std::string_view name) -> const CodePage* {
                                                 return name == "ANSI_1252" ? &AsciiCodePage() : nullptr;
                                             },
                                             .systemCodePage = AsciiCodePage(),
                                             .openScratch = [] { return std::make_unique<DiskScratch>(); },
                                             .progress = {}};
    CountingOutput output;
    DrawingConversionCounts counts;
    const long long bytes = PeakOf([&] { counts = ConvertDrawing(drawing, "test.dxf", output, options, environment); });
    EXPECT_EQ(counts.converted, 1);
    EXPECT_GT(output.written, std::size_t{100} << 20);
    RecordProperty("peak_bytes", std::to_string(bytes));
    EXPECT_LT(bytes, kBound) << output.written << " bytes written";
}

}  // namespace
}  // namespace rimtext
