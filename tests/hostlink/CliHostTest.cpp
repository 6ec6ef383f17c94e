// rimtext-cli.exe in CAD mode and --convert against the stand-in host: the
// lettering the host inserts is the file rimtext-cli.exe writes with -o,
// at the host's point or at the TEXT's, on the host's layer or the TEXT's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hostlink/StandInComHost.h"

namespace rimtext {
namespace {

using test::ProgramRun;
using test::ReadBytes;
using test::RunProgram;
using test::StandInComHost;
using test::StandInDump;
using test::Utf8;

std::size_t Count(const std::string& bytes, const std::string& entity) {
    std::size_t count = 0;
    // Group codes stand right-aligned in three columns.
    const std::string needle = "\n  0\r\n" + entity + "\r\n";
    for (std::size_t at = bytes.find(needle); at != std::string::npos; at = bytes.find(needle, at + 1)) ++count;
    return count;
}

// The first vertex's point of a DXF file as rimtext writes it.
std::pair<double, double> FirstVertex(const std::string& bytes) {
    const std::size_t vertex = bytes.find("\n  0\r\nVERTEX\r\n");
    const std::size_t x = bytes.find("\n 10\r\n", vertex);
    const std::size_t y = bytes.find("\n 20\r\n", vertex);
    return {std::stod(bytes.substr(x + 6, 20)), std::stod(bytes.substr(y + 6, 20))};
}

// The program in the stand-in's folder of its own, so that its CAD-mode
// file beside it is this test's.
class CliHostTest : public ::testing::Test {
protected:
    std::filesystem::path Program(const StandInComHost& host) {
        const std::filesystem::path program = host.Folder() / "rimtext-cli.exe";
        std::filesystem::copy_file(StandInComHost::Program().parent_path() / "rimtext-cli.exe", program,
                                   std::filesystem::copy_options::overwrite_existing);
        return program;
    }
};

constexpr char kStyles[] =
    "style\tStandard\t\t-\t-\n"
    "style\tGothic\tIPAGothic\t-\t-\n";

TEST_F(CliHostTest, CadModeInsertsWhatItWouldWriteOnTheHostsLayer) {
    StandInComHost host("progid\tRimtext.Test.CliCad\nclayer\t\"看板\"\ninsert-point\t100\t50\n" +
                        std::string(kStyles));
    const std::filesystem::path program = Program(host);
    const ProgramRun cad =
        RunProgram(program, {L"--cad", L"--progid", host.ProgId(), L"--font", L"IPAGothic", L"--hatch", L"Ab"});
    ASSERT_EQ(cad.exitCode, 0u) << cad.output;
    const std::filesystem::path cadFile = host.Folder() / "rimtext-cli.dxf";
    EXPECT_EQ(cad.output, Utf8(cadFile.wstring()) + "\n");

    const ProgramRun file = RunProgram(program, {L"--font", L"IPAGothic", L"--hatch", L"--layer", L"看板", L"Ab", L"-o",
                                                 (host.Folder() / L"file.dxf").wstring()});
    ASSERT_EQ(file.exitCode, 0u) << file.output;
    const std::string written = ReadBytes(host.Folder() / "file.dxf");
    EXPECT_EQ(ReadBytes(cadFile), written) << "the file CAD mode inserts is the one -o writes";

    const StandInDump dump = host.Dump();
    ASSERT_EQ(dump.commands.size(), 1u);
    EXPECT_EQ(dump.commands[0], "-INSERT \"*" + Utf8(cadFile.wstring()) + "\"\\rS 1 R 0\\r");
    const std::size_t polylines = Count(written, "POLYLINE"), lines = Count(written, "LINE");
    ASSERT_GT(polylines, 2u);
    ASSERT_GT(lines, 10u);
    ASSERT_EQ(dump.entities.size(), polylines + lines);
    for (const StandInDump::Entity& entity : dump.entities) EXPECT_EQ(entity.layer, "看板");
    const auto [x, y] = FirstVertex(written);
    ASSERT_GE(dump.entities[0].coordinates.size(), 2u);
    EXPECT_NEAR(dump.entities[0].coordinates[0], x + 100, 1e-9);
    EXPECT_NEAR(dump.entities[0].coordinates[1], y + 50, 1e-9);
    EXPECT_EQ(dump.liveObjects, 0);
}

TEST_F(CliHostTest, ACancelledInsertionIsNotReportedAsInserted) {
    StandInComHost host("progid\tRimtext.Test.CliCancel\nclayer\t0\ncancel-inserts\n" + std::string(kStyles));
    const ProgramRun cad =
        RunProgram(Program(host), {L"--cad", L"--progid", host.ProgId(), L"--font", L"IPAGothic", L"A"});
    EXPECT_EQ(cad.exitCode, 3u) << cad.output;
    EXPECT_NE(cad.output.find("袋文字が図面に入りませんでした"), std::string::npos) << cad.output;
    EXPECT_TRUE(host.Dump().entities.empty());
}

TEST_F(CliHostTest, ConvertLettersThePickedTextAtItsPointAndErasesIt) {
    StandInComHost host("progid\tRimtext.Test.CliConvert\nclayer\t0\n" + std::string(kStyles) +
                        "text\t1001\t看板\tGothic\t10\t20\t0\t1.5707963267948966\t2.5\t0.8\t0\t0\t0\t0\t0\t0\tAb\n"
                        "pick\t1001\n");
    const std::filesystem::path program = Program(host);
    const ProgramRun convert = RunProgram(program, {L"--convert", L"--progid", host.ProgId()});
    ASSERT_EQ(convert.exitCode, 0u) << convert.output;
    EXPECT_NE(convert.output.find("converted=yes\nheight=2.5\nwidth=0.80\noblique=0.0\ntext=Ab\nfont=IPAGothic\n"),
              std::string::npos)
        << convert.output;
    EXPECT_NE(convert.output.find("layer=看板\n"), std::string::npos) << convert.output;

    const StandInDump dump = host.Dump();
    ASSERT_EQ(dump.prompts.size(), 1u);
    EXPECT_EQ(dump.prompts[0], "変換する TEXT を選択 : ");
    ASSERT_EQ(dump.commands.size(), 1u);
    const std::filesystem::path cadFile = host.Folder() / "rimtext-cli.dxf";
    EXPECT_EQ(dump.commands[0], "-INSERT \"*" + Utf8(cadFile.wstring()) + "\"\\r10,20\\r1\\r90\\r");
    EXPECT_EQ(dump.erased, (std::vector<std::int64_t>{1001}));
    const std::string written = ReadBytes(cadFile);
    ASSERT_EQ(dump.entities.size(), Count(written, "POLYLINE") + Count(written, "LINE"));
    // Turned by the TEXT's 90 degrees, then moved to its point.
    const auto [x, y] = FirstVertex(written);
    EXPECT_NEAR(dump.entities[0].coordinates[0], 10 - y, 1e-9);
    EXPECT_NEAR(dump.entities[0].coordinates[1], 20 + x, 1e-9);
    for (const StandInDump::Entity& entity : dump.entities) EXPECT_EQ(entity.layer, "看板");
}

TEST_F(CliHostTest, AShapeFontTextIsConvertedOnlyWhenTheAnswerIsYes) {
    const std::string script = "progid\tRimtext.Test.CliShape\nclayer\t0\n" + std::string(kStyles) +
                               "text\t1001\t0\tStandard\t0\t0\t0\t0\t2.5\t1\t0\t0\t0\t0\t0\t0\tAb\n"
                               "pick\t1001\npick\t1001\n";
    StandInComHost host(script);
    const std::filesystem::path program = Program(host);
    const ProgramRun no = RunProgram(program, {L"--convert", L"--progid", host.ProgId(), L"--answer", L"no"});
    EXPECT_EQ(no.exitCode, 0u) << no.output;
    EXPECT_NE(no.output.find("converted=no"), std::string::npos) << no.output;
    EXPECT_TRUE(host.Dump().commands.empty());
    EXPECT_TRUE(host.Dump().erased.empty());

    const ProgramRun yes =
        RunProgram(program, {L"--convert", L"--progid", host.ProgId(), L"--answer", L"yes", L"--font", L"IPAGothic"});
    EXPECT_EQ(yes.exitCode, 0u) << yes.output;
    EXPECT_NE(yes.output.find("converted=yes"), std::string::npos) << yes.output;
    EXPECT_EQ(host.Dump().erased, (std::vector<std::int64_t>{1001}));
}

// BricsCAD's own ProgID, as a user's machine has it: no option, the
// interfaces asked by their identities. The only test that registers it.
TEST_F(CliHostTest, TheDefaultHostIsBricscad) {
    StandInComHost host("progid\tBricscadApp.AcadApplication\nclayer\t図面枠\n" + std::string(kStyles));
    const ProgramRun cad = RunProgram(Program(host), {L"--cad", L"--font", L"IPAGothic", L"A"});
    EXPECT_EQ(cad.exitCode, 0u) << cad.output;
    const StandInDump dump = host.Dump();
    ASSERT_FALSE(dump.entities.empty());
    EXPECT_EQ(dump.entities[0].layer, "図面枠");
    EXPECT_EQ(dump.liveObjects, 0);
}

}  // namespace
}  // namespace rimtext
