// What a run of rimtext-cli costs before it does anything: the shared
// libraries the loader maps, the code that runs before main, and the
// libraries a plain run opens. Counted, never timed (bench_startup times
// the runs).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

const std::filesystem::path kCli = RIMTEXT_CLI;

// The shared libraries a program names (DT_NEEDED), as readelf lists them:
// "... (NEEDED)  Shared library: [libc.so.6]".
std::vector<std::string> NeededLibraries(const std::filesystem::path& file) {
    const test::CommandResult dynamic = test::RunCommand({RIMTEXT_READELF, "-d", file.string()});
    EXPECT_EQ(dynamic.exitCode, 0) << dynamic.output;
    std::vector<std::string> needed;
    std::istringstream lines(dynamic.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        const std::size_t open = line.find('[');
        const std::size_t close = line.rfind(']');
        if (open < close && close != std::string::npos) needed.push_back(line.substr(open + 1, close - open - 1));
    }
    return needed;
}

bool Names(const std::vector<std::string>& libraries, const std::string& prefix) {
    return std::any_of(libraries.begin(), libraries.end(),
                       [&](const std::string& library) { return library.rfind(prefix, 0) == 0; });
}

TEST(Startup, TheToolLoadsNoLibraryItCanCarryOrOpenLater) {
    const std::vector<std::string> needed = NeededLibraries(kCli);
    ASSERT_TRUE(Names(needed, "libc.so")) << "readelf named no libc";
    // Opened when a lookup or a shaped lettering needs them.
    EXPECT_FALSE(Names(needed, "libfontconfig"));
    EXPECT_FALSE(Names(needed, "libharfbuzz"));
#if RIMTEXT_CLI_CARRIES_FREETYPE
    EXPECT_FALSE(Names(needed, "libfreetype"));
    EXPECT_FALSE(Names(needed, "libpng"));
#endif
#if RIMTEXT_CLI_CARRIES_CXX_RUNTIME
    EXPECT_FALSE(Names(needed, "libstdc++"));
    EXPECT_FALSE(Names(needed, "libgcc_s"));
    EXPECT_FALSE(Names(needed, "libpolyclipping"));
#endif
}

// A static constructor in the core runs at every start, whatever the run
// asks for: the cleanup slots of the signal handler once touched sixteen
// pages so.
TEST(Startup, TheCoreRunsNothingBeforeMain) {
    std::istringstream archives(RIMTEXT_CORE_ARCHIVES);
    for (std::string archive; std::getline(archives, archive, '|');) {
        const test::CommandResult symbols = test::RunCommand({RIMTEXT_NM, "-A", archive});
        ASSERT_EQ(symbols.exitCode, 0) << archive << ": " << symbols.output;
        std::istringstream lines(symbols.output);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.find("_GLOBAL__sub_I_"), std::string::npos) << line;
    }
}

// fontconfig's configuration and HarfBuzz stay unopened while the face's
// lookup is answered by an earlier run and nothing is shaped. The loader
// names every library it opens (LD_DEBUG=files).
TEST(Startup, APlainRunOpensNeitherFontconfigNorHarfBuzz) {
    const test::TempDir dir;
    test::ChildProcess::Options options;
    options.environment = {{"XDG_CACHE_HOME", (dir / "cache").string()}};
    auto run = [&](bool traced) {
        options.outputFile = dir / "log";
        options.environment.resize(1);
        if (traced) options.environment.emplace_back("LD_DEBUG", "files");
        test::ChildProcess cli({kCli.string(), "A", "-o", (dir / "a.dxf").string()}, options);
        EXPECT_EQ(test::ExitCodeOf(cli.Wait()), 0) << test::ReadFileBytes(dir / "log");
        return test::ReadFileBytes(dir / "log");
    };
    run(false);
    // An answer is kept once the program's files are two seconds old.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    run(false);
    const std::string loaded = run(true);
    EXPECT_NE(loaded.find("libc.so"), std::string::npos) << "no trace of the loader";
    EXPECT_EQ(loaded.find("libfontconfig"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libharfbuzz"), std::string::npos) << loaded;
    // Nor iconv's modules: the layer name "0" is ASCII.
    EXPECT_EQ(loaded.find("gconv"), std::string::npos) << loaded;
}

}  // namespace
}  // namespace rimtext
