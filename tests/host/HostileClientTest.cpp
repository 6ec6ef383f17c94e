// The stand-in host against hostile callers (hostile_client.py): bad
// messages, a flood of connections, no file descriptors left. Each ends at
// most the offending connection; the host keeps serving, does not spin, and
// its drawing stays as it was.

#include <gtest/gtest.h>

#include <map>

#include "tests/host/HostFixture.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;
using test::Json;

class HostileClientTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeDrawing();
        before_ = test::ReadFileBytes(drawing_);
        host_ = StartHost();
    }
    Json Drive(const std::string& phase) {
        const test::CommandResult result = test::RunCommand(
            {test::Python3(), (test::SourceDir() / "tests/host/hostile_client.py").string(),
             (hostDir_ / "BricscadApp.AcadApplication.sock").string(), std::to_string(host_->Pid()), phase});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return Json::parse(result.output, nullptr, false);
    }
    // A CAD-mode run's calls still get their answers.
    void ExpectServed(const Json& session) {
        EXPECT_EQ(session.value("clayer", ""), "作図") << session.dump() << host_->Log();
        EXPECT_EQ(session.value("modelspace", -1), 8) << session.dump();
        EXPECT_EQ(session.value("idle", false), true) << session.dump();
    }
    void TearDown() override {
        EXPECT_TRUE(host_->Running()) << "the host must survive\n" << host_->Log();
        EXPECT_EQ(test::ReadFileBytes(drawing_), before_);
        EXPECT_FALSE(fs::exists(temp_ / "drawing.bak"));
        host_.reset();
        HostTest::TearDown();
    }
    std::string before_;
    std::unique_ptr<test::HostProcess> host_;
};

TEST_F(HostileClientTest, BadMessagesEndOnlyTheirOwnConnection) {
    const Json result = Drive("messages");
    ASSERT_TRUE(result.is_object());
    // "closed": the host hung up on that caller; "error": it answered the
    // call with its error and kept the connection.
    const std::map<std::string, std::string> expected = {
        {"DeepArray", "closed"},       {"DeepObject", "closed"},
        {"DeepArguments", "closed"},   {"NestedArgumentsWithinReason", "error"},
        {"InvalidUtf8", "closed"},     {"NotJson", "closed"},
        {"ArrayMessage", "closed"},    {"WrongShape", "closed"},
        {"HugeNumber", "closed"},      {"WrongArgumentCount", "error"},
        {"UnknownReference", "error"}, {"NulInText", "error"},
        {"OverTheSizeLimit", "closed"}};
    for (const auto& [name, outcome] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(result["cases"].value(name, "missing"), outcome) << host_->Log();
    }
    EXPECT_EQ(result["bystander"], true) << "a connection held meanwhile must keep working";
    ExpectServed(result["after"]);
}

TEST_F(HostileClientTest, FloodOfConnectionsIsTurnedAwayBeyondTheLimit) {
    const Json result = Drive("flood");
    ASSERT_TRUE(result.is_object());
    // The driver holds 1100 at once where its descriptor limit allows: more
    // than select() could watch.
    const int connections = result["connections"];
    EXPECT_EQ(result["failed"], 0);
    // Every caller beyond the limit is told so; the limit is 64.
    EXPECT_EQ(result["turned_away"], connections - 64);
    EXPECT_NE(result["during"].value("failed", "").find("呼び出し元が多すぎます"), std::string::npos)
        << result["during"].dump();
    EXPECT_LT(result["host_cpu"].get<double>(), 0.5) << "while the flood is held, over 1 s";
    ExpectServed(result["after"]);
}

TEST_F(HostileClientTest, NoFileDescriptorsLeftDoesNotSpin) {
    const Json result = Drive("emfile");
    ASSERT_TRUE(result.is_object());
    EXPECT_LT(result["host_cpu"].get<double>(), 0.5) << "over 1.5 s\n" << host_->Log();
    EXPECT_TRUE(host_->WaitForLog("しばらく待ちます", std::chrono::seconds(1))) << host_->Log();
    ExpectServed(result["after"]);
}

}  // namespace
}  // namespace rimtext
