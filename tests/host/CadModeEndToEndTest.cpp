// CAD mode and the TEXT conversion end to end: the command-line tool (or
// the Create command in-process) against the stand-in host on a drawing
// made with ezdxf, read back with ezdxf afterwards.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <sstream>
#include <thread>

#include "base/Utf.h"
#include "convert/TextConversion.h"
#include "create/CreateCommand.h"
#include "platform/linux/fonts/FreeTypeGlyphSource.h"
#include "platform/files/FileLock.h"
#include "platform/linux/hostlink/HostTransport.h"
#include "platform/files/OutputFile.h"
#include "platform/files/TextEncoding.h"
#include "tests/host/HostFixture.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;
using test::DumpDrawing;
using test::EntitiesOn;
using test::HostTest;
using test::Json;
using test::RunCommand;

// "key=value" lines of the tool's conversion report.
std::map<std::string, std::string> Report(const std::string& output) {
    // Lines without '=', such as the file name or a notice, are passed over, so the whole output
    // of a run can be handed in. A key that was not reported reads as an empty string through
    // operator[], so the comparison fails instead of throwing.
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // A last line without a newline still counts: end becomes the size, start then goes one
        // past it, and the loop ends.
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        const std::size_t eq = line.find('=');
        // The split is at the first '=', so a value may hold one itself: "text=a=b" gives "a=b"
        // under "text". If a key comes twice, the later line wins.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return values;
}

struct Point {
    double x, y;
};

// Takes x and y of the first vertex and leaves any further coordinate out. The entity must have at
// least one point.
Point FirstPoint(const Json& entity) { return {entity["points"][0][0], entity["points"][0][1]}; }

// The lettering file's polylines, placed as the host was told to place them.
void ExpectPlaced(const std::vector<Json>& file, const std::vector<Json>& inserted, Point at, double degrees) {
    // Two empty lists would agree with each other and prove nothing. A failed ASSERT here leaves
    // only this helper; the calling test goes on with its next line.
    ASSERT_FALSE(file.empty());
    // The loop below indexes both lists with one counter, so unequal lengths have to stop it
    // first.
    ASSERT_EQ(file.size(), inserted.size());
    // The file's points are turned about the file's origin and then moved to the insertion point.
    // With at = (100, 50) and 90 degrees, a file point (2, 0) must be found at (100, 52).
    const double c = std::cos(degrees * M_PI / 180.0), s = std::sin(degrees * M_PI / 180.0);
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Polylines are paired by their position in the two lists, so the host has to keep the
        // file's order. Only the first vertex is compared by place; the remaining ones are
        // compared by number alone.
        const Point p = FirstPoint(file[i]);
        const Point q = FirstPoint(inserted[i]);
        EXPECT_NEAR(q.x, at.x + p.x * c - p.y * s, 1e-6) << "polyline " << i;
        EXPECT_NEAR(q.y, at.y + p.x * s + p.y * c, 1e-6) << "polyline " << i;
        EXPECT_EQ(inserted[i]["points"].size(), file[i]["points"].size());
    }
}

// Handles are compared as text, in the spelling MakeDrawing and the dump give them. Tests use this
// to tell whether a picked TEXT is still in the drawing.
bool HasHandle(const Json& drawing, const std::string& handle) {
    for (const Json& entity : drawing["entities"])
        if (entity["handle"] == handle) return true;
    return false;
}

// Adds nothing to HostTest. It gives these tests their suite name and serves as the base of the
// parameterized suites below.
class CadModeTest : public HostTest {};

// The file goes beside the executable on layer "0", and the user hears that
// nothing was inserted: registered only, or after a host has ended (its
// registration stays, as an installed CAD's does).
TEST_F(CadModeTest, HostInstalledButNotRunningWritesBesideTheExecutableOnLayer0AndSaysSo) {
    // The order matters: both rounds share the fixture's folders, so the round that has only a
    // registration must come before the one that starts a host.
    for (const bool hostRanBefore : {false, true}) {
        SCOPED_TRACE(hostRanBefore ? "after a host ended" : "registered only");
        if (hostRanBefore) {
            MakeDrawing();
            auto host = StartHost();
            // The host has to be gone before the tool runs, or the tool would find it running and
            // insert. The 0 also shows that it ended in an orderly way on SIGTERM.
            ASSERT_EQ(host->StopWith(SIGTERM), 0) << host->Log();
        } else {
            test::RunChecked({test::Python3(), test::HostScript().string(), "--register"});
        }
        const fs::path cli = CopyCli();
        const test::CommandResult result = RunCommand({cli.string(), "--cad", "--font", "IPAGothic", "AB"});
        // Exit code 3 goes with lettering that was written to its file but did not reach the
        // drawing. Runs that end before writing anything give 1 in the tests below.
        EXPECT_EQ(result.exitCode, 3) << result.output;
        // rfind with position 0 matches only at the start, so the path must be the very first line
        // of the output, ahead of the notice.
        EXPECT_EQ(result.output.rfind(CliDxf().string() + "\n", 0), 0u) << result.output;
        EXPECT_NE(result.output.find("ホスト CAD が起動していないので, 袋文字は図面に入れていません. ファイル " +
                                     CliDxf().string() + " に書きました"),
                  std::string::npos)
            << result.output;
        const Json file = DumpDrawing(CliDxf());
        ASSERT_FALSE(file["entities"].empty());
        for (const Json& entity : file["entities"]) EXPECT_EQ(entity["layer"], "0");
        // Without this the second round could find the first round's file and pass although
        // nothing was written.
        fs::remove(CliDxf());
    }
}

