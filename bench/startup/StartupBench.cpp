// Start-up of a run. In this process: the face lookup on a configuration
// built from nothing (as a process's first lookup builds it when no earlier
// run kept its answer) and from the answer kept (kept_pct says how many
// lookups it answered: none while a font file or folder changed within the
// last two seconds), the font's opening, and both. As whole runs of rimtext-cli beside this program: one
// letter and the 255-character Japanese line written to a file (its fsync
// included), and --version, the cost of starting the program at all. The
// whole runs count the child's CPU time (cpu_ms) besides the time they take;
// OverlapCheckInWholeRun gives the share of such a run that the check for
// overlapping contours costs (share_pct). OneLetterOverTrue sets a one-letter
// run against /bin/true, the floor of starting any program, turn about
// (ratio), and beside them the least program that does a run's work
// (bench_startup_floor: the face, its glyph, the file synced), as near to
// /bin/true as a run could come (floor_ratio). The runs keep their font
// cache in a folder of their own, filled by a first run before the timing,
// as a user's earlier runs have filled theirs; one_letter_no_cache empties
// it before every run.
//
//   build/bin/bench_startup --benchmark_counters_tabular=true
//   RIMTEXT_BENCH_CLI=/other/build/bin/rimtext-cli build/bin/bench_startup --benchmark_filter=WholeRun
//
// The 255-character line against ezdxf's text2path, both as whole processes,
// is bench/startup/bench_line_vs_ezdxf.py (one side is Python).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/Utf.h"
#include "platform/linux/fonts/FontResolver.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"

extern char** environ;

namespace {

using rimtext::FreeTypeGlyphSource;
using rimtext::GlyphFontChoice;

const GlyphFontChoice kAliasFace{"ＭＳ Ｐ明朝", false, false};  // the tool's default, through the alias file
const GlyphFontChoice kPlainFace{"DejaVu Sans", false, false};

// Where the lookups come from: a configuration built from nothing, as a
// process's first lookup builds it when no earlier run kept the answer, or
// the answer an earlier run kept.
enum class Lookup { Built, Kept };

void Prepare(Lookup lookup, const GlyphFontChoice& face) {
    rimtext::ForgetFontConfiguration();
    if (lookup == Lookup::Built) {
        rimtext::DropKeptFontAnswers();
    } else {
        rimtext::ResolveFont(face.face, face.bold, face.italic);  // kept, once its files are settled
        rimtext::ForgetFontConfiguration();
    }
}

void LookupAndOpen(benchmark::State& state, const GlyphFontChoice& face, Lookup lookup) {
    Prepare(lookup, face);
    for (auto _ : state) {
        rimtext::ForgetFontConfiguration();
        if (lookup == Lookup::Built) rimtext::DropKeptFontAnswers();
        FreeTypeGlyphSource glyphs(face);
        benchmark::DoNotOptimize(glyphs.GetCharWidth(U'A'));
    }
}

void LookupOnly(benchmark::State& state, const GlyphFontChoice& face, Lookup lookup) {
    Prepare(lookup, face);
    const rimtext::FontLookupCounts before = rimtext::CountFontLookups();
    for (auto _ : state) {
        rimtext::ForgetFontConfiguration();
        if (lookup == Lookup::Built) rimtext::DropKeptFontAnswers();
        benchmark::DoNotOptimize(rimtext::ResolveFont(face.face, face.bold, face.italic));
    }
    const rimtext::FontLookupCounts after = rimtext::CountFontLookups();
    const int kept = after.keptAnswers - before.keptAnswers;
    state.counters["kept_pct"] = 100.0 * kept / std::max(1, kept + after.builds - before.builds);
}

void OpenOnly(benchmark::State& state, const GlyphFontChoice& face) {
    const rimtext::ResolvedFont font = rimtext::ResolveFont(face.face, face.bold, face.italic);
    for (auto _ : state) {
        FreeTypeGlyphSource glyphs(font);
        benchmark::DoNotOptimize(glyphs.GetCharWidth(U'A'));
    }
}

BENCHMARK_CAPTURE(LookupAndOpen, alias_face, kAliasFace, Lookup::Built)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupAndOpen, plain_face, kPlainFace, Lookup::Built)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupAndOpen, alias_face_kept, kAliasFace, Lookup::Kept)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupOnly, alias_face, kAliasFace, Lookup::Built)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LookupOnly, alias_face_kept, kAliasFace, Lookup::Kept)->Unit(benchmark::kMillisecond);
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

