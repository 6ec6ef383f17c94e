// One glyph of many contours through the glyph routine, as a hostile font
// would hand it over: a grid of pentagrams, each crossing itself and its
// neighbours (the union's and the overlap test's worst case), and a grid of
// squares that keep apart (the hatching's many-contour case). Each with and
// without hatching (H = 200, pitch 2).
//
// BoardGrowth offsets the merged board of 1,000 and 4,000 glyphs in a row,
// turn about, as a ratio.
//
// SquaresGrowth runs 2,000 and 10,000 squares apart turn about, through the
// glyph routine (the nesting test) and through OrientByNesting, and reports
// the ratio of their times: 5 for a cost that grows with the count.
// OffsetStackedStars offsets 2,000 stars laid over one another as read (as
// --keep-overlaps hands them to the offset).
//
//   build/bin/bench_overlaps --benchmark_counters_tabular=true
//
//   Args: contours, hatch (0/1)

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <cstdint>
#include <vector>

#include "glyph/ContourDirection.h"
#include "glyph/OffsetOutline.h"
#include "lettering/OutlineGlyph.h"
#include "fixtures/OutlineBuilder.h"

namespace rimtext {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A coordinate on the outline's 1/64 grid, as hinted outlines come.
double OnGrid(double v) { return std::round(v * 64.0) / 64.0; }

// Pentagrams of the given radius with their middles on a square grid of
// the given pitch, `count` of them.
std::vector<std::uint8_t> Pentagrams(int count, double radius, double pitch) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(count)));
    test::OutlineBuilder builder;
    for (int n = 0; n < count; ++n) {
        const double cx = pitch * (n % columns), cy = pitch * (n / columns);
        test::Points star;
        for (int k = 0; k < 5; ++k) {
            const double angle = kPi / 2 - k * 4 * kPi / 5;
            star.push_back({OnGrid(cx + radius * std::cos(angle)), OnGrid(cy + radius * std::sin(angle))});
        }
        builder.Contour(star[0]).Line(test::Points(star.begin() + 1, star.end()));
    }
    return builder.Bytes();
}

// Squares of side 2.25 on a grid of pitch 2.75: no two meet, and with 10,000
// of them every one lies across a hatch line.
std::vector<std::uint8_t> SquaresApart(int count) {
    const int columns = static_cast<int>(std::ceil(std::sqrt(count)));
    test::OutlineBuilder builder;
    for (int n = 0; n < count; ++n) {
        const double x = 2.75 * (n % columns), y = 2.75 * (n / columns);
        builder.Contour({x, y}).Line({{x, y + 2.25}, {x + 2.25, y + 2.25}, {x + 2.25, y}});
    }
    return builder.Bytes();
}

class OneGlyph final : public GlyphSource {
public:
    explicit OneGlyph(std::vector<std::uint8_t> outline) : outline_(std::move(outline)) {}
    std::vector<std::uint8_t> GetGlyphOutline(char32_t) override { return outline_; }
    int GetCharWidth(char32_t) override { return 200; }

private:
    std::vector<std::uint8_t> outline_;
};

class CountingSink final : public LetteringSink {
public:
    void Polyline(std::span<const Point> vertices) override { records += 1 + vertices.size(); }
    void Line(double, double, double, double) override { ++records; }
    std::size_t records = 0;
};

void RunGlyph(benchmark::State& state, std::vector<std::uint8_t> outline) {
    OneGlyph source(std::move(outline));
    const bool hatch = state.range(1) != 0;
    std::size_t records = 0;
    for (auto _ : state) {
        CountingSink sink;
        GlyphRunContext context{
            .source = source, .writer = sink, .building = true, .hatch = hatch, .hatchGrid = MakeHatchGrid(200.0, 2.0)};
        OutlineGlyph(context, U'A', GlyphOrigin{}, 5, 1.0, 1.0, 0.0);
        records = sink.records;
    }
    state.counters["records"] = static_cast<double>(records);
}

// Each star crosses itself and every other star: the union's and the
// overlap test's worst case.
void StackedStars(benchmark::State& state) { RunGlyph(state, Pentagrams(static_cast<int>(state.range(0)), 100, 1)); }
// Each star crosses itself and its neighbours only.
void StarGrid(benchmark::State& state) { RunGlyph(state, Pentagrams(static_cast<int>(state.range(0)), 4, 6)); }
void SeparateSquares(benchmark::State& state) { RunGlyph(state, SquaresApart(static_cast<int>(state.range(0)))); }

