// The whole Create road for a line of 255 characters, next to the bare cost
// of loading the same glyph outlines from FreeType in the same run.
// RoadOverBare takes both turn about in one loop and counts this thread's
// CPU time for each, so that their ratio holds when the machine is busy.
// OverlapCheck and OverlapUnion take the road with and without the union of
// overlapping contours turn about: the share of a run that the check costs
// on glyphs without overlaps, and the cost of the union per glyph that has
// them (Inter draws every glyph of its line so). OffsetGlyphs offsets the
// outlines of a line of 255 glyphs, read once beforehand, by 5 drawing
// units (round joins, each glyph on its own, and merged into one board);
// SignRoad is the whole road with the offset, a 30-degree hatch or a
// column, beside the plain road in the same units.
//
//   build/bin/bench_create --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "glyph/OffsetOutline.h"
#include "create/CreateCommand.h"
#include "host/HostCad.h"
#include "platform/linux/fonts/FontResolver.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"
#include "platform/files/TextEncoding.h"

namespace {

using rimtext::CreateEnvironment;
using rimtext::CreateFields;
using rimtext::CreateUi;
using rimtext::FreeTypeGlyphSource;

std::u16string RepeatTo255(const std::u16string& pattern) {
    std::u16string text;
    while (text.size() < 255) text += pattern;
    text.resize(255);
    return text;
}

const std::u16string kJapanese =
    RepeatTo255(u"いろはにほへとちりぬるをわかよたれそつねならむ袋文字輪郭線曲線分割数傾斜角度横幅係数漢字仮名");
const std::u16string kLatin = RepeatTo255(u"TheQuickBrownFoxJumpsOverTheLazyDogABCDEFGHIJKLMNOPQRSTUVWXYZ");

class DiscardUi final : public CreateUi {
public:
    std::optional<std::filesystem::path> ChooseDxfFile(const std::u16string&) override {
        return std::filesystem::path("/dev/null");
    }
    void ShowMessage(const std::string&) override {}
};

// Counts the document's bytes and drops them: the road is measured, not the disk.
class CountingOutput final : public rimtext::DocumentOutput {
public:
    explicit CountingOutput(std::size_t& bytes) : bytes_(bytes) { bytes_ = 0; }
    void Write(std::string_view bytes) override {
        bytes_ += bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    void Commit() override {}

private:
    std::size_t& bytes_;
};

FreeTypeGlyphSource& Source() {
    static FreeTypeGlyphSource* source = [] {
        rimtext::LoadRimtextFontAliases();
        return new FreeTypeGlyphSource(rimtext::GlyphFontChoice{"IPAPMincho", false, false});
    }();
    return *source;
}

FreeTypeGlyphSource& InterSource() {
    static FreeTypeGlyphSource* source = [] {
        rimtext::LoadRimtextFontAliases();
        return new FreeTypeGlyphSource(rimtext::GlyphFontChoice{"Inter", false, false});
    }();
    return *source;
}

const std::u16string kInterOverlapping = RepeatTo255(u"AGPQRefkt4&");

// One Create command on the text; the document's size.
std::size_t RunRoad(const CreateFields& fields, FreeTypeGlyphSource& glyphs = Source(),
                    rimtext::TextShaper* shaper = nullptr) {
    rimtext::NotRunningHostConnector host;
    DiscardUi ui;
    std::size_t bytes = 0;
    rimtext::RimtextState runState;
    runState.Mode = rimtext::OutputMode::Dxf;
    CreateEnvironment environment(glyphs, host, ui);
    environment.openOutput = [&](const std::filesystem::path&) { return std::make_unique<CountingOutput>(bytes); };
    environment.codePage = &rimtext::ShiftJis();
    environment.shaper = shaper;
    rimtext::RunCreateCommand(runState, fields, rimtext::NumberFormat{}, environment);
    return bytes;
}

void LoadBare(const std::u16string& text) {
    FreeTypeGlyphSource& glyphs = Source();
    for (char16_t c : text) glyphs.LoadGlyphOnly(c);
    glyphs.LoadGlyphOnly(U'A');  // the height reference
}

CreateFields FieldsFor(const std::u16string& text) {
    CreateFields fields;
    fields.text = text;
    return fields;
}

void CreateRoad(benchmark::State& state, const std::u16string& text) {
    const CreateFields fields = FieldsFor(text);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = RunRoad(fields);
    state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(state.iterations() * text.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BareLoad(benchmark::State& state, const std::u16string& text) {
    Source();
    for (auto _ : state) LoadBare(text);
    state.counters["per_glyph"] = benchmark::Counter(static_cast<double>(state.iterations() * text.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void RoadOverBare(benchmark::State& state, const std::u16string& text) {
    const CreateFields fields = FieldsFor(text);
    Source();
    double road = 0.0;
    double bare = 0.0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        benchmark::DoNotOptimize(RunRoad(fields));
        const double between = ThreadSeconds();
        LoadBare(text);
        road += between - start;
        bare += ThreadSeconds() - between;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["road_ms"] = road * 1e3 / runs;
    state.counters["bare_ms"] = bare * 1e3 / runs;
    state.counters["ratio"] = bare > 0.0 ? road / bare : 0.0;
}

// The road with the union of overlapping contours and without it
// (--keep-overlaps), turn about; CPU seconds of this thread for each.
struct TurnAbout {
    double merged = 0.0;
    double kept = 0.0;
};
TurnAbout MergedAndKept(benchmark::State& state, CreateFields fields, FreeTypeGlyphSource& glyphs) {
    TurnAbout seconds;
    for (auto _ : state) {
        fields.keepOverlaps = false;
        const double start = ThreadSeconds();
        benchmark::DoNotOptimize(RunRoad(fields, glyphs));
        const double between = ThreadSeconds();
        fields.keepOverlaps = true;
        benchmark::DoNotOptimize(RunRoad(fields, glyphs));
        seconds.merged += between - start;
        seconds.kept += ThreadSeconds() - between;
    }
    return seconds;
}

void OverlapCheck(benchmark::State& state, const std::u16string& text) {
    CreateFields fields = FieldsFor(text);
    fields.hatch = state.range(0) != 0;
    const TurnAbout seconds = MergedAndKept(state, fields, Source());
    state.counters["share_pct"] = 100.0 * (seconds.merged - seconds.kept) / seconds.merged;
}

void OverlapUnion(benchmark::State& state) {
    CreateFields fields = FieldsFor(kInterOverlapping);
    const TurnAbout seconds = MergedAndKept(state, fields, InterSource());
    const auto glyphs = static_cast<double>(state.iterations() * kInterOverlapping.size());
    state.counters["union_us_per_glyph"] = (seconds.merged - seconds.kept) * 1e6 / glyphs;
    state.counters["road_us_per_glyph"] = seconds.kept * 1e6 / glyphs;
}

// The drawing-unit outlines of each glyph of the line, as the lettering
// writes them.
class GlyphOutlines final : public rimtext::LetteringSink {
public:
    void Polyline(std::span<const Point> vertices) override {
        points_.clear();
        for (const Point& p : vertices) points_.push_back(rimtext::TGlyphPoint{p.x, p.y});
        current_.Add(points_);
    }
    void Line(double, double, double, double) override {}
    void EndGlyph() override {
        glyphs.push_back(current_);
        current_.Clear();
    }
    std::vector<rimtext::GlyphContours> glyphs;

private:
    rimtext::GlyphContours current_;
    std::vector<rimtext::TGlyphPoint> points_;
};

void OffsetGlyphs(benchmark::State& state, const std::u16string& text) {
    GlyphOutlines outlines;
    rimtext::LayOutLettering(Source(), outlines, text, rimtext::LetteringValues{}, "IPAPMincho");
    const bool merged = state.range(0) != 0;
    rimtext::GlyphContours all;
    for (const rimtext::GlyphContours& glyph : outlines.glyphs)
        for (std::size_t i = 0; i < glyph.Count(); ++i) all.Add(glyph.Contour(i));
    std::size_t points = 0;
    for (auto _ : state) {
        points = 0;
        if (merged) {
            points = rimtext::OffsetContours(all, 5.0, rimtext::OffsetJoin::Round).Points().size();
        } else {
            for (const rimtext::GlyphContours& glyph : outlines.glyphs)
                points += rimtext::OffsetContours(glyph, 5.0, rimtext::OffsetJoin::Round).Points().size();
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["glyphs"] = static_cast<double>(outlines.glyphs.size());
    state.counters["outline_points"] = static_cast<double>(all.Points().size());
    state.counters["offset_points"] = static_cast<double>(points);
}

rimtext::TextShaper& Shaper() {
    static rimtext::TextShaper* shaper = Source().OpenShaper().release();
    return *shaper;
}

// The road with one option (0 none, 1 offset 5, 2 hatch at 30 degrees,
// 3 a column); the plain road's time beside it, turn about.
void SignRoad(benchmark::State& state, const std::u16string& text) {
    CreateFields plain = FieldsFor(text);
    CreateFields sign = plain;
    switch (state.range(0)) {
    case 1:
        sign.options.offset = 5.0;
        break;
    case 2:
        plain.hatch = sign.hatch = true;
        sign.options.hatchAngle = 30.0;
        break;
    case 3:
        sign.options.vertical = true;
        break;
    default:
        break;
    }
    double signSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        benchmark::DoNotOptimize(RunRoad(sign, Source(), &Shaper()));
        const double between = ThreadSeconds();
        benchmark::DoNotOptimize(RunRoad(plain));
        signSeconds += between - start;
        plainSeconds += ThreadSeconds() - between;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["sign_ms"] = signSeconds * 1e3 / runs;
    state.counters["plain_ms"] = plainSeconds * 1e3 / runs;
}

BENCHMARK_CAPTURE(CreateRoad, japanese_255, kJapanese)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareLoad, japanese_255, kJapanese)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CreateRoad, latin_255, kLatin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareLoad, latin_255, kLatin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoadOverBare, japanese_255, kJapanese)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RoadOverBare, latin_255, kLatin)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OverlapCheck, japanese_255, kJapanese)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OverlapCheck, latin_255, kLatin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OverlapUnion)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OffsetGlyphs, japanese_255, kJapanese)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SignRoad, japanese_255, kJapanese)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