// An insertion the host cancels (its user pressed Escape) leaves the
// drawing as it was; the tool says so and fails, naming the file.
TEST_F(CadModeTest, InsertionTheHostCancelsIsReportedNotTakenForSuccess) {
    MakeDrawing();
    // The bytes are taken before the host starts, so that even a save that changes no entity would
    // show in the comparison at the end.
    const std::string before = test::ReadFileBytes(drawing_);
    // The first list holds the answers the host gives at its prompts, here none; the second holds
    // extra options for the host itself.
    auto host = StartHost({}, {"--cancel-inserts"});
    const fs::path cli = CopyCli();
    const test::CommandResult result = RunCommand({cli.string(), "--cad", "--font", "IPAGothic", "袋"});
    EXPECT_EQ(result.exitCode, 3) << result.output << host->Log();
    EXPECT_NE(result.output.find("袋文字が図面に入りませんでした (ホスト CAD が " + CliDxf().string() +
                                 " を挿入しませんでした)"),
              std::string::npos)
        << result.output;
    // Keeping the TEXT is mentioned only after a conversion. This run created new lettering, so
    // the word must not turn up.
    EXPECT_EQ(result.output.find("TEXT"), std::string::npos) << result.output;
    EXPECT_NE(host->Log().find("コマンドを取り消しました"), std::string::npos) << host->Log();
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
}

// What the stand-in host is given as its drawing: anything but a file is
// said as what it is, at once; a FIFO is not waited on.
struct NotADrawingCase {
    // Chooses what the test sets up at the path and also becomes the last part of the test's name.
    const char* name;
    // Follows the path directly in the host's message, hence the blank at the start of each row's
    // text.
    std::string said;
};
// gtest finds this by the argument's type and prints the row's name in a failure; without it the
// struct would be shown as raw bytes.
void PrintTo(const NotADrawingCase& c, std::ostream* out) { *out << c.name; }

class HostDrawing : public HostTest, public ::testing::WithParamInterface<NotADrawingCase> {};

TEST_P(HostDrawing, ThatIsNoFileIsSaidAsWhatItIs) {
    const fs::path given = temp_ / "given.dxf";
    // Copied into a std::string because == between two char pointers would compare addresses, not
    // letters.
    const std::string kind = GetParam().name;
    if (kind == "Folder") fs::create_directory(given);
    if (kind == "Fifo") {
        ASSERT_EQ(::mkfifo(given.c_str(), 0600), 0);
    }
    if (kind == "LoopingLink") {
        // A symbolic link may be made before its target exists, so the two links can point at each
        // other: given.dxf to other.dxf and back. Opening either one never arrives at a file.
        fs::create_symlink(temp_ / "other.dxf", given);
        fs::create_symlink(given, temp_ / "other.dxf");
    }
    if (kind == "LinkToNothing") fs::create_symlink(temp_ / "nothing.dxf", given);
    // The process is built directly here so that the path under test goes in as the host's
    // drawing.
    test::HostProcess host(hostDir_, given, {}, temp_.Path());
    // The time limit turns a host that blocks on opening the FIFO into a failed expectation;
    // nobody ever opens the other end for writing.
    EXPECT_TRUE(host.WaitForLog("図面を開けません: " + given.string() + GetParam().said, std::chrono::seconds(10)))
        << host.Log();
    // The message is logged before the process is gone, so its end is polled for: 100 rounds of 20
    // ms, about two seconds at most.
    for (int i = 0; i < 100 && host.Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(host.Running());
    // The host must give up before it announces that it is waiting; a host that had got that far
    // would have taken the path for a drawing.
    EXPECT_EQ(host.Log().find("待っています"), std::string::npos) << host.Log();
}

// The last argument builds each test's name from the row. gtest allows only letters, digits and
// underscores there, and the names within one suite must differ.
INSTANTIATE_TEST_SUITE_P(Kinds, HostDrawing,
                         ::testing::Values(NotADrawingCase{"Folder", " はフォルダです"},
                                           NotADrawingCase{"Fifo", " は FIFO (名前付きパイプ) です"},
                                           NotADrawingCase{"LoopingLink", " はシンボリックリンクが循環していて"},
                                           NotADrawingCase{"LinkToNothing", " はシンボリックリンクですが, リンク先 "}),
                         [](const auto& row) { return std::string(row.param.name); });

// A caller that has the host insert a FIFO gets the host's refusal; the
// host does not wait for a writer, and other callers are served.
TEST_F(CadModeTest, InsertingAFifoIsTheCallersErrorAndStallsNobody) {
    MakeDrawing();
    const fs::path fifo = temp_ / "lettering.dxf";
    // Nothing in this test opens the FIFO for writing, so a host that simply opened it for reading
    // would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // These lines are the host's console input. They stay unused while the first command, which
    // carries its own file name, is refused, and the bare -INSERT further down takes the name from
    // them.
    auto host = StartHost({"*" + fifo.string(), "100,50"});
    SocketHostConnector connector(HostTransportOptions{hostDir_, kHostProgId, std::chrono::seconds(5)});
    std::unique_ptr<HostApplication> application = connector.GetApplication();
    try {
        // The refusal has to come back from this very call as an exception. If the call returns,
        // the FAIL below it is reached.
        application->SendCommand(InteractiveInsertCommand(Utf8ToUtf16(fifo.string())));
        FAIL() << "a FIFO was taken for insertion";
    } catch (const HostConnectionLost& lost) {
        // A dropped connection is also an error, but it would mean that the host stalled or died.
        // It is kept apart from the refusal expected in the next handler.
        FAIL() << lost.what();
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("FIFO (名前付きパイプ) です"), std::string::npos) << error.what();
    }
    // The file name typed on the host's console instead (the script's first
    // line): the command is cancelled and the host goes on.
    application->SendCommand(u"-INSERT\r");
    // Waiting for this line puts the checks below after the console's FIFO has been dealt with,
    // and not while the command is still being read.
    ASSERT_TRUE(host->WaitForLog("挿入できるのは通常のファイルだけです", std::chrono::seconds(10))) << host->Log();
    // A second connector is opened while the first application object is still held, which shows
    // that the host goes on serving others.
    SocketHostConnector other(HostTransportOptions{hostDir_, kHostProgId, std::chrono::seconds(5)});
    EXPECT_EQ(other.GetApplication()->ActiveDocument()->GetVariable(u"CLAYER"), u"作図");
    // A cancelled command must leave no prompt open. Otherwise the host would stay busy, and a
    // caller polling for idleness would never see it.
    EXPECT_TRUE(application->GetState()->IsQuiescent());
}

