// The outputs of the Create command and the settings file: what each kind
// of target receives, and what is left when an output is abandoned. Built
// by both builds; the parts that need POSIX (FIFOs, links, modes, signals,
// a forked writer) only by the Linux one, and Windows' own cases are in
// OutputFileWindowsTest.cpp.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/OutputFile.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

// Larger than the output's buffer, and not one repeated byte, so that a
// lost or doubled piece shows.
std::string Document() {
    std::string text;
    for (int i = 0; text.size() < 200'000; ++i) text += "  0\r\nLINE\r\n" + std::to_string(i) + "\r\n";
    return text;
}

// Small pieces gathered, then pieces of half the buffer and more, which go
// straight to the file behind what was gathered, then small ones again.
void WriteInPieces(OutputFile& output, const std::string& text) {
    output.Write(std::string_view(text).substr(0, 10));
    output.Write(std::string_view(text).substr(10, 40'000));
    output.Write(std::string_view(text).substr(40'010, 60'000));
    for (std::size_t at = 100'010; at < text.size(); at += 1000) output.Write(std::string_view(text).substr(at, 1000));
}

std::vector<std::string> Listing(const fs::path& folder) { return test::FolderListing(folder); }

// Where a folder on the way is a file, each system says so its own way.
#if defined(_WIN32)
constexpr char kNoFolderOnTheWay[] = "フォルダがありません";
constexpr char kMissingFolder[] = "フォルダがありません";
#else
constexpr char kNoFolderOnTheWay[] = "パスの途中がフォルダではありません";
constexpr char kMissingFolder[] = "ファイルまたはフォルダがありません";
#endif

// Whether the output's temporary file is there: named beside the target,
// or (Linux) unnamed and open in this process.
bool TemporaryFileIsThere(const OutputFile& output, const fs::path& folder) {
    if (fs::exists(output.TemporaryPath())) return true;
#if defined(_WIN32)
    (void)folder;
    return false;
#else
    return test::WritesUnnamedFileIn(getpid(), folder);
#endif
}

#if !defined(_WIN32)
// Everything a FIFO's writer sends, from a reader that was there before
// the writer came (so the writer's open does not wait). It gives up after a
// few seconds without a writer instead of hanging the test.
std::string ReadFifo(int fd) {
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10'000) <= 0) break;
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got == 0) break;  // the writer closed it
        if (got > 0)
            bytes.append(buffer.data(), static_cast<std::size_t>(got));
        else if (errno != EAGAIN && errno != EINTR)
            break;
    }
    close(fd);
    return bytes;
}
#endif

struct TargetCase {
    const char* name;
    std::function<void(const fs::path& folder)> setup;
    const char* target;  // handed to OutputFile, inside the folder
    // Where the document must land (a FIFO's reader when it is a FIFO);
    // nullptr when the target is refused.
    const char* receiver;
    const char* refusal;  // part of the refusal's reason
    std::vector<std::string> after;
};
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

void Write(const fs::path& path, const std::string& bytes) { test::WriteFileBytes(path, bytes); }
#if !defined(_WIN32)
void Link(const char* to, const fs::path& at) { fs::create_symlink(to, at); }
void Fifo(const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }
#endif

class OutputTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputTargets, ReceiveTheDocumentOrAreRefusedWhenOpened) {
    const TargetCase& c = GetParam();
    test::TempDir dir;
    c.setup(dir.Path());
    const fs::path target = dir / c.target;
    const bool toFifo = c.receiver != nullptr && fs::is_fifo(dir / c.receiver);
    std::future<std::string> reader;
#if !defined(_WIN32)
    if (toFifo) {
        const int fd = open((dir / c.receiver).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        reader = std::async(std::launch::async, [fd] { return ReadFifo(fd); });
    }
#endif
    const std::string document = Document();

    std::optional<std::string> refused;
    bool opened = false;
    try {
        OutputFile output(target);
        opened = true;
        WriteInPieces(output, document);
        output.Commit();
    } catch (const UserError& error) {
        refused = error.what();
    }

    if (c.refusal != nullptr) {
        ASSERT_TRUE(refused) << "written";
        EXPECT_FALSE(opened) << "a refusal must come before any work is done";
        EXPECT_EQ(refused->rfind(target.string() + " に書き込めません (", 0), 0u) << *refused;
        EXPECT_NE(refused->find(c.refusal), std::string::npos) << *refused;
    } else {
        ASSERT_FALSE(refused) << *refused;
        const std::string received = toFifo ? reader.get() : test::ReadFileBytes(dir / c.receiver);
        EXPECT_TRUE(received == document) << received.size() << " bytes of " << document.size();
    }
    EXPECT_EQ(Listing(dir.Path()), c.after);
}

std::vector<TargetCase> TargetCases() {
    std::vector<TargetCase> cases{
        TargetCase{"NewFile", [](const fs::path&) {}, "out.dxf", "out.dxf", nullptr, {"out.dxf file"}},
        TargetCase{"ExistingFile",
                   [](const fs::path& d) { Write(d / "out.dxf", "old"); },
                   "out.dxf",
                   "out.dxf",
                   nullptr,
                   {"out.dxf file"}},
        TargetCase{"Folder",
                   [](const fs::path& d) { fs::create_directory(d / "out.dxf"); },
                   "out.dxf",
                   nullptr,
                   "フォルダです",
                   {"out.dxf/"}},
        TargetCase{"NameEndingInASlash", [](const fs::path&) {}, "new/", nullptr, "フォルダです", {}},
        TargetCase{"MissingFolder", [](const fs::path&) {}, "missing/out.dxf", nullptr, kMissingFolder, {}},
        // A regular file where the folder should be: refused even for root.
        TargetCase{"FileAsFolder",
                   [](const fs::path& d) { Write(d / "file", "x"); },
                   "file/out.dxf",
                   nullptr,
                   kNoFolderOnTheWay,
                   {"file file"}},
    };
#if !defined(_WIN32)
    const std::vector<TargetCase> posix{
        // The link stays; its target is replaced from a temporary file in
        // its own folder.
        TargetCase{"LinkToAFileElsewhere",
                   [](const fs::path& d) {
                       fs::create_directory(d / "real");
                       Write(d / "real" / "out.dxf", "old");
                       Link("real/out.dxf", d / "link.dxf");
                   },
                   "link.dxf",
                   "real/out.dxf",
                   nullptr,
                   {"link.dxf -> real/out.dxf", "real/", "real/out.dxf file"}},
        TargetCase{"ChainOfLinks",
                   [](const fs::path& d) {
                       Write(d / "out.dxf", "old");
                       Link("out.dxf", d / "b.dxf");
                       Link("b.dxf", d / "a.dxf");
                   },
                   "a.dxf",
                   "out.dxf",
                   nullptr,
                   {"a.dxf -> b.dxf", "b.dxf -> out.dxf", "out.dxf file"}},
        TargetCase{"DanglingLink",
                   [](const fs::path& d) { Link("new.dxf", d / "link.dxf"); },
                   "link.dxf",
                   "new.dxf",
                   nullptr,
                   {"link.dxf -> new.dxf", "new.dxf file"}},
        TargetCase{"Fifo", [](const fs::path& d) { Fifo(d / "pipe"); }, "pipe", "pipe", nullptr, {"pipe fifo"}},
        TargetCase{"LinkToAFifo",
                   [](const fs::path& d) {
                       Fifo(d / "pipe");
                       Link("pipe", d / "link");
                   },
                   "link",
                   "pipe",
                   nullptr,
                   {"link -> pipe", "pipe fifo"}},
        TargetCase{"LinkToAFolder",
                   [](const fs::path& d) {
                       fs::create_directory(d / "folder");
                       Link("folder", d / "link.dxf");
                   },
                   "link.dxf",
                   nullptr,
                   "フォルダです",
                   {"folder/", "link.dxf -> folder"}},
        TargetCase{"LoopOfLinks",
                   [](const fs::path& d) {
                       Link("b", d / "a");
                       Link("a", d / "b");
                   },
                   "a",
                   nullptr,
                   "シンボリックリンクが循環しています",
                   {"a -> b", "b -> a"}},
    };
    cases.insert(cases.end(), posix.begin(), posix.end());
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Targets, OutputTargets, ::testing::ValuesIn(TargetCases()),
                         [](const ::testing::TestParamInfo<TargetCase>& row) { return std::string(row.param.name); });

#if !defined(_WIN32)
struct ModeCase {
    const char* name;
    int existingMode;  // -1: no file yet
    mode_t umask;
    mode_t expected;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class OutputModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputModes, NewFilesFollowTheUmaskAndOldOnesKeepTheirModeWithoutSetId) {
    const ModeCase& c = GetParam();
    test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    if (c.existingMode >= 0) {
        Write(target, "old");
        ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(c.existingMode)), 0);
    }
    const mode_t previous = umask(c.umask);
    try {
        WriteFileAtomically(target, "new");
    } catch (...) {
        umask(previous);
        throw;
    }
    umask(previous);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expected) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(test::ReadFileBytes(target), "new");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutputModes,
    ::testing::Values(ModeCase{"NewUnderUmask022", -1, 022, 0644}, ModeCase{"NewUnderUmask077", -1, 077, 0600},
                      ModeCase{"NewUnderUmask002", -1, 002, 0664}, ModeCase{"ExistingKeepsItsMode", 0640, 022, 0640},
                      ModeCase{"ExistingWiderThanTheUmask", 0666, 077, 0666},
                      ModeCase{"ExistingReadOnly", 0444, 022, 0444}, ModeCase{"SetuidIsDropped", 04755, 022, 0755},
                      ModeCase{"SetgidAndStickyAreDropped", 03775, 022, 0775}),
    [](const ::testing::TestParamInfo<ModeCase>& row) { return std::string(row.param.name); });