// A private folder for the runs' files and their font cache, gone with the
// benchmark.
class RunFolder {
public:
    RunFolder() : path_(std::filesystem::temp_directory_path() / ("rimtext-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (std::string_view(*variable).substr(0, 15) != "XDG_CACHE_HOME=") environment_.emplace_back(*variable);
        environment_.push_back("XDG_CACHE_HOME=" + CacheFolder().string());
    }
    ~RunFolder() { std::filesystem::remove_all(path_); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // The file the runs write.
    std::filesystem::path Output() const { return path_ / "run.dxf"; }

    // The arguments with OUT turned into that file.
    std::vector<std::string> WithOutput(std::vector<std::string> arguments) const {
        for (std::string& argument : arguments)
            if (argument == "OUT") argument = Output().string();
        return arguments;
    }

    std::filesystem::path CacheFolder() const { return path_ / "cache"; }
    void ForgetCache() const { std::filesystem::remove_all(CacheFolder()); }

    // The caller's environment with the folder's cache.
    const std::vector<std::string>& Environment() const { return environment_; }

private:
    std::filesystem::path path_;
    std::vector<std::string> environment_;
};

struct RunTimes {
    double wall = -1.0;  // seconds from the start to the reaping
    double cpu = -1.0;   // the child's user and system time
};

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs a program once, its output to /dev/null; negative times when it
// failed.
RunTimes RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                    const RunFolder& folder) {
    std::vector<char*> argv;
    std::string name = program.string();
    argv.push_back(name.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = folder.Environment();
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = Now();
    const int spawned = posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const double end = Now();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {end - start, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// rimtext-cli once; the child's CPU time in seconds, negative when it failed.
double RunOnce(const std::vector<std::string>& arguments, const RunFolder& folder) {
    return RunProgram(Cli(), arguments, folder).cpu;
}

// The runs a user made before: the second keeps the face lookup's answer
// even where the program or its fonts are too fresh for the first to keep
// it (a file changed within two seconds).
bool WarmUp(const std::vector<std::string>& arguments, const RunFolder& folder) {
    if (RunOnce(arguments, folder) < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    return RunOnce(arguments, folder) >= 0;
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// A whole run as the user meets it: the font cache filled by an earlier
// run, or (warmCache false) empty, as after fonts were installed.
void WholeRun(benchmark::State& state, const std::vector<std::string>& arguments, bool warmCache) {
    const RunFolder folder;
    const std::vector<std::string> withOutput = folder.WithOutput(arguments);
    if (warmCache && !WarmUp(withOutput, folder)) {
        state.SkipWithError("rimtext-cli failed");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        if (!warmCache) {
            state.PauseTiming();
            folder.ForgetCache();
            state.ResumeTiming();
        }
        const double used = RunOnce(withOutput, folder);
        if (used < 0) {
            state.SkipWithError("rimtext-cli failed");
            break;
        }
        cpu += used;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

// The least program that does a run's work, beside this one
// (StartupFloor.cpp).
std::filesystem::path FloorProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_startup_floor";
}

// A one-letter run, the floor under it (the face opened, its glyph loaded,
// a file of the run's size written and synced) and /bin/true, turn about,
// each first in every third round: the ratios of the median times, which a
// busy machine moves far less than any one time. floor_ratio is as near to
// /bin/true as a run could come on this machine.
void OneLetterOverTrue(benchmark::State& state) {
    const RunFolder folder;
    const std::vector<std::string> letter = folder.WithOutput({"A", "-o", "OUT"});
    if (!WarmUp(letter, folder)) {
        state.SkipWithError("rimtext-cli failed");
        return;
    }
    std::error_code error;
    const auto bytes = std::filesystem::file_size(folder.Output(), error);
    const std::vector<std::string> floorArguments = folder.WithOutput(
        {rimtext::ResolveFont(kAliasFace.face, false, false).file.string(), "A", std::to_string(bytes), "OUT"});
    const std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> programs{
        {Cli(), letter}, {FloorProgram(), floorArguments}, {"/bin/true", {}}};
    std::vector<double> times[3];
    for (auto _ : state) {
        const std::size_t first = times[0].size() % 3;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t which = (first + k) % 3;
            const RunTimes run = RunProgram(programs[which].first, programs[which].second, folder);
            if (run.wall < 0) {
                state.SkipWithError((programs[which].first.string() + " failed").c_str());
                return;
            }
            times[which].push_back(run.wall);
        }
    }
    const double run = Median(times[0]);
    const double floor = Median(times[1]);
    const double trueRun = Median(times[2]);
    state.counters["cli_ms"] = run * 1e3;
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["true_ms"] = trueRun * 1e3;
    state.counters["ratio"] = trueRun > 0 ? run / trueRun : 0.0;
    state.counters["floor_ratio"] = trueRun > 0 ? floor / trueRun : 0.0;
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
    if (!WarmUp(checked, folder)) {
        state.SkipWithError("rimtext-cli failed");
        return;
    }
    std::vector<double> runs;
    std::vector<double> differences;
    for (auto _ : state) {
        const double withCheck = RunOnce(checked, folder);
        const double without = RunOnce(kept, folder);
        if (withCheck < 0 || without < 0) {
            state.SkipWithError("rimtext-cli failed");
            return;
        }
        runs.push_back(withCheck);
        differences.push_back(withCheck - without);
    }
    const double run = Median(runs);
    const double check = Median(differences);
    state.counters["cpu_ms"] = run * 1e3;
    state.counters["check_cpu_ms"] = check * 1e3;
    state.counters["share_pct"] = run > 0 ? 100.0 * check / run : 0.0;
}

BENCHMARK_CAPTURE(WholeRun, version, std::vector<std::string>{"--version"}, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(WholeRun, one_letter, std::vector<std::string>{"A", "-o", "OUT"}, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(WholeRun, one_letter_no_cache, std::vector<std::string>{"A", "-o", "OUT"}, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(WholeRun, japanese_255, std::vector<std::string>{JapaneseLine(), "-o", "OUT"}, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(OneLetterOverTrue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

BENCHMARK(OverlapCheckInWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace
