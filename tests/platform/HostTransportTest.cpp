// The socket transport against the stand-in host and against impostors:
// the meanings of "not registered", "not running" and "failing call", the
// private folder, the peer's user id, size limits and timeouts.

#include "platform/linux/hostlink/HostTransport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <thread>

#include "tests/host/HostFixture.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;
using test::HostTest;
using test::Python3;
using test::RunCommand;

// Tests that put their own server in the host's place bind it under this name inside hostDir_,
// since that is where the connector looks. A socket there is enough for a host to count as
// running: the tests with hand-written servers never register one.
constexpr char kSocketName[] = "BricscadApp.AcadApplication.sock";

class HostTransportTest : public HostTest {
protected:
    // Each call makes a fresh connector on the test's own folder. Tests about silence pass a short
    // timeout, the others take the default. Many call GetApplication on the temporary, so the
    // application they get back has to work after its connector is gone.
    SocketHostConnector Connector(std::chrono::milliseconds timeout = kHostCallTimeout) {
        return SocketHostConnector(HostTransportOptions{hostDir_, kHostProgId, timeout});
    }
    void Register() { test::RunChecked({Python3(), test::HostScript().string(), "--register"}); }
    // Starts `code` in Python as a server on a socket in `folder`; the code
    // finds the bound, listening socket as `server`.
    std::string ServerScript(const fs::path& socket, const std::string& code) {
        // The path goes in through Json's dump, whose quoted and escaped string Python reads as a
        // string literal, so a quote or backslash in the folder name cannot break the script. The
        // backlog of 4 lets a client connect before `code` gets to accept.
        return "import socket,os,sys,time\n"
               "server=socket.socket(socket.AF_UNIX)\n"
               "server.bind(" +
               Json(socket.string()).dump() +
               ")\n"
               "server.listen(4)\n"
               "print('listening',flush=True)\n" +
               code;
    }
    // Runs `code` (see ServerScript) as the registered host; returns once it
    // listens. The process is killed when the test ends.
    void StartFakeHost(const std::string& code) {
        fs::create_directory(hostDir_);
        // The mode is set explicitly because create_directory leaves it to the umask, and a folder
        // that others may write to is refused before any socket is tried.
        fs::permissions(hostDir_, fs::perms::owner_all);
        const fs::path socket = hostDir_ / kSocketName;
        const fs::path file = temp_ / "fake-host.py";
        test::WriteFileBytes(file, ServerScript(socket, code));
        fakeHost_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{Python3(), file.string()});
        WaitForSocket(socket);
    }
    static void WaitForSocket(const fs::path& socket) {
        // Waits at most 250 times 20 ms, about 5 s, for the name to appear. The further 100 ms are
        // for the server to get from bind, which creates the name, to listen. Running out of time
        // raises nothing here; the caller's own checks then meet the absent socket.
        for (int i = 0; i < 250 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    void TearDown() override {
        // The fake host is ended first, so that it no longer holds its socket in the folder when
        // the base class tears down.
        fakeHost_.reset();
        HostTest::TearDown();
    }
    using Json = nlohmann::json;
    std::unique_ptr<test::ChildProcess> fakeHost_;
};

// Answers every request on the first connection with `reply(request)`, a
// Python expression giving the bytes to send.
std::string AnswerEach(const std::string& reply) {
    // Requests come one JSON object to a line. A line without an id expects no answer and gets
    // none. `reply` is evaluated anew for each request, with `request` in scope, so it can echo
    // the id. Just one connection is accepted: a second would wait in the backlog unanswered.
    return "import json\n"
           "conn,_=server.accept()\n"
           "f=conn.makefile('rb')\n"
           "for line in f:\n"
           "    request=json.loads(line)\n"
           "    if 'id' in request:\n"
           "        conn.sendall(" +
           reply + ")\n";
}

TEST_F(HostTransportTest, ClassNeverRegisteredRaisesItsError) {
    SocketHostConnector host = Connector();
    EXPECT_THROW(host.IsCadRunning(), HostError);  // no folder at all
    // An existing but empty private folder takes the folder checks out of the question, so the
    // message asked for below must come from the missing registration.
    fs::create_directory(hostDir_);
    fs::permissions(hostDir_, fs::perms::owner_all);
    try {
        host.IsCadRunning();
        FAIL() << "a class that is not registered must raise";
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("登録されていません"), std::string::npos) << error.what();
    }
    EXPECT_THROW(host.GetApplication(), HostError);
}

TEST_F(HostTransportTest, RegisteredButNotRunningIsNotRunning) {
    Register();
    SocketHostConnector host = Connector();
    // A registration without a socket answers false, where an unregistered class raises; callers
    // can tell "start the CAD" from "install it".
    EXPECT_FALSE(host.IsCadRunning());
    try {
        host.GetApplication();
        FAIL() << "obtaining a host that is not running must raise";
    } catch (const HostConnectionLost&) {
        FAIL() << "not running is the host's refusal, not a lost connection";
    } catch (const HostError&) {
    }
}

TEST_F(HostTransportTest, SocketLeftByAKilledHostIsNotRunning) {
    MakeDrawing();
    auto process = StartHost();
    // SIGKILL leaves the host no chance to remove its socket file. The name stays, but connecting
    // to it is refused just as with a host that has not begun to listen, so the connector has to
    // stop retrying at some point and answer false.
    process->StopWith(SIGKILL);
    ASSERT_TRUE(fs::exists(hostDir_ / kSocketName));
    EXPECT_FALSE(Connector().IsCadRunning());
}

// A socket that has its name but does not listen yet, as a host in the
// middle of starting has: the caller tries again for a moment and finds
// the host running.
TEST_F(HostTransportTest, HostThatListensAMomentAfterItsSocketAppearsIsRunning) {
    fs::create_directory(hostDir_);
    fs::permissions(hostDir_, fs::perms::owner_all);
    const fs::path file = temp_ / "slow-host.py";
    // ServerScript is no use here because it listens straight after bind; this script leaves 0.2 s
    // between the two. It never accepts either: a connection waiting in the backlog is all
    // IsCadRunning may need, and a version that waited for a reply would fail here.
    test::WriteFileBytes(file,
                         "import socket,time\n"
                         "server=socket.socket(socket.AF_UNIX)\n"
                         "server.bind(" +
                             Json((hostDir_ / kSocketName).string()).dump() +
                             ")\n"
                             "print('bound',flush=True)\n"
                             "time.sleep(0.2)\n"
                             "server.listen(4)\n"
                             "time.sleep(30)\n");
    fakeHost_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{Python3(), file.string()});
    // Polls every 5 ms and does without WaitForSocket, whose closing rest of 100 ms would use up
    // half of the gap the test wants to hit.
    for (int i = 0; i < 250 && !fs::exists(hostDir_ / kSocketName); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(hostDir_ / kSocketName));
    EXPECT_TRUE(Connector().IsCadRunning());
}