// The thread's CPU time: other programs on the machine do not count.
double Seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t GlyphRecords(GlyphSource& source) {
    CountingSink sink;
    GlyphRunContext context{.source = source, .writer = sink, .building = true, .hatchGrid = MakeHatchGrid(200.0, 2.0)};
    OutlineGlyph(context, U'A', GlyphOrigin{}, 5, 1.0, 1.0, 0.0);
    return sink.records;
}

GlyphContours ContoursOf(const std::vector<std::uint8_t>& outline) {
    GlyphContours contours;
    for (const test::Points& contour : test::WalkAll(outline, 5)) contours.Add(contour);
    return contours;
}

// Arg: 0 the glyph routine, 1 OrientByNesting.
void SquaresGrowth(benchmark::State& state) {
    const bool orient = state.range(0) != 0;
    OneGlyph few(SquaresApart(2000)), many(SquaresApart(10000));
    const GlyphContours fewContours = ContoursOf(SquaresApart(2000)), manyContours = ContoursOf(SquaresApart(10000));
    double fewSeconds = 0.0, manySeconds = 0.0;
    for (auto _ : state) {
        const double start = Seconds();
        if (orient)
            benchmark::DoNotOptimize(OrientByNesting(fewContours, true).Count());
        else
            benchmark::DoNotOptimize(GlyphRecords(few));
        const double between = Seconds();
        if (orient)
            benchmark::DoNotOptimize(OrientByNesting(manyContours, true).Count());
        else
            benchmark::DoNotOptimize(GlyphRecords(many));
        fewSeconds += between - start;
        manySeconds += Seconds() - between;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ms_2000"] = fewSeconds * 1e3 / runs;
    state.counters["ms_10000"] = manySeconds * 1e3 / runs;
    state.counters["ratio"] = manySeconds / fewSeconds;
}

void OffsetStackedStars(benchmark::State& state) {
    const GlyphContours stars = ContoursOf(Pentagrams(static_cast<int>(state.range(0)), 100, 1));
    std::size_t points = 0;
    for (auto _ : state) {
        points = OffsetContours(stars, 5.0, OffsetJoin::Round).Points().size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["offset_points"] = static_cast<double>(points);
}

// The merged board of a line of lettering: `count` ringed squares in a row,
// close enough for their offsets to meet, as one set of contours.
GlyphContours RingedSquaresInARow(int count) {
    GlyphContours row;
    for (int i = 0; i < count; ++i) {
        const double x = 12.0 * i;
        row.Add(std::vector<TGlyphPoint>{{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}});
        row.Add(std::vector<TGlyphPoint>{{x + 3, 3}, {x + 3, 7}, {x + 7, 7}, {x + 7, 3}});
    }
    return row;
}

// 1,000 and 4,000 glyphs of a merged board, turn about: along a line the
// overlap check, the nesting and the grouping must not try every contour
// against every other (4 would be linear).
void BoardGrowth(benchmark::State& state) {
    const GlyphContours few = RingedSquaresInARow(1000), many = RingedSquaresInARow(4000);
    double fewSeconds = 0.0, manySeconds = 0.0;
    for (auto _ : state) {
        const double start = Seconds();
        benchmark::DoNotOptimize(OffsetContours(few, 3.0, OffsetJoin::Round).Count());
        const double between = Seconds();
        benchmark::DoNotOptimize(OffsetContours(many, 3.0, OffsetJoin::Round).Count());
        fewSeconds += between - start;
        manySeconds += Seconds() - between;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ms_1000"] = fewSeconds * 1e3 / runs;
    state.counters["ms_4000"] = manySeconds * 1e3 / runs;
    state.counters["ratio"] = manySeconds / fewSeconds;
}

BENCHMARK(StackedStars)->ArgsProduct({{200, 400, 2000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(StarGrid)->ArgsProduct({{2000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(SeparateSquares)->ArgsProduct({{2000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(SquaresGrowth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BoardGrowth)->Unit(benchmark::kMillisecond);
BENCHMARK(OffsetStackedStars)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace rimtext
