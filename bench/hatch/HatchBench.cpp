// One line of Japanese text laid out glyph by glyph as the Create command
// does (H = 200, scale from the top of "A"), without hatching, with the
// production hatching, and with the long-way reference hatching.
//
//   Text:   0 = "袋文字", 1 = a 255-character line of kana and kanji
//   Pitch:  0 = 2.0, 1 = 0.05
//
// BM_MillionsOfLines hatches one ring-shaped glyph of 4 million lines as the
// glyph routine does (streamed) and with every crossing collected first
// (held whole), and reports the bytes held at the peak beside the time.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "lettering/OutlineGlyph.h"
#include "glyph/OutlineReader.h"
#include "hatch/Hatch.h"
#include "dxf/DxfDocument.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"
#include "fixtures/HatchReference.h"

// The bytes held, for the peak of BM_MillionsOfLines: the global operator
// new counts what malloc gives.
namespace {
std::atomic<long long> heldBytes{0};
std::atomic<long long> peakBytes{0};

void* Counted(void* p) noexcept {
    if (p == nullptr) return p;
    const long long now =
        heldBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
        static_cast<long long>(malloc_usable_size(p));
    long long high = peakBytes.load(std::memory_order_relaxed);
    while (now > high && !peakBytes.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
    return p;
}
void Uncounted(void* p) noexcept {
    if (p == nullptr) return;
    heldBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (void* p = Counted(std::malloc(size == 0 ? 1 : size))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(std::malloc(size == 0 ? 1 : size));
}
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
#pragma GCC diagnostic pop

namespace rimtext {
namespace {

constexpr double kHeight = 200.0;
constexpr int kSubdivisions = 5;
constexpr double kPitches[] = {2.0, 0.05};

std::u32string LongLine() {
    const std::u32string pool =
        U"いろはにほへとちりぬるをわかよたれそつねならむうゐのおくやまけふこえてあさきゆめみしゑひもせす"
        U"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
        U"東京都千代田区丸の内袋文字輪郭線図面作成漢字鬱龍機械設計製図寸法公差記号表題欄尺度材料仕上";
    std::u32string text;
    while (text.size() < 255) text += pool;
    text.resize(255);
    return text;
}

const std::u32string& Text(int index) {
    static const std::u32string shortText = U"袋文字";
    static const std::u32string longText = LongLine();
    return index == 0 ? shortText : longText;
}

FreeTypeGlyphSource& Source() {
    static FreeTypeGlyphSource source(GlyphFontChoice{"IPAPMincho"});
    return source;
}

double Scale(GlyphSource& source) {
    double top = 0.0;
    WalkOutline(source.GetGlyphOutline(U'A'), kSubdivisions, [&](const ContourPoints& contour) {
        for (int i = 0; i < contour.count; ++i)
            if (contour.points[static_cast<std::size_t>(i)].y > top)
                top = contour.points[static_cast<std::size_t>(i)].y;
    });
    return kHeight / top;
}

enum class Mode { NoHatch, Hatch, Reference };

// Counts the document's bytes and keeps none of them.
class CountingOutput final : public DocumentOutput {
public:
    void Write(std::string_view bytes) override {
        benchmark::DoNotOptimize(bytes.data());
        size += bytes.size();
    }
    void Commit() override {}
    std::size_t size = 0;
};

// The glyph routine with the reference hatching in place of the production
// one; otherwise the same steps.
void ReferenceGlyph(GlyphSource& source, DxfRecordWriter& writer, const HatchGrid& grid, char32_t c,
                    const GlyphPlacement& g) {
    HatchHits hits;
    WalkOutline(source.GetGlyphOutline(c), kSubdivisions, [&](const ContourPoints& contour) {
        writer.BeginPolyline();
        for (int i = 0; i < contour.count; ++i) {
            const TGlyphPoint& p = contour.points[static_cast<std::size_t>(i)];
            const long double s = g.scale;
            writer.Vertex(static_cast<double>(p.x * (s * g.widthFactor) + p.y * (s * g.oblique) + g.originX),
                          static_cast<double>(p.y * s + g.originY));
        }
        writer.EndPolyline();
        reference::CollectHatchHitsLiteral(hits, grid, contour, g, StandardHatchSpan(g));
    });
    std::vector<HatchSegment> segments;
    reference::EmitHatchLinesLiteral(hits, grid, g, StandardHatchSpan(g), segments);
    for (const HatchSegment& s : segments) writer.Line(s.x1, s.y1, s.x2, s.y2);
}

void RunText(benchmark::State& state, Mode mode) {
    const std::u32string& text = Text(static_cast<int>(state.range(0)));
    const double pitch = kPitches[state.range(1)];
    GlyphSource& source = Source();
    const double scale = Scale(source);
    const HatchGrid grid = MakeHatchGrid(kHeight, pitch);
    std::size_t bytes = 0;
    for (auto _ : state) {
        CountingOutput output;
        DxfDocument dxf(output);
        DxfRecordWriter writer(dxf, "0");
        GlyphRunContext context{source, writer, true, false, nullptr, mode == Mode::Hatch, false, grid};
        double penX = 0.0;
        int advance = 0;
        for (const char32_t c : text) {
            penX = static_cast<double>(penX + static_cast<long double>(advance) * scale);
            advance = source.GetCharWidth(c);
            if (mode == Mode::Reference) {
                ReferenceGlyph(source, writer, grid, c, GlyphPlacement{scale, 1.0, 0.0, penX, 0.0});
            } else {
                OutlineGlyph(context, c, GlyphOrigin{penX, 0.0}, kSubdivisions, scale, 1.0, 0.0);
            }
        }
        dxf.Flush();
        bytes = output.size;
    }
    state.counters["dxf_bytes"] = static_cast<double>(bytes);
    state.counters["lines"] = static_cast<double>(HatchLineCount(grid));
}

// The crossings alone: outline walk and CollectHatchHits, no records.
void BM_CollectOnly(benchmark::State& state) {
    const std::u32string& text = Text(static_cast<int>(state.range(0)));
    GlyphSource& source = Source();
    const double scale = Scale(source);
    const HatchGrid grid = MakeHatchGrid(kHeight, kPitches[state.range(1)]);
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        double penX = 0.0;
        int advance = 0;
        for (const char32_t c : text) {
            penX = static_cast<double>(penX + static_cast<long double>(advance) * scale);
            advance = source.GetCharWidth(c);
            HatchHits hits;
            const GlyphPlacement g{scale, 1.0, 0.0, penX, 0.0};
            WalkOutline(source.GetGlyphOutline(c), kSubdivisions,
                        [&](const ContourPoints& contour) { CollectHatchHits(hits, grid, contour, g); });
            entries += hits.Entries().size();
        }
    }
    state.counters["entries"] = static_cast<double>(entries);
}

BENCHMARK(BM_CollectOnly)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_NoHatch(benchmark::State& state) { RunText(state, Mode::NoHatch); }
void BM_Hatch(benchmark::State& state) { RunText(state, Mode::Hatch); }

BENCHMARK(BM_NoHatch)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hatch)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// A ring 1,000 high with a hole of 600, hatched at a pitch giving
// 4,000,001 lines: arg 0 streamed as the glyph routine does (HatchGlyph),
// arg 1 every crossing collected, then emitted.
void BM_MillionsOfLines(benchmark::State& state) {
    const bool whole = state.range(0) == 1;
    const HatchGrid grid = MakeHatchGrid(1000.0, 1000.0 * 1.75 / 4'000'000);
    GlyphContours ring;
    ring.Add(std::vector<TGlyphPoint>{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    ring.Add(std::vector<TGlyphPoint>{{200, 200}, {200, 800}, {800, 800}, {800, 200}});
    const GlyphPlacement placement{1.0, 1.0, 0.0, 0.0, 0.0};
    const HatchSpan span = HatchSpanCovering(placement, 0.0L, 1000.0L);
    long long segments = 0;
    long long peak = 0;
    for (auto _ : state) {
        segments = 0;
        peakBytes = heldBytes.load();
        const long long before = peakBytes.load();
        HatchHits hits;
        if (whole) {
            for (std::size_t i = 0; i < ring.Count(); ++i)
                CollectHatchHits(hits, grid, ring.Contour(i), placement, span);
            std::vector<HatchSegment> all;
            EmitHatchLines(hits, grid, placement, span, all);
            segments = static_cast<long long>(all.size());
        } else {
            HatchGlyph(hits, grid, ring, placement, span, [&](std::span<const HatchSegment> batch) {
                benchmark::DoNotOptimize(batch.data());
                segments += static_cast<long long>(batch.size());
            });
        }
        peak = peakBytes.load() - before;
    }
    state.counters["lines"] = static_cast<double>(HatchLineCount(grid));
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["peak_bytes"] = static_cast<double>(peak);
}

BENCHMARK(BM_MillionsOfLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_HatchReference(benchmark::State& state) { RunText(state, Mode::Reference); }
// The long way over the 255-character line at the fine pitch takes minutes
// per run; it is measured on "袋文字" and scales with the glyph count.
BENCHMARK(BM_HatchReference)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace rimtext
