// The host link on COM against the stand-in host in a process of its own:
// every operation CAD mode and the TEXT conversion use, in their order,
// through the proxies of real cross-process COM, and the host's failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/Utf.h"
#include "create/CadMode.h"
#include "host/HostCad.h"
#include "platform/windows/hostlink/ComHostLink.h"
#include "tests/hostlink/StandInComHost.h"

namespace rimtext {
namespace {

using namespace std::chrono_literals;
using test::StandInComHost;
using test::StandInDump;

// A drawing of the TEXT the conversion picks, its style with a TrueType
// face, a shape-font style, and a line beside it.
std::string Script(const std::string& progId, const std::string& extra = "") {
    return "progid\t" + progId +
           "\n"
           "clayer\t\"看板\"\n"
           "style\tStandard\t\t-\t-\n"
           "style\tGothic\tIPAGothic\tbold\titalic\n"
           "text\t1001\t看板\tGothic\t10\t20\t0\t1.5707963267948966\t2.5\t0.8\t0."
           "2617993877991494\t6\t12\t10\t20\t0\t袋文字\n"
           "line\t1002\t0\t0\t0\t5\t5\n" +
           extra;
}

// A small R12 file of one closed square and a line, as the Create command
// writes its lettering.
std::filesystem::path WriteLettering(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "lettering.dxf";
    std::ofstream out(file, std::ios::binary);
    out << "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
           "0\r\nPOLYLINE\r\n8\r\n看板\r\n66\r\n1\r\n70\r\n1\r\n"
           "0\r\nVERTEX\r\n8\r\n看板\r\n10\r\n0.0\r\n20\r\n0.0\r\n"
           "0\r\nVERTEX\r\n8\r\n看板\r\n10\r\n1.0\r\n20\r\n0.0\r\n"
           "0\r\nVERTEX\r\n8\r\n看板\r\n10\r\n1.0\r\n20\r\n1.0\r\n"
           "0\r\nSEQEND\r\n8\r\n看板\r\n"
           "0\r\nLINE\r\n8\r\n看板\r\n10\r\n0.0\r\n20\r\n0.5\r\n11\r\n1.0\r\n21\r\n0.5\r\n"
           "0\r\nENDSEC\r\n0\r\nEOF\r\n";
    return file;
}

ComHostLinkOptions Options(const StandInComHost& host, bool bricscadInterfaces = true) {
    ComHostLinkOptions options;
    options.progId = test::Utf8(host.ProgId());
    if (bricscadInterfaces) options.interfaces = BricscadInterfaces();
    return options;
}

bool WaitUntilIdle(HostApplication& application) {
    for (int poll = 0; poll < 100; ++poll) {
        if (application.GetState()->IsQuiescent()) return true;
        Sleep(20);
    }
    return false;
}

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(ComHostLinkTest, AClassNoHostRegisteredAndAHostThatIsNotRunning) {
    ComHostLinkOptions never;
    never.progId = "Rimtext.Test.NeverRegistered";
    ComHostConnector unknown(never);
    try {
        unknown.IsCadRunning();
        FAIL() << "no error";
    } catch (const HostNotRegistered& error) {
        EXPECT_NE(
            std::string(error.what()).find("クラス文字列が無効です: Rimtext.Test.NeverRegistered は登録されていません"),
            std::string::npos)
            << error.what();
    }
    EXPECT_THROW(unknown.GetApplication(), HostNotRegistered);

    const std::wstring progId = L"Rimtext.Test.Installed";
    ASSERT_EQ(StandInComHost::Register(progId), 0u);
    ComHostLinkOptions installed;
    installed.progId = test::Utf8(progId);
    ComHostConnector connector(installed);
    EXPECT_FALSE(connector.IsCadRunning());
    EXPECT_NE(MessageOf([&] { connector.GetApplication(); }).find("Rimtext.Test.Installed) が起動していません"),
              std::string::npos);
    StandInComHost::Unregister(progId);
}

// What a Create run in CAD mode and a conversion ask, in their order, with
// BricsCAD's interfaces asked of the objects.
TEST(ComHostLinkTest, EveryOperationOfCadModeAndTheConversion) {
    StandInComHost host(Script("Rimtext.Test.Operations", "pick\t1001\n"));
    const std::filesystem::path lettering = WriteLettering(host.Folder());
    {
        ComHostConnector connector(Options(host));
        ASSERT_TRUE(connector.IsCadRunning());
        const std::unique_ptr<HostApplication> application = connector.GetApplication();
        const std::unique_ptr<HostDocument> document = application->ActiveDocument();
        EXPECT_EQ(document->GetVariable(u"CLAYER"), u"\"看板\"");
        EXPECT_EQ(StripLayerQuotes(document->GetVariable(u"CLAYER")), u"看板");
        EXPECT_EQ(reinterpret_cast<HWND>(static_cast<INT_PTR>(application->MainWindowHandle())), host.Window());

        // The interactive insertion: the host's command line, then idle.
        const std::int32_t before = document->ModelSpaceCount();
        EXPECT_EQ(before, 2);
        application->SendCommand(InteractiveInsertCommand(Utf8ToUtf16(lettering.string())));
        ASSERT_TRUE(WaitUntilIdle(*application));
        EXPECT_EQ(document->ModelSpaceCount(), before + 2);

        // The conversion: the pick, the TEXT's values, its style's face.
        const std::unique_ptr<HostEntity> picked =
            document->Utility()->PickEntity(u"変換する TEXT を選択 : ")->AsEntity();
        EXPECT_EQ(picked->ClassName(), u"AcDbText");
        const std::unique_ptr<HostTextEntity> text = picked->AsText();
        EXPECT_EQ(text->ObjectId(), 1001);
        EXPECT_EQ(text->TextStyleName(), u"Gothic");
        EXPECT_EQ(text->Layer(), u"看板");
        EXPECT_EQ(text->InsertionPoint(), (std::array<double, 3>{10, 20, 0}));
        EXPECT_EQ(text->Rotation(), 1.5707963267948966);
        EXPECT_EQ(text->Height(), 2.5);
        EXPECT_EQ(text->WidthFactor(), 0.8);
        EXPECT_EQ(text->ObliqueAngle(), 0.2617993877991494);
        EXPECT_EQ(text->TextString(), u"袋文字");
        EXPECT_EQ(text->TextGenerationFlags(), 6);
        EXPECT_EQ(text->Alignment().horizontal, 0);  // bottom left
        EXPECT_EQ(text->Alignment().vertical, 1);
        EXPECT_EQ(text->TextAlignmentPoint(), (std::array<double, 3>{10, 20, 0}));
        EXPECT_EQ(text->Normal(), (std::array<double, 3>{0, 0, 1}));

        const std::unique_ptr<HostTextStyles> styles = document->TextStyles();
        ASSERT_EQ(styles->Count(), 2);
        EXPECT_EQ(styles->Item(0)->Name(), u"Standard");
        EXPECT_EQ(styles->Item(0)->Font().typeface, u"");
        const std::unique_ptr<HostTextStyle> gothic = styles->Item(1);
        EXPECT_EQ(gothic->Name(), u"Gothic");
        const HostFontDescription font = gothic->Font();
        EXPECT_EQ(font.typeface, u"IPAGothic");
        EXPECT_TRUE(font.bold);
        EXPECT_TRUE(font.italic);

        application->SendCommand(ConversionInsertCommand(Utf8ToUtf16(lettering.string()), 10, 20, 90));
        ASSERT_TRUE(WaitUntilIdle(*application));
        document->ObjectForId(1001)->AsEntity()->Erase();
        // A line is no TEXT: it has no text interface.
        EXPECT_THROW(document->ObjectForId(1002)->AsEntity()->AsText(), HostError);
    }
    // The connector and every object gone: the host holds nothing for us.
    const StandInDump dump = host.Dump();
    EXPECT_EQ(dump.liveObjects, 0);
    ASSERT_EQ(dump.commands.size(), 2u);
    EXPECT_EQ(dump.commands[0], "-INSERT \"*" + lettering.string() + "\"\\rS 1 R 0\\r");
    EXPECT_EQ(dump.commands[1], "-INSERT \"*" + lettering.string() + "\"\\r10,20\\r1\\r90\\r");
    ASSERT_EQ(dump.prompts.size(), 1u);
    EXPECT_EQ(dump.prompts[0], "変換する TEXT を選択 : ");
    EXPECT_EQ(dump.erased, (std::vector<std::int64_t>{1001}));
    EXPECT_EQ(dump.Find(1001), nullptr);
    // The lettering of the conversion: turned by 90 degrees about the
    // origin, then moved to the TEXT's point.
    ASSERT_EQ(dump.entities.size(), 5u);
    const StandInDump::Entity& square = dump.entities[3];
    EXPECT_EQ(square.layer, "看板");
    EXPECT_TRUE(square.closed);
    ASSERT_EQ(square.coordinates.size(), 6u);
    EXPECT_NEAR(square.coordinates[2], 10, 1e-12);
    EXPECT_NEAR(square.coordinates[3], 21, 1e-12);
}

// Hosts that share the model but not BricsCAD's interfaces (AutoCAD under
// its own ProgID) are used through IDispatch; a BricsCAD that lacks its
// application interface is the platform's error.
TEST(ComHostLinkTest, InterfacesAreAskedOnlyOfBricscad) {
    StandInComHost host(Script("Rimtext.Test.Interfaces", "refuse-interface\tapplication\n"));
    {
        ComHostConnector bricscad(Options(host));
        const std::string message = MessageOf([&] { bricscad.GetApplication(); });
        EXPECT_NE(
            message.find("アプリケーションは求めたインターフェイスを持っていません: インターフェイスがサポートされて"
                         "いません (0x80004002)"),
            std::string::npos)
            << message;
        ComHostConnector other(Options(host, false));
        EXPECT_EQ(other.GetApplication()->ActiveDocument()->GetVariable(u"CLAYER"), u"\"看板\"");
    }
    EXPECT_EQ(host.Dump().liveObjects, 0);
}

TEST(ComHostLinkTest, ABusyHostIsWaitedForThenRefusedWithItsReason) {
    StandInComHost host(Script("Rimtext.Test.Busy", "reject-calls\t5\n"));
    {
        ComHostConnector connector(Options(host));
        EXPECT_EQ(connector.GetApplication()->ActiveDocument()->GetVariable(u"CLAYER"), u"\"看板\"");
    }
    EXPECT_EQ(host.Dump().rejected, 5);

    StandInComHost busy(Script("Rimtext.Test.AlwaysBusy", "reject-calls\t1000000\n"));
    ComHostLinkOptions options = Options(busy);
    options.busyLimit = 500ms;
    ComHostConnector connector(options);
    const std::string message = MessageOf([&] { connector.GetApplication()->ActiveDocument(); });
    EXPECT_NE(message.find("が 0.5 秒たっても受け付けられませんでした"), std::string::npos) << message;
}

TEST(ComHostLinkTest, AFailingCallShowsTheHostsMessage) {
    StandInComHost host(
        Script("Rimtext.Test.Failing", "fail-call\tGetVariable\tシステム変数を読めません\npick\tcancel\n"));
    ComHostConnector connector(Options(host));
    const std::unique_ptr<HostApplication> application = connector.GetApplication();
    const std::unique_ptr<HostDocument> document = application->ActiveDocument();
    EXPECT_EQ(MessageOf([&] { document->GetVariable(u"CLAYER"); }),
              "ホスト CAD (Rimtext.Test.Failing) の GetVariable が失敗しました: システム変数を読めません");
    // A cancelled pick is the host's refusal, not a host that is gone.
    try {
        document->Utility()->PickEntity(u"変換する TEXT を選択 : ");
        FAIL() << "no error";
    } catch (const HostConnectionLost&) {
        FAIL() << "a cancelled pick taken for a lost host";
    } catch (const HostError&) {
    }
}

TEST(ComHostLinkTest, AHostThatEndsIsALostConnection) {
    StandInComHost host(Script("Rimtext.Test.Ends"));
    ComHostConnector connector(Options(host));
    const std::unique_ptr<HostApplication> application = connector.GetApplication();
    const std::unique_ptr<HostDocument> document = application->ActiveDocument();
    host.Stop();
    EXPECT_THROW(document->GetVariable(u"CLAYER"), HostConnectionLost);
    EXPECT_FALSE(connector.IsCadRunning());
}

}  // namespace
}  // namespace rimtext