TEST(OutputFile, AnExistingFileKeepsItsOwnerWhenWeMaySetIt) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    Write(target, "old");
    ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
    WriteFileAtomically(target, "new");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

#endif

TEST(OutputFile, AnUncommittedOutputLeavesTheTargetAsItWas) {
    test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    Write(target, "keep me");
    {
        OutputFile output(target);
        EXPECT_TRUE(TemporaryFileIsThere(output, dir.Path()));
        WriteInPieces(output, Document());
    }
    EXPECT_EQ(test::ReadFileBytes(target), "keep me");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
}

#if !defined(_WIN32)
TEST(OutputFile, AWriteErrorOfADeviceNamesItAndLeavesIt) {
    try {
        OutputFile output("/dev/full");
        output.Write(Document());
        output.Commit();
        FAIL() << "/dev/full took the document";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("/dev/full に書き込めません (", 0), 0u) << error.what();
    }
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

void (*Disposition(int signal))(int) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

TEST(OutputFile, SignalHandlersAreThereOnlyWhileATemporaryFileExists) {
    test::TempDir dir;
    struct sigaction term {
    }, interrupt{}, hangup{};
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGINT, nullptr, &interrupt);
    sigaction(SIGHUP, nullptr, &hangup);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_IGN);
    // Named temporary files need the handlers (unnamed ones need none).
    AllowUnnamedTemporaryFiles(false);
    ScopeExit unnamedAgain([] { AllowUnnamedTemporaryFiles(true); });
    {
        OutputFile first(dir / "first.dxf");
        EXPECT_NE(Disposition(SIGTERM), SIG_DFL);
        EXPECT_NE(Disposition(SIGINT), SIG_DFL);
        EXPECT_EQ(Disposition(SIGHUP), SIG_IGN) << "an ignored signal must stay ignored";
        WriteFileAtomically(dir / "second.dxf", "x");
        EXPECT_NE(Disposition(SIGTERM), SIG_DFL) << "the first file still needs it";
        first.Write("x");
        first.Commit();
    }
    EXPECT_EQ(Disposition(SIGTERM), SIG_DFL);
    EXPECT_EQ(Disposition(SIGINT), SIG_DFL);
    EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
    sigaction(SIGTERM, &term, nullptr);
    sigaction(SIGINT, &interrupt, nullptr);
    sigaction(SIGHUP, &hangup, nullptr);
}