// This test neither registers nor starts a host. The missing registration has to be noticed before
// the lock file is taken and before the DXF file is opened, so neither may exist afterwards.
TEST_F(CadModeTest, HostNeverRegisteredEndsTheRunBeforeAnythingIsWritten) {
    const fs::path cli = CopyCli();
    const test::CommandResult result = RunCommand({cli.string(), "--cad", "--font", "IPAGothic", "AB"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("登録されていません"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(CliDxf()));
    EXPECT_FALSE(fs::exists(temp_ / "rimtext-cli.dxf.lock"));
}

// One drawing's current layer: reported is the name as handed to MakeDrawing, layer is the one
// where the lettering must lie in both the file and the drawing.
struct LayerCase {
    const char* name;
    std::string reported;
    std::string layer;
    // The default lets a row leave the release out; only the row about an older drawing names one.
    std::string release = "R2010";
};

void PrintTo(const LayerCase& c, std::ostream* out) { *out << c.name; }

class CadModeLayers : public CadModeTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(CadModeLayers, InsertsOnTheHostsCurrentLayerAtThePointTheUserGives) {
    // The drawing must exist before StartHost, since the host opens it. Layer and release come
    // from the row.
    MakeDrawing(GetParam().reported, GetParam().release);
    // The host's only scripted answer is the insertion point, because the command itself already
    // settles scale and rotation.
    auto host = StartHost({"100,50"});
    const fs::path cli = CopyCli();
    const test::CommandResult result = RunCommand({cli.string(), "--cad", "--font", "IPAGothic", "AB"});
    ASSERT_EQ(result.exitCode, 0) << result.output << host->Log();
    EXPECT_NE(host->Log().find("-INSERT"), std::string::npos);

    const Json file = DumpDrawing(CliDxf());
    const Json drawing = DumpDrawing(drawing_);
    // Both lists are filtered by the expected layer, so lettering on another layer leaves them
    // empty and fails. At 0 degrees the placing is a plain shift: a file point (3, 4) has to be
    // found at (103, 54).
    ExpectPlaced(EntitiesOn(file, "POLYLINE", GetParam().layer), EntitiesOn(drawing, "POLYLINE", GetParam().layer),
                 {100.0, 50.0}, 0.0);
    EXPECT_EQ(test::EzdxfAuditErrors(drawing_), "");
    // The drawing before the insertion is kept.
    const Json backup = DumpDrawing(temp_ / "drawing.bak");
    EXPECT_TRUE(EntitiesOn(backup, "POLYLINE", GetParam().layer).empty());
    // Eight is the number of entities in the drawing MakeDrawing makes by default. The figure has
    // to follow if that drawing gains or loses one.
    EXPECT_EQ(backup["entities"].size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Layers, CadModeLayers,
                         ::testing::Values(LayerCase{"Plain", "作図", "作図"}, LayerCase{"Quoted", "\"外形\"", "外形"},
                                           // A cp1252 drawing keeps the Japanese layer
                                           // name as \U+XXXX escapes.
                                           LayerCase{"EscapedInAnOlderRelease", "作図", "作図", "R2000"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CadModeTest, ConvertsARotatedUpsideDownBackwardsBoldItalicText) {
    // MakeDrawing returns the handles of its entities keyed by role, so the test can pick one
    // without knowing its number.
    const Json handles = MakeDrawing();
    const std::string handle = handles["text"];
    // An answer beginning with "#" picks the entity with that handle at the host's prompt.
    auto host = StartHost({"#" + handle});
    const fs::path cli = CopyCli();
    const test::CommandResult result = RunCommand({cli.string(), "--convert"});
    ASSERT_EQ(result.exitCode, 0) << result.output << host->Log();
    auto report = Report(result.output);
    EXPECT_EQ(report["converted"], "yes");
    // Upside down and backwards are reported as minus signs on height and width. Values are
    // compared as text, so the number of decimals counts too: "-10" would not match.
    EXPECT_EQ(report["height"], "-10.0");
    EXPECT_EQ(report["width"], "-0.80");
    EXPECT_EQ(report["oblique"], "15.0");
    EXPECT_EQ(report["text"], "AB");
    EXPECT_EQ(report["font"], "IPAMincho");
    EXPECT_EQ(report["bold"], "1");
    EXPECT_EQ(report["italic"], "1");
    // The lettering takes over the layer of the picked TEXT, not the drawing's current one.
    EXPECT_EQ(report["layer"], "文字層");
    EXPECT_NE(host->Log().find("変換する TEXT を選択 : "), std::string::npos) << host->Log();

    const Json file = DumpDrawing(CliDxf());
    const Json drawing = DumpDrawing(drawing_);
    EXPECT_FALSE(HasHandle(drawing, handle));
    // Here the placing turns as well as shifts: a file point (10, 0) goes to about (107.071,
    // 57.071), that is 10 times cos 45° and sin 45° added to the point (100, 50).
    ExpectPlaced(EntitiesOn(file, "POLYLINE", "文字層"), EntitiesOn(drawing, "POLYLINE", "文字層"), {100.0, 50.0},
                 45.0);
    EXPECT_EQ(test::EzdxfAuditErrors(drawing_), "");
}

// The lettering of a picked TEXT sits where a CAD draws the TEXT: a fit
// TEXT between its two points (it came out 19 units long instead of 100),
// a top-right one left of and below its point, an extruded one mirrored.
// ezdxf's text2path draws each within 0.08 of its height of the lettering.
class PlacedPicks : public CadModeTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(PlacedPicks, LetteringSitsWhereTheCadDrawsTheText) {
    // One word serves as the role of the TEXT and as the name of its layer, so it finds both the
    // handle and, later, the lettering.
    const std::string layer = GetParam();
    const Json handles = MakeDrawing();
    const std::string handle = handles[layer];
    // The reference box has to be measured now, because the conversion erases the TEXT. The script
    // first enters IPAGothic for ipag.ttf in ezdxf's font caches so that its measurements are
    // used, then prints the least x and y and the greatest x and y of the flattened outlines.
    const std::string ezdxf = test::RunChecked(
        {test::Python3(), "-c",
         "import sys, ezdxf\n"
         "from ezdxf.addons import text2path\n"
         "from ezdxf.math import BoundingBox\n"
         "from ezdxf.tools import fonts\n"
         "from ezdxf.tools import _matplotlib_font_support as support\n"
         "face = fonts.FontFace(ttf='ipag.ttf', family='IPAGothic', style='normal', stretch='normal', weight=400)\n"
         "fonts.font_face_cache[fonts.cache_key('ipag.ttf')] = face\n"
         "fonts.font_measurement_cache[fonts.cache_key('ipag.ttf')] = support.get_font_measurements(face)\n"
         "text = ezdxf.readfile(sys.argv[1]).entitydb[sys.argv[2]]\n"
         "box = BoundingBox()\n"
         "for path in text2path.make_paths_from_entity(text): box.extend(path.flattening(0.01))\n"
         "print(box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y)\n",
         drawing_.string(), handle});
    auto host = StartHost({"#" + handle});
    const test::CommandResult result = RunCommand({CopyCli().string(), "--convert"});
    ASSERT_EQ(result.exitCode, 0) << result.output << host->Log();
    const Json drawing = DumpDrawing(drawing_);
    EXPECT_FALSE(HasHandle(drawing, handle));
    // Starting from the infinities, the first point sets all four extents, whatever its sign.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    const std::vector<Json> polylines = EntitiesOn(drawing, "POLYLINE", layer);
    // With no polylines the extents would stay infinite and the comparison below would say nothing
    // useful.
    ASSERT_FALSE(polylines.empty()) << host->Log();
    for (const Json& polyline : polylines)
        for (const Json& point : polyline["points"]) {
            minX = std::min(minX, point[0].get<double>());
            minY = std::min(minY, point[1].get<double>());
            maxX = std::max(maxX, point[0].get<double>());
            maxY = std::max(maxY, point[1].get<double>());
        }
    std::istringstream expected(ezdxf);
    double ex[4];
    expected >> ex[0] >> ex[1] >> ex[2] >> ex[3];
    // Same order as the script prints: least x, least y, greatest x, greatest y. The loop compares
    // the two arrays index by index.
    const double lettering[4] = {minX, minY, maxX, maxY};
    // 0.8 drawing units are 0.08 of a height of 10. A TEXT of another height would need another
    // limit.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(lettering[i], ex[i], 0.8) << layer << " extent " << i;
}

// Each value has to be a role known to MakeDrawing and also the layer of that TEXT.
INSTANTIATE_TEST_SUITE_P(Alignments, PlacedPicks, ::testing::Values("fit", "topright", "extruded"));

TEST_F(CadModeTest, ConversionWhoseInsertionTheHostCancelsKeepsTheText) {
    const Json handles = MakeDrawing();
    const std::string handle = handles["text"];
    const std::string before = test::ReadFileBytes(drawing_);
    auto host = StartHost({"#" + handle}, {"--cancel-inserts"});
    const fs::path cli = CopyCli();
    const test::CommandResult result = RunCommand({cli.string(), "--convert"});
    EXPECT_EQ(result.exitCode, 3) << result.output << host->Log();  // the lettering did not arrive
    // "converted" tells that the TEXT was read and lettered, not that the lettering arrived. The
    // exit code above carries that second fact.
    EXPECT_EQ(Report(result.output)["converted"], "yes");
    EXPECT_NE(result.output.find("元の TEXT は消さずに残しました"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(CliDxf().string()), std::string::npos) << result.output;
    EXPECT_NE(host->Log().find("コマンドを取り消しました"), std::string::npos) << host->Log();

    // The drawing is as it was: the TEXT is there, and no lettering came in.
    EXPECT_TRUE(HasHandle(DumpDrawing(drawing_), handle));
    // Equal bytes say more than the handle check: not even a save without changes may have taken
    // place.
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
}

// A TEXT on a layer whose name no DXF file may hold (drawings from
// elsewhere carry such names): the run ends naming the layer before the
// lettering is written or inserted, and the TEXT stays.
TEST_F(CadModeTest, ConversionOfATextOnALayerNoDxfMayHoldEndsBeforeTheInsertion) {
    const Json handles = MakeDrawing("作図", "R2010", true);
    // This TEXT lies on the layer 'a<b', the name the error message has to quote.
    const std::string handle = handles["refused"];
    const std::string before = test::ReadFileBytes(drawing_);
    auto host = StartHost({"#" + handle});
    const fs::path cli = CopyCli();
    const test::CommandResult result = RunCommand({cli.string(), "--convert"});
    // Nothing was written, so the code is 1 and not the 3 of lettering that exists but was not
    // inserted.
    EXPECT_EQ(result.exitCode, 1) << result.output << host->Log();
    EXPECT_NE(result.output.find("画層名 'a<b'"), std::string::npos) << result.output;
    // The host's log shows the commands it received, so the absence of -INSERT proves that the run
    // ended before the insertion step.
    EXPECT_EQ(host->Log().find("-INSERT"), std::string::npos) << host->Log();
    EXPECT_FALSE(fs::exists(CliDxf()));
    EXPECT_TRUE(HasHandle(DumpDrawing(drawing_), handle));
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
}

TEST_F(CadModeTest, ShapeFontTextAnsweredYesIsConvertedInTheChosenFace) {
    const Json handles = MakeDrawing();
    const std::string handle = handles["shx"];
    auto host = StartHost({"#" + handle});
    const fs::path cli = CopyCli();
    // "--answer yes" replies in advance to the question asked about shape fonts, and "--font"
    // names the face used, as a shape font gives none to letter with.
    const test::CommandResult result =
        RunCommand({cli.string(), "--convert", "--answer", "yes", "--font", "IPAGothic"});
    ASSERT_EQ(result.exitCode, 0) << result.output << host->Log();
    auto report = Report(result.output);
    EXPECT_EQ(report["converted"], "yes");
    EXPECT_EQ(report["text"], "SHX");
    EXPECT_EQ(report["height"], "2.5");
    EXPECT_EQ(report["font"], "IPAGothic");
    const Json drawing = DumpDrawing(drawing_);
    EXPECT_FALSE(HasHandle(drawing, handle));
    // The lettering has to be on layer "0", where the TEXT was, and shifted by the TEXT's own
    // point without any turning.
    ExpectPlaced(EntitiesOn(DumpDrawing(CliDxf()), "POLYLINE", "0"), EntitiesOn(drawing, "POLYLINE", "0"), {-3.0, 7.5},
                 0.0);
}

// Answered No, or not at all (a script without a terminal, whose standard
// input ends): nothing is converted and the tool says so in one line, but
// the report is the TEXT's own, not the boxes' start values.
struct DeclinedCase {
    const char* name;
    // Arguments added to the command line. An empty list leaves the question open, so it goes to
    // standard input.
    std::vector<std::string> answer;
    // Text that has to follow the "rimtext-cli: " prefix; a row may give just the beginning of it.
    std::string says;
};

void PrintTo(const DeclinedCase& c, std::ostream* out) { *out << c.name; }

class DeclinedShapeFontText : public CadModeTest, public ::testing::WithParamInterface<DeclinedCase> {};

TEST_P(DeclinedShapeFontText, ChangesNothingAndReportsTheTextsOwnValues) {
    const Json handles = MakeDrawing();
    const std::string before = test::ReadFileBytes(drawing_);
    auto host = StartHost({"#" + handles["shx"].get<std::string>()});
    const fs::path cli = CopyCli();
    std::vector<std::string> command{cli.string(), "--convert", "--font", "IPAGothic"};
    command.insert(command.end(), GetParam().answer.begin(), GetParam().answer.end());
    const test::CommandResult result = RunCommand(command);
    // Declining is an ordinary outcome and not an error, so the code is 0.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    auto report = Report(result.output);
    EXPECT_EQ(report["converted"], "no");
    EXPECT_EQ(report["height"], "2.5");
    EXPECT_EQ(report["width"], "1.00");
    EXPECT_EQ(report["oblique"], "0.0");
    EXPECT_EQ(report["text"], "SHX");
    EXPECT_EQ(report["font"], "IPAGothic");  // the face it would have been lettered in
    EXPECT_EQ(report["layer"], "0");
    // The second search starts one character after the first hit, so finding nothing there proves
    // that exactly one message was written. The row's text is then looked for from that message
    // onwards.
    const std::size_t said = result.output.find("rimtext-cli: ");
    ASSERT_NE(said, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("rimtext-cli: ", said + 1), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(GetParam().says, said), std::string::npos) << result.output;
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
    EXPECT_FALSE(fs::exists(CliDxf()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeclinedShapeFontText,
    ::testing::Values(DeclinedCase{"AnsweredNo",
                                   {"--answer", "no"},
                                   "SHX フォントの TEXT を変換しないと答えたので, 何も変換しませんでした"},
                      DeclinedCase{"NoTerminalNoAnswer",
                                   {},
                                   "SHX フォントの問いに答えがなかったので, 何も変換しませんでした (--answer yes"}),
    [](const auto& row) { return std::string(row.param.name); });

// With -o the conversion reads the TEXT from the host but inserts nothing. Its lettering goes on
// layer "0" although the TEXT lies on another layer, the TEXT stays, and the file beside the
// executable is not written.
TEST_F(CadModeTest, ConversionInDxfModeWritesTheChosenFileAndLeavesTheDrawing) {
    const Json handles = MakeDrawing();
    const std::string before = test::ReadFileBytes(drawing_);
    auto host = StartHost({"#" + handles["text"].get<std::string>()});
    const fs::path cli = CopyCli();
    const fs::path out = temp_ / "chosen.dxf";
    const test::CommandResult result = RunCommand({cli.string(), "--convert", "-o", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    auto report = Report(result.output);
    EXPECT_EQ(report["converted"], "yes");
    EXPECT_EQ(report["height"], "-10.0");
    const Json file = DumpDrawing(out);
    ASSERT_FALSE(file["entities"].empty());
    for (const Json& entity : file["entities"]) EXPECT_EQ(entity["layer"], "0");
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
    EXPECT_FALSE(fs::exists(CliDxf()));
}

// The document on standard output stays a document: the conversion's report
// goes to standard error then.
TEST_F(CadModeTest, ConversionToStandardOutputKeepsTheReportOutOfTheDocument) {
    const Json handles = MakeDrawing();
    auto host = StartHost({"#" + handles["text"].get<std::string>()});
    const fs::path cli = CopyCli();
    const fs::path out = temp_ / "stdout.dxf";
    // This descriptor becomes the tool's standard output, while result.output receives what the
    // tool writes elsewhere. Close-on-exec keeps the original number from being inherited as an
    // extra open file.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const test::CommandResult result = test::RunCommandWithStdout({cli.string(), "--convert", "-o", "-"}, fd);
    ::close(fd);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(Report(result.output)["converted"], "yes") << result.output;
    const std::string document = test::ReadFileBytes(out);
    const std::string end = "  0\r\nEOF\r\n";
    // Checked first because the subtraction in the next line is unsigned: a shorter document would
    // wrap round to a huge position.
    ASSERT_GE(document.size(), end.size());
    // The document must end with the DXF end marker. A report line printed after it would move the
    // marker away from the end and fail here.
    EXPECT_EQ(document.substr(document.size() - end.size()), end);
    EXPECT_EQ(test::EzdxfAuditErrors(out), "");
}

// One pick the conversion has to turn down. A row fills either role or answer; when both are
// empty, the host receives an empty answer, as if nothing was picked.
struct PickCase {
    const char* name;
    std::string role;  // entity picked by handle, or "" for the answer below
    std::string answer;
    std::string says;  // the one line rimtext-cli writes
};

void PrintTo(const PickCase& c, std::ostream* out) { *out << c.name; }

class NonTextPicks : public CadModeTest, public ::testing::WithParamInterface<PickCase> {};

// The window ends these quietly; the command line says why in one line.
TEST_P(NonTextPicks, EndWithOneLineAndChangeNothing) {
    const Json handles = MakeDrawing();
    const std::string before = test::ReadFileBytes(drawing_);
    // The handle is known only after MakeDrawing has run, so a row names a role and the "#" answer
    // is put together here.
    const std::string answer =
        GetParam().role.empty() ? GetParam().answer : "#" + handles[GetParam().role].get<std::string>();
    auto host = StartHost({answer});
    const fs::path cli = CopyCli();
    const test::CommandResult result = RunCommand({cli.string(), "--convert"});
    // A pick that is no TEXT ends the run without being an error, as the 0 shows; the report still
    // appears and says "no".
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::size_t said = result.output.find("rimtext-cli: ");
    ASSERT_NE(said, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("rimtext-cli: ", said + 1), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(GetParam().says, said), std::string::npos) << result.output;
    EXPECT_EQ(Report(result.output)["converted"], "no");
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
}

// The first three rows pick real entities of other kinds, and the message names their class. The
// last two, an empty answer and a handle that finds no entity, both count as nothing picked.
INSTANTIATE_TEST_SUITE_P(Picks, NonTextPicks,
                         ::testing::Values(PickCase{"Line", "line", "", "TEXT ではありません (AcDbLine)"},
                                           PickCase{"MText", "mtext", "", "TEXT ではありません (AcDbMText)"},
                                           PickCase{"Circle", "circle", "", "TEXT ではありません (AcDbCircle)"},
                                           PickCase{"Nothing", "", "", "図形が選ばれなかった"},
                                           PickCase{"NoSuchHandle", "", "#FFFF", "図形が選ばれなかった"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Kills the host while the Create command waits for it to be idle.
class KillingUi final : public CreateUi {
public:
    explicit KillingUi(test::HostProcess& host) : host_(host) {}
    std::optional<fs::path> ChooseDxfFile(const std::u16string&) override { return std::nullopt; }
    void ShowMessage(const std::string& message) override { messages.push_back(message); }
    // Minimizing clears restored, so a true value at the end means that the window came back after
    // it was last minimized.
    void MinimizeMainWindow() override { minimized = true, restored = false; }
    void RestoreMainWindow() override { restored = true; }
    // The command calls this between its looks at whether the host is idle, which makes it the
    // place to act in the middle of the wait. It really sleeps, so the host gets time to work.
    void Sleep(int milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        // Compared with == so that the kill happens once, on the third sleep, however often the
        // command polls.
        if (++sleeps == 3) {
            // Waiting for the prompt makes sure that the host dies during the insertion and not
            // before the command reached it. The result is kept for the test to check.
            sawPrompt = host_.WaitForLog("挿入位置", std::chrono::seconds(5));
            // SIGKILL cannot be caught, so the host has no chance to save the drawing or to take
            // leave of its caller.
            host_.StopWith(SIGKILL);
        }
    }
    bool minimized = false, restored = false, sawPrompt = false;
    int sleeps = 0;
    std::vector<std::string> messages;

private:
    test::HostProcess& host_;
};

TEST_F(CadModeTest, HostKilledDuringTheIdlePollEndsTheRunClearly) {
    MakeDrawing();
    const std::string before = test::ReadFileBytes(drawing_);
    auto host = StartHost();  // nobody answers the insertion point
    FreeTypeGlyphSource glyphs(GlyphFontChoice{"IPAGothic", false, false});
    SocketHostConnector connector(HostTransportOptions{hostDir_, kHostProgId, std::chrono::seconds(5)});
    KillingUi ui(*host);
    CreateEnvironment environment(glyphs, connector, ui);
    // The output's place follows from this path: "rimtext" in the temporary folder leads to
    // "rimtext.dxf" beside it, which is checked at the end.
    environment.executablePath = temp_ / "rimtext";
    environment.faceName = "IPAGothic";
    // File output, code page and lock are the real ones; only the window is replaced by KillingUi.
    environment.openOutput = OpenOutputFile;
    environment.codePage = &ShiftJis();
    environment.lockCadFile = TakeExclusiveFileLock;
    RimtextState state;
    CreateFields fields;
    fields.text = u"AB";
    // Only HostConnectionLost is caught. Any other exception leaves the test body and is reported
    // by gtest as a failure.
    try {
        RunCreateCommand(state, fields, NumberFormat{}, environment);
        FAIL() << "a host that dies during the insertion must end the run with an error";
    } catch (const HostConnectionLost& error) {
        EXPECT_NE(std::string(error.what()).find("終了しました"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(ui.sawPrompt) << host->Log();
    EXPECT_TRUE(ui.minimized);
    EXPECT_TRUE(ui.restored);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
    EXPECT_EQ(test::EzdxfAuditErrors(drawing_), "");
    // The file is finished before the insertion begins, so it outlives the host's death.
    EXPECT_TRUE(fs::exists(temp_ / "rimtext.dxf"));
    // The layer name was read from the host before the insertion and stays in the state although
    // the run ended with an error.
    EXPECT_EQ(state.LayerName, u"作図");
}

// The window's side for a conversion whose host dies during the pick.
class PlainWindow final : public ConversionWindow {
public:
    // The four setters for height, width, oblique and text share one counter, so a zero proves
    // that none of them was called.
    void SetHeightText(const std::string&) override { ++boxes; }
    void SetWidthFactorText(const std::string&) override { ++boxes; }
    void SetObliqueText(const std::string&) override { ++boxes; }
    void SetText(const std::u16string&) override { ++boxes; }
    void SetFontLabel(const std::u16string&) override {}
    void SetFontStyle(bool, bool) override {}
    void SetFontFace(const std::u16string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
    void MinimizeMainWindow() override { minimized = true, restored = false; }
    void RestoreMainWindow() override { restored = true; }
    void BringWindowToForeground(std::int32_t) override {}
    // A conversion letters the TEXT through this call. Counting it shows whether the run got past
    // the pick.
    void RunCreateCommand() override { ++creates; }
    int boxes = 0, creates = 0;
    bool minimized = false, restored = false;
};

TEST_F(CadModeTest, HostKilledDuringThePickIsReportedAndTheWindowRestored) {
    MakeDrawing();
    const std::string before = test::ReadFileBytes(drawing_);
    auto host = StartHost();  // nobody answers the pick
    // RunTextConversion blocks this thread until the pick is answered, so the kill has to come
    // from another one. It waits for the prompt, so that the host dies during the pick and not
    // before it.
    std::thread killer([&] {
        if (host->WaitForLog("変換する TEXT を選択 : ", std::chrono::seconds(10))) host->StopWith(SIGKILL);
    });
    SocketHostConnector connector(HostTransportOptions{hostDir_, kHostProgId, std::chrono::seconds(5)});
    PlainWindow window;
    RimtextState state;
    // EXPECT rather than ASSERT, because the join below must be reached in any case: destroying a
    // thread that is still joinable ends the whole test program.
    EXPECT_THROW(RunTextConversion(state, connector, window), HostConnectionLost);
    killer.join();
    EXPECT_TRUE(window.minimized);
    EXPECT_TRUE(window.restored);
    EXPECT_EQ(window.boxes, 0);
    EXPECT_EQ(window.creates, 0);
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
}

// Drawings often give a text style its font file only ("ipamp.ttf", no face
// name): the lettering is made in that file's face, as a CAD shows it.
TEST_F(CadModeTest, StyleNamingOnlyAFontFileConvertsInThatFilesFace) {
    // The script makes its own drawing in place of MakeDrawing's and prints the handle with
    // end='', so that no newline gets into the "#" answer.
    const std::string handle =
        test::RunChecked({test::Python3(), "-c",
                          "import sys, ezdxf\n"
                          "doc = ezdxf.new('R2010')\n"
                          "doc.styles.add('FILEONLY', font='ipamp.ttf')\n"
                          "text = doc.modelspace().add_text('AB', dxfattribs={'style': 'FILEONLY', 'height': 10.0})\n"
                          "doc.saveas(sys.argv[1])\n"
                          "print(text.dxf.handle, end='')\n",
                          drawing_.string()});
    auto host = StartHost({"#" + handle});
    const fs::path cli = CopyCli();
    const fs::path out = temp_ / "converted.dxf";
    const test::CommandResult result = RunCommand({cli.string(), "--convert", "-o", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output << host->Log();
    auto report = Report(result.output);
    EXPECT_EQ(report["converted"], "yes");
    // The report repeats the font file's name as the style has it; it does not turn it into a face
    // name.
    EXPECT_EQ(report["font"], "ipamp.ttf");
    const fs::path direct = temp_ / "direct.dxf";
    // The same text is lettered directly in the face that ipamp.ttf contains, with the height and
    // width the conversion reported, as the reference to compare with.
    const test::CommandResult same = RunCommand({cli.string(), "--font", "IPAPMincho", "--height", report["height"],
                                                 "--width", report["width"], "AB", "-o", direct.string()});
    ASSERT_EQ(same.exitCode, 0) << same.output;
    // Equal bytes show that the same outlines were used. This also requires that the files hold
    // nothing that differs from run to run, such as their own path or the time.
    EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(direct));
}

}  // namespace
}  // namespace rimtext