// The stand-in host names its socket only once it listens: whoever finds
// the name is never refused. Checked inside the host's own start-up.
TEST_F(HostTransportTest, HostsSocketAppearsOnlyOnceItListens) {
    fs::create_directory(hostDir_);
    fs::permissions(hostDir_, fs::perms::owner_all);
    const test::CommandResult result =
        RunCommand({Python3(), (test::SourceDir() / "tests/host/check_host_listen.py").string(),
                    test::HostScript().string(), hostDir_.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "named once listening\n");
}

TEST_F(HostTransportTest, RunningHostAnswersTheCadModeCalls) {
    MakeDrawing("外形");
    auto process = StartHost();
    SocketHostConnector host = Connector();
    ASSERT_TRUE(host.IsCadRunning());
    auto application = host.GetApplication();
    auto document = application->ActiveDocument();
    EXPECT_EQ(document->GetVariable(u"CLAYER"), u"外形");
    EXPECT_NE(application->MainWindowHandle(), 0);
    EXPECT_TRUE(application->GetState()->IsQuiescent());
    auto styles = document->TextStyles();
    ASSERT_GE(styles->Count(), 3);
    // The style is looked up by name, so the test does not depend on the order of the table.
    // Without `found`, a table lacking the style would pass with none of the font checks made.
    bool found = false;
    for (std::int32_t i = 0; i < styles->Count(); ++i) {
        auto style = styles->Item(i);
        if (style->Name() != u"明朝太斜") continue;
        const HostFontDescription font = style->Font();
        EXPECT_EQ(font.typeface, u"IPAMincho");
        EXPECT_TRUE(font.bold);
        EXPECT_TRUE(font.italic);
        found = true;
    }
    EXPECT_TRUE(found);
    // Indices run from 0 to Count() - 1, so Count() itself is the first one outside; the host's
    // refusal has to arrive as a HostError.
    EXPECT_THROW(styles->Item(styles->Count()), HostError);
    EXPECT_THROW(document->GetVariable(u"NOSUCHVAR"), HostError);
}

TEST_F(HostTransportTest, EntitiesGiveClassNamesAndOnlyATextTheTextInterface) {
    const Json handles = MakeDrawing();
    auto process = StartHost();
    auto application = Connector().GetApplication();
    auto document = application->ActiveDocument();
    // MakeDrawing gives each entity's handle as hexadecimal text, while ObjectForId takes a
    // number: "2F" becomes 47.
    auto id = [&](const char* role) { return std::stoll(handles[role].get<std::string>(), nullptr, 16); };
    auto entity = [&](const char* role) { return document->ObjectForId(id(role))->AsEntity(); };
    EXPECT_EQ(entity("text")->ClassName(), u"AcDbText");
    EXPECT_EQ(entity("mtext")->ClassName(), u"AcDbMText");
    EXPECT_EQ(entity("line")->ClassName(), u"AcDbLine");
    EXPECT_EQ(entity("circle")->ClassName(), u"AcDbCircle");
    // A line is a valid entity with a class name, but asking it for the text interface must raise
    // at once, not at the first text property read.
    EXPECT_THROW(entity("line")->AsText(), HostError);
    auto text = entity("text")->AsText();
    EXPECT_EQ(text->ObjectId(), id("text"));
    EXPECT_EQ(text->Layer(), u"文字層");
    EXPECT_EQ(text->TextGenerationFlags(), 6);
    // A quarter of pi, 45 degrees in radians. The angle has to survive the trip through JSON to
    // within a few units in the last place.
    EXPECT_DOUBLE_EQ(text->Rotation(), 0.7853981633974483);
    EXPECT_THROW(document->ObjectForId(0x7FFFFFFF), HostError);
}

TEST_F(HostTransportTest, UnknownCommandTextChangesNothing) {
    MakeDrawing();
    // Read before the host starts, so that a write during its start-up would show up in the
    // comparison as well.
    const std::string before = test::ReadFileBytes(drawing_);
    auto process = StartHost();
    auto application = Connector().GetApplication();
    application->SendCommand(u"CIRCLE 0,0 5\r");
    // The command may still be running when SendCommand returns, so the state is polled for up to
    // 100 times 20 ms, 2 s.
    for (int i = 0; i < 100 && !application->GetState()->IsQuiescent(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(application->GetState()->IsQuiescent());
    // The log line shows that the command arrived and was turned down. Without it, an unchanged
    // drawing could just mean that nothing had been received.
    EXPECT_TRUE(process->WaitForLog("未知のコマンド")) << process->Log();
    EXPECT_EQ(test::ReadFileBytes(drawing_), before);
    EXPECT_FALSE(fs::exists(temp_ / "drawing.bak"));
}

TEST_F(HostTransportTest, FolderOthersMayWriteIsRefused) {
    MakeDrawing();
    auto process = StartHost();
    // The folder is opened up only after the host has started in it, so the refusal comes from the
    // connector and not from the host's own check.
    fs::permissions(hostDir_, fs::perms::all);
    try {
        Connector().IsCadRunning();
        FAIL() << "a folder that others may write to must be refused";
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find("他のユーザーも書き込めます"), std::string::npos);
    }
    fs::permissions(hostDir_, fs::perms::owner_all);
}

TEST_F(HostTransportTest, FolderThatIsASymlinkIsRefused) {
    MakeDrawing();
    auto process = StartHost();
    const fs::path link = temp_ / "link";
    // The link leads to a private folder with a running host, so the link itself is the only
    // ground for refusal. The check has to look at the path as given, without following it.
    fs::create_directory_symlink(hostDir_, link);
    EXPECT_THROW(SocketHostConnector(HostTransportOptions{link, kHostProgId}).IsCadRunning(), HostError);
}

TEST_F(HostTransportTest, HostRefusesToRegisterInAFolderThatIsNotPrivate) {
    MakeDrawing();
    const fs::path real = temp_ / "real";
    fs::create_directory(real);
    fs::create_directory_symlink(real, hostDir_);
    // RunCommand is used in place of Register() because the failing exit code is the result wanted
    // here.
    test::CommandResult result = RunCommand({Python3(), test::HostScript().string(), "--register"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("is not a folder"), std::string::npos) << result.output;
    // Removes the link and leaves its target alone. The second half then tries a real folder at
    // the same path whose only flaw is its mode.
    fs::remove(hostDir_);
    fs::create_directory(hostDir_);
    fs::permissions(hostDir_, fs::perms::all);
    result = RunCommand({Python3(), test::HostScript().string(), "--register"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.output.find("chmod 700"), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(hostDir_ / "BricscadApp.AcadApplication.registration"));
}

TEST(HostRegistrationDirectory, FollowsTheOverrideThenTheRuntimeFolderThenAPrivateTmpFolder) {
    const char* savedOverride = std::getenv("RIMTEXT_HOST_DIR");
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied before the first setenv, which may invalidate what getenv returned. From here on the
    // two pointers serve only to tell whether a variable was set at all.
    const std::string override = savedOverride ? savedOverride : "";
    const std::string runtime = savedRuntime ? savedRuntime : "";
    ::setenv("RIMTEXT_HOST_DIR", "/srv/hosts", 1);
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(HostRegistrationDirectory(), fs::path("/srv/hosts"));
    ::unsetenv("RIMTEXT_HOST_DIR");
    EXPECT_EQ(HostRegistrationDirectory(), fs::path("/run/user/1000/rimtext-hosts"));
    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    // A relative runtime folder is passed over as if it were unset, since it would mean a
    // different place for each working directory. The user id in the fallback name keeps users who
    // share /tmp apart.
    EXPECT_EQ(HostRegistrationDirectory(), fs::path("/tmp/rimtext-hosts-" + std::to_string(::getuid())));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(HostRegistrationDirectory(), fs::path("/tmp/rimtext-hosts-" + std::to_string(::getuid())));
    // Both variables are unset by now, so only one that had a value needs putting back.
    if (savedOverride) ::setenv("RIMTEXT_HOST_DIR", override.c_str(), 1);
    if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TEST_F(HostTransportTest, HostThatStopsAnsweringTimesOut) {
    MakeDrawing();
    auto process = StartHost();
    SocketHostConnector host = Connector(std::chrono::milliseconds(800));
    auto application = host.GetApplication();
    // A stopped process keeps its connection open and the kernel still takes the request, so no
    // error or end of file arrives; only the caller's own timeout can end the wait.
    process->Signal(SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    try {
        application->GetState();
        FAIL() << "a silent host must not hold the caller";
    } catch (const HostConnectionLost& error) {
        EXPECT_NE(std::string(error.what()).find("応答がありません"), std::string::npos) << error.what();
    }
    // Far above the 800 ms timeout, to leave room for a loaded machine, yet low enough to catch a
    // call that waits on without limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    process->Signal(SIGCONT);
}

TEST_F(HostTransportTest, PickWaitsForTheUserLongerThanTheCallTimeout) {
    const Json handles = MakeDrawing();
    auto process = StartHost();
    SocketHostConnector host = Connector(std::chrono::milliseconds(1500));
    auto application = host.GetApplication();
    auto document = application->ActiveDocument();
    auto utility = document->Utility();
    // Plays the user at the host's console: it waits for the prompt, lets 3.5 s pass, more than
    // twice the 1.5 s call timeout, and then answers with the text's handle. PickEntity blocks the
    // test's thread meanwhile, hence a thread of its own.
    std::thread user([&] {
        process->WaitForLog("変換する TEXT を選択 : ");
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        process->WriteConsole("#" + handles["text"].get<std::string>());
    });
    std::unique_ptr<HostObject> picked;
    try {
        picked = utility->PickEntity(u"変換する TEXT を選択 : ");
    } catch (const HostError& error) {
        // ADD_FAILURE carries on where FAIL would return. The thread must be joined on every path,
        // because destroying a joinable std::thread ends the whole program.
        ADD_FAILURE() << error.what();
    }
    user.join();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->AsEntity()->ClassName(), u"AcDbText");
    // A further call on the same connection shows that request and reply are still in step after
    // the long wait.
    EXPECT_TRUE(application->GetState()->IsQuiescent());
}

TEST_F(HostTransportTest, EmptyAnswerAtThePickIsTheHostsRefusal) {
    MakeDrawing();
    auto process = StartHost({""});
    auto application = Connector().GetApplication();
    auto utility = application->ActiveDocument()->Utility();
    try {
        utility->PickEntity(u"変換する TEXT を選択 : ");
        FAIL() << "an empty answer picks nothing";
    } catch (const HostConnectionLost&) {
        FAIL() << "an empty pick is not a lost host";
    } catch (const HostError&) {
    }
}

TEST_F(HostTransportTest, ReplyOverTheSizeLimitIsRefused) {
    fs::create_directory(hostDir_);
    fs::permissions(hostDir_, fs::perms::owner_all);
    const fs::path socket = hostDir_ / kSocketName;
    // The reply carries 2<<20 bytes of text, 2 MiB or twice the limit. The sleep afterwards keeps
    // the connection open, so the refusal cannot be owed to the server closing it.
    const std::string script =
        ServerScript(socket,
                     "conn,_=server.accept()\nconn.recv(65536)\n"
                     "conn.sendall(b'{\"id\":1,\"result\":\"' + b'x'*(2<<20) + b'\"}\\n')\ntime.sleep(5)\n");
    const fs::path file = temp_ / "big.py";
    test::WriteFileBytes(file, script);
    const test::ChildProcess server({Python3(), file.string()});
    WaitForSocket(socket);
    try {
        Connector().GetApplication();
        ADD_FAILURE() << "an oversized reply must be refused";
    } catch (const HostConnectionLost& error) {
        EXPECT_NE(std::string(error.what()).find("1 MiB"), std::string::npos) << error.what();
    }
}

TEST_F(HostTransportTest, FloodOfKeepAlivesDoesNotPinACore) {
    // The first call is held for two seconds with keep-alives sent as fast
    // as the socket takes them; every call is then answered at once.
    StartFakeHost(
        "import json\n"
        "conn,_=server.accept()\n"
        "f=conn.makefile('rb')\n"
        "first=True\n"
        "for line in f:\n"
        "    request=json.loads(line)\n"
        "    if 'id' not in request: continue\n"
        "    if first:\n"
        "        first=False\n"
        "        flood=(json.dumps({'id':request['id'],'pending':True})+'\\n').encode()*4096\n"
        "        end=time.time()+2.0\n"
        "        while time.time()<end: conn.sendall(flood)\n"
        "    conn.sendall((json.dumps({'id':request['id'],'result':{'ref':request['id']}})+'\\n').encode())\n");
    SocketHostConnector host = Connector();
    // The thread clock counts the calling thread alone, so neither the flooding Python process nor
    // other tests weigh on the figure. It does rely on the connector reading its replies in that
    // thread.
    timespec cpuStart{}, cpuEnd{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    const auto wallStart = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(host.GetApplication());
    const auto wall = std::chrono::steady_clock::now() - wallStart;
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s gives 1 + (-0.8) =
    // 0.2 s.
    const double cpuSeconds =
        static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) + (cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
    // Shows that the flood really held the call for its two seconds; a call that returned early
    // would use little processor time and prove nothing.
    EXPECT_GE(wall, std::chrono::seconds(2));
    // A busy reader would use about all of the two seconds or more.
    // Instrumented, parsing the keep-alives it does read takes some times
    // longer (1.44 s has been seen on a loaded machine), still short of two.
    const double limit = test::kSanitizedBuild ? 1.8 : 0.5;
    EXPECT_LT(cpuSeconds, limit) << "over " << std::chrono::duration<double>(wall).count() << " s";
}

struct MessageCase {
    const char* name;
    std::string text;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    // Whole UTF-8 pieces are appended, so `times` counts characters: 300 of "あ" are 900 bytes.
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class HostMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(HostMessages, AreShownWithoutControlCharactersAndCutShort) {
    EXPECT_EQ(CleanHostMessage(GetParam().text), GetParam().shown);
}

// A run of control characters becomes one space, and none is left at either end: "a\r\nb\tc\n"
// gives "a b c". Direction overrides count as control characters too. The limit is 300 code
// points, not bytes or UTF-16 units; text of exactly 300 stays whole, and longer text is cut there
// and gains an ellipsis.
INSTANTIATE_TEST_SUITE_P(Texts, HostMessages,
                         ::testing::Values(MessageCase{"Plain", "図形 #2F はありません", "図形 #2F はありません"},
                                           MessageCase{"LineBreaksAndTabs", "a\r\nb\tc\n", "a b c"},
                                           MessageCase{"TerminalEscapes", "\x1b[2J\x1b[31mred\x07", "[2J [31mred"},
                                           MessageCase{"DeleteAndC1", "a\x7f\u0085b\u009bc", "a b c"},
                                           MessageCase{"DirectionOverride", "abc\u202edcba\u2066x", "abc dcba x"},
                                           MessageCase{"NothingLeft", "\n\r\t", ""},
                                           MessageCase{"Long", Repeat("あ", 1000), Repeat("あ", 300) + "…"},
                                           MessageCase{"ExactlyTheLimit", Repeat("x", 300), Repeat("x", 300)},
                                           MessageCase{"CharactersNotBytes", Repeat("😀", 301), Repeat("😀", 300) + "…"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(HostTransportTest, HostErrorTextReachesTheUserCleaned) {
    // The doubled backslashes reach Python as escapes, so the error text holds a real ESC, a line
    // break and a NUL, followed by 5000 letters to exceed the length limit.
    StartFakeHost(AnswerEach(
        "(json.dumps({'id':request['id'],'error':'\\x1b[31mE_FAIL\\r\\nERASE ALL\\x00'+'x'*5000})+'\\n').encode()"));
    try {
        Connector().GetApplication();
        FAIL() << "the host's refusal must raise";
    } catch (const HostConnectionLost& error) {
        FAIL() << error.what();
    } catch (const HostError& error) {
        const std::string what = error.what();
        EXPECT_EQ(what.rfind("ホスト CAD: [31mE_FAIL ERASE ALL xxx", 0), 0u) << what;
        // Bytes of multibyte UTF-8 characters are 0x80 or more. Without the cast they would be
        // negative where char is signed and would count as control characters.
        EXPECT_TRUE(
            std::none_of(what.begin(), what.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
        // The prefix takes 15 bytes, 300 ASCII characters 300 and the ellipsis 3, which makes 318.
        EXPECT_LT(what.size(), 400u);
    }
}

TEST_F(HostTransportTest, DeeplyNestedReplyEndsTheCommandInsteadOfTheProgram) {
    // The brackets come to 800,000 bytes, below the 1 MiB limit, so the depth is what gets
    // refused. The text is pieced together by hand, with [:-1] cutting the closing brace, because
    // Python's own encoder would not nest that deep.
    StartFakeHost(
        AnswerEach("(json.dumps({'id':request['id']})[:-1]+',\"result\":'+'['*400000+']'*400000+'}\\n').encode()"));
    try {
        Connector().GetApplication();
        FAIL() << "a reply nested 400000 deep must be refused";
    } catch (const HostConnectionLost& error) {
        EXPECT_NE(std::string(error.what()).find("入れ子が深すぎます"), std::string::npos) << error.what();
    }
}

// Another user's processes: needs root to become someone else.
class OtherUserTest : public HostTransportTest {
protected:
    void SetUp() override {
        HostTransportTest::SetUp();
        // A skip in SetUp returns from it at once and keeps the test body from running.
        if (::getuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv (util-linux)";
    }
    static std::vector<std::string> AsNobody(std::vector<std::string> argv) {
        // Clearing the supplementary groups matters because changing user and group ids alone
        // would leave root's groups in force. The final "--" keeps setpriv from reading the
        // command's own options, such as -c.
        std::vector<std::string> full = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }
};

TEST_F(OtherUserTest, HostRefusesAConnectionFromAnotherUser) {
    MakeDrawing();
    auto process = StartHost();
    // Open the way so that only the user-id check stands between them.
    fs::permissions(temp_.Path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    // Execute permission lets others pass through the folder without listing or writing to it.
    // Connecting also needs write permission on the socket file, which the next line grants.
    fs::permissions(hostDir_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::permissions(hostDir_ / kSocketName, fs::perms::all);
    // Being cut off and getting no answer within 5 s both print "closed", so the host's log line
    // below is what shows that it refused the connection on account of the user id.
    const std::string client =
        "import socket,sys\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.connect(sys.argv[1])\n"
        "s.settimeout(5)\n"
        "try:\n"
        "    "
        "s.sendall(b'{\"id\":1,\"obj\":0,\"call\":\"GetActiveObject\",\"args\":[\"BricscadApp.AcadApplication\"]}\\n')"
        "\n"
        "    data=s.recv(100)\n"
        "except OSError:\n"
        "    data=b''\n"
        "print('reply' if data else 'closed')\n";
    const test::CommandResult result =
        RunCommand(AsNobody({Python3(), "-c", client, (hostDir_ / kSocketName).string()}));
    EXPECT_NE(result.output.find("closed"), std::string::npos) << result.output;
    EXPECT_TRUE(process->WaitForLog("ユーザー id 65534 からの接続を拒否しました")) << process->Log();
}

TEST_F(OtherUserTest, ProgramRefusesAHostOfAnotherUser) {
    // The impostor listens as another user; root then puts its socket where
    // the host's would be and gives the file to itself, so that only the
    // peer's user id tells them apart.
    const fs::path open = temp_ / "open";
    fs::create_directory(open);
    fs::permissions(temp_.Path(), fs::perms::owner_all | fs::perms::others_exec);
    // The other user has to create its socket in here, which takes write permission on the folder.
    fs::permissions(open, fs::perms::all);
    const fs::path impostor = open / "impostor.sock";
    const fs::path file = open / "impostor.py";
    test::WriteFileBytes(
        file,
        ServerScript(impostor,
                     "while True:\n    c,_=server.accept()\n    c.sendall(b'{\"id\":1,\"result\":{\"ref\":1}}\\n')\n"));
    fs::permissions(file, fs::perms::all);
    const test::ChildProcess server(AsNobody({Python3(), file.string()}));
    WaitForSocket(impostor);
    fs::create_directory(hostDir_);
    fs::permissions(hostDir_, fs::perms::owner_all);
    // Renaming moves only the name: the impostor goes on listening on the same socket, and the
    // kernel still reports its user id to whoever connects.
    fs::rename(impostor, hostDir_ / kSocketName);
    ASSERT_EQ(::chown((hostDir_ / kSocketName).c_str(), 0, 0), 0);
    try {
        Connector().IsCadRunning();
        ADD_FAILURE() << "a host of another user must be refused";
    } catch (const HostError& error) {
        // The id in the message shows that the peer check did the refusing, not a check of the
        // folder or the file.
        EXPECT_NE(std::string(error.what()).find("65534"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace rimtext