// Whether the folder's file system makes unnamed files.
bool HasUnnamedFiles(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// A writer killed outright (SIGKILL, a crash), which no handler sees, part
// way through a large file: with an unnamed temporary file nothing is left
// beside the target, which is as it was.
TEST(OutputFile, AWriterKilledMidWriteLeavesNothingBehind) {
    test::TempDir dir;
    if (!HasUnnamedFiles(dir.Path())) GTEST_SKIP() << "the file system has no unnamed files";
    const fs::path target = dir / "out.dxf";
    Write(target, "keep me");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        OutputFile output(target);
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 8; ++i) output.Write(piece);
        [[maybe_unused]] const ssize_t told = write(ready[1], "w", 1);
        for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(test::ReadFileBytes(target), "keep me");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
}

#endif

// Where the file system has no unnamed files, the temporary file has a
// name beside the target: it replaces the target whole on Commit and is
// removed when abandoned.
TEST(OutputFile, WithoutUnnamedFilesTheTemporaryFileIsNamedBesideTheTarget) {
    AllowUnnamedTemporaryFiles(false);
    ScopeExit unnamedAgain([] { AllowUnnamedTemporaryFiles(true); });
    test::TempDir dir;
    const fs::path target = dir / "out.dxf";
    Write(target, "old");
    {
        OutputFile abandoned(target);
        EXPECT_EQ(abandoned.TemporaryPath().parent_path(), fs::absolute(dir.Path()));
        EXPECT_EQ(Listing(dir.Path()).size(), 2u);
        abandoned.Write("half");
    }
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
    OutputFile output(target);
    WriteInPieces(output, Document());
    output.Commit();
    EXPECT_EQ(test::ReadFileBytes(target), Document());
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
}

#if !defined(_WIN32)
// Unnamed, the file gets its name only at Commit, and then the target's.
TEST(OutputFile, AnUnnamedTemporaryFileBecomesTheTarget) {
    test::TempDir dir;
    if (!HasUnnamedFiles(dir.Path())) GTEST_SKIP() << "the file system has no unnamed files";
    const fs::path target = dir / "out.dxf";
    Write(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    OutputFile output(target);
    EXPECT_TRUE(output.TemporaryPath().empty());
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
    WriteInPieces(output, Document());
    output.Commit();
    EXPECT_EQ(test::ReadFileBytes(target), Document());
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"out.dxf file"});
}
#endif

TEST(WriteFileAtomically, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const auto target = dir / "out.dxf";
    test::WriteFileBytes(target, "old");
    WriteFileAtomically(target, "new content");
    EXPECT_EQ(test::ReadFileBytes(target), "new content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(WriteFileAtomically, AFailureNamesTheFileAndKeepsTheOldOne) {
    test::TempDir dir;
    // A regular file where the folder should be: refused even for root.
    test::WriteFileBytes(dir / "notafolder", "x");
    const auto target = dir / "notafolder" / "out.dxf";
    try {
        WriteFileAtomically(target, "data");
        FAIL();
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find(target.string() + " に書き込めません"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "notafolder"), "x");
}

}  // namespace
}  // namespace rimtext
