// Start-up of a run. In this process: the face lookup on a configuration
// built from nothing (as a process's first lookup builds it), the font's
// opening, and both. As whole runs of rimtext-cli beside this program: one
// letter and the 255-character Japanese line written to a file (its fsync
// included), and --version, the cost of starting the program at all. The
// whole runs count the child's CPU time (cpu_ms) besides the time they take;
// OverlapCheckInWholeRun gives the share of such a run that the check for
// overlapping contours costs (share_pct).
//
//   build/bin/bench_startup --benchmark_counters_tabular=true
//   RIMTEXT_BENCH_CLI=/other/build/bin/rimtext-cli build/bin/bench_startup --benchmark_filter=WholeRun

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Utf.h"
#include "platform/fonts/FontResolver.h"
#include "platform/fonts/FreeTypeGlyphSource.h"

extern char** environ;

namespace {

using rimtext::FreeTypeGlyphSource;
using rimtext::GlyphFontChoice;

const GlyphFontChoice kAliasFace{"ＭＳ Ｐ明朝", false, false};  // the tool's default, through the alias file
const GlyphFontChoice kPlainFace{"DejaVu Sans", false, false};

void LookupAndOpen(benchmark::State& state, const GlyphFontChoice& face) {
    for (auto _ : state) {
        rimtext::ForgetFontConfiguration();
        FreeTypeGlyphSource glyphs(face);
        benchmark::DoNotOptimize(glyphs.GetCharWidth(U'A'));
    }
}

void LookupOnly(benchmark::State& state, const GlyphFontChoice& face) {
    for (auto _ : state) {
        rimtext::ForgetFontConfiguration();
        benchmark::DoNotOptimize(rimtext::ResolveFont(face.face, face.bold, face.italic));
    }
}

void OpenOnly(benchmark::State& state, const GlyphFontChoice& face) {
    const rimtext::ResolvedFont font = rimtext::ResolveFont(face.face, face.bold, face.italic);
    for (auto _ : state) {
        FreeTypeGlyphSource glyphs(font);
        benchmark::DoNotOptimize(glyphs.GetCharWidth(U'A'));
    }
}

BENCHMARK_CAPTURE(LookupAndOpen, alias_face, kAliasFace)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupAndOpen, plain_face, kPlainFace)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupOnly, alias_face, kAliasFace)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenOnly, alias_face, kAliasFace)->Unit(benchmark::kMillisecond);

// ---- Whole runs ----

// RIMTEXT_BENCH_CLI names another build's tool, for before and after.
std::filesystem::path Cli() {
    if (const char* other = std::getenv("RIMTEXT_BENCH_CLI")) return other;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "rimtext-cli";
}

std::string JapaneseLine() {
    const std::u32string pattern =
        U"いろはにほへとちりぬるをわかよたれそつねならむ袋文字輪郭線曲線分割数傾斜角度横幅係数漢字仮名";
    std::string text;
    for (std::size_t i = 0; i < 255; ++i) rimtext::AppendUtf8(text, pattern[i % pattern.size()]);
    return text;
}

// Runs the tool once, its output to /dev/null; the child's CPU time in
// seconds, or a negative number when it failed.
double RunOnce(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = Cli().string();
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A private folder for the runs' files, gone with the benchmark.
class RunFolder {
public:
    RunFolder()
        : path_(std::filesystem::temp_directory_path() / ("rimtext-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~RunFolder() { std::filesystem::remove_all(path_); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // The arguments with OUT turned into a file in the folder.
    std::vector<std::string> WithOutput(std::vector<std::string> arguments) const {
        for (std::string& argument : arguments)
            if (argument == "OUT") argument = (path_ / "run.dxf").string();
        return arguments;
    }

private:
    std::filesystem::path path_;
};

void WholeRun(benchmark::State& state, const std::vector<std::string>& arguments) {
    const RunFolder folder;
    const std::vector<std::string> withOutput = folder.WithOutput(arguments);
    double cpu = 0.0;
    for (auto _ : state) {
        const double used = RunOnce(withOutput);
        if (used < 0) {
            state.SkipWithError("rimtext-cli failed");
            break;
        }
        cpu += used;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

// The overlap check's share of a whole run on the Japanese line, whose
// glyphs have no overlaps: runs with the check and with --keep-overlaps,
// turn about, so that the machine's moods fall on both alike. The share is
// the median of the pairs' differences over the median run: a run another
// process held up does not count.
void OverlapCheckInWholeRun(benchmark::State& state) {
    const RunFolder folder;
    const std::vector<std::string> checked = folder.WithOutput({JapaneseLine(), "-o", "OUT"});
    const std::vector<std::string> kept = folder.WithOutput({"--keep-overlaps", JapaneseLine(), "-o", "OUT"});
    std::vector<double> runs;
    std::vector<double> differences;
    for (auto _ : state) {
        const double withCheck = RunOnce(checked);
        const double without = RunOnce(kept);
        if (withCheck < 0 || without < 0) {
            state.SkipWithError("rimtext-cli failed");
            return;
        }
        runs.push_back(withCheck);
        differences.push_back(withCheck - without);
    }
    auto median = [](std::vector<double>& values) {
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    const double run = median(runs);
    const double check = median(differences);
    state.counters["cpu_ms"] = run * 1e3;
    state.counters["check_cpu_ms"] = check * 1e3;
    state.counters["share_pct"] = run > 0 ? 100.0 * check / run : 0.0;
}

BENCHMARK_CAPTURE(WholeRun, version, std::vector<std::string>{"--version"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(WholeRun, one_letter, std::vector<std::string>{"A", "-o", "OUT"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(WholeRun, japanese_255, std::vector<std::string>{JapaneseLine(), "-o", "OUT"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(OverlapCheckInWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace
