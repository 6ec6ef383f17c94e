// The IntelliCAD probe of a CAD-mode run against a stand-in IntelliCAD (a
// window of its class with its MDI client, and its automation object
// Icad.Application): every glyph attaches it and lets it go again, and an
// IntelliCAD window whose object is not to be had ends the run. Run alone:
// such a window is seen by every CAD-mode run of the desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/hostlink/StandInComHost.h"

namespace rimtext {
namespace {

using test::ProgramRun;
using test::RunProgram;
using test::StandInComHost;
using test::StandInDump;

std::filesystem::path Program(const StandInComHost& host) {
    const std::filesystem::path program = host.Folder() / "rimtext-cli.exe";
    std::filesystem::copy_file(StandInComHost::Program().parent_path() / "rimtext-cli.exe", program,
                               std::filesystem::copy_options::overwrite_existing);
    return program;
}

TEST(IntelliCadHostTest, CadModeAttachesIntelliCadForEachGlyph) {
    StandInComHost host("progid\tRimtext.Test.BesideIntelliCad\nclayer\t0\n");
    const std::filesystem::path program = Program(host);
    {
        StandInComHost intellicad("progid\tIcad.Application\nicad-window\n");
        const ProgramRun run =
            RunProgram(program, {L"--cad", L"--progid", host.ProgId(), L"--font", L"IPAGothic", L"AB"});
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_FALSE(host.Dump().entities.empty()) << "IntelliCAD found changes nothing of the lettering";
        EXPECT_EQ(intellicad.Dump().liveObjects, 0) << "its object let go after each glyph";
        EXPECT_TRUE(intellicad.Dump().commands.empty()) << "nothing is ever called on it";
    }
    // The window of IntelliCAD without its running object: the platform's
    // error ends the run.
    StandInComHost::Unregister(L"Icad.Application");
    StandInComHost window("progid\tRimtext.Test.IntelliCadWindowOnly\nicad-window\n");
    const ProgramRun run = RunProgram(program, {L"--cad", L"--progid", host.ProgId(), L"--font", L"IPAGothic", L"AB"});
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("Icad.Application は登録されていません"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace rimtext
