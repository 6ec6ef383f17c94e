// The drawing that --convert-all reads and replaces: what cannot be read as
// a drawing, the replacement with its backup, and a drawing that another
// program saved meanwhile, which must win. Built by both builds; what needs
// POSIX (links, FIFOs, sockets, modes, other users) only by the Linux one,
// and Windows' own cases are in DrawingFileWindowsTest.cpp.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "platform/files/DrawingFile.h"
#include "platform/files/FileReplacement.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& bytes) { test::WriteFileBytes(path, bytes); }
std::string Read(const fs::path& path) { return test::ReadFileBytes(path); }
std::vector<std::string> Listing(const fs::path& folder) { return test::FolderListing(folder); }

// The whole round of --convert-all: read, write the converted bytes, commit.
void Replace(const fs::path& drawing, const std::string& converted) {
    // The constructor reads the drawing, and the output is declared after it, so the output is
    // destroyed first, while the DrawingFile still exists. Nothing is caught here: a refusal at
    // any of the three steps reaches the caller as an exception, which the child processes below
    // turn into an exit status.
    DrawingFile file(drawing);
    const std::unique_ptr<DocumentOutput> output = file.OpenReplacement();
    output->Write(converted);
    output->Commit();
}

#if !defined(_WIN32)
struct stat StatOf(const fs::path& path) {
    // lstat describes a link itself and not its target, so a check for a regular file fails if a
    // link is still at the path. A function that returns a value cannot use ASSERT_, so after a
    // failed call the caller gets the zeroed struct along with the recorded failure.
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}
#endif

// The system's device that takes anything and holds nothing.
#if defined(_WIN32)
constexpr char kNullDevice[] = "NUL";
#else
constexpr char kNullDevice[] = "/dev/null";
#endif

// Whether the folder holds a file that the process has open without a name
// in it (Linux's unnamed temporary files; Windows has none).
bool UnnamedFileIn(const fs::path& folder) {
#if defined(_WIN32)
    (void)folder;
    // With this answer, a caller on Windows can only find the temporary file through the folder's
    // listing.
    return false;
#else
    return test::WritesUnnamedFileIn(getpid(), folder);
#endif
}

// ---- Paths that are not drawings ----

struct BadPathCase {
    const char* name;
    // Runs before the folder is listed, so what it makes counts as already there. It returns
    // nothing, which lets a setup use ASSERT_ macros; these leave only the setup and not the test.
    std::function<void(const fs::path& folder)> setup;
    std::string path;    // inside the folder, or absolute
    const char* saying;  // what the message says it is
};
// gtest finds this overload through the type's namespace and prints the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const BadPathCase& c, std::ostream* os) { *os << c.name; }

class BadDrawingPaths : public ::testing::TestWithParam<BadPathCase> {};

TEST_P(BadDrawingPaths, AreRefusedNamingThePathAndWhatItIs) {
    const BadPathCase& c = GetParam();
    test::TempDir dir;
    c.setup(dir.Path());
    // "NUL" is not an absolute path to std::filesystem, so the device is compared by name;
    // otherwise it would be looked for inside the temporary folder. "/dev/null" passes either
    // test, and "drawing.dxf" becomes a path in the folder.
    const fs::path path = fs::path(c.path).is_absolute() || c.path == kNullDevice ? fs::path(c.path) : dir / c.path;
    // Taken after the setup and compared at the end: a refused read must neither add nor remove
    // anything in the folder.
    const std::vector<std::string> before = Listing(dir.Path());

    // On another thread, so that a FIFO opened for reading, which waits for
    // a writer, fails the test instead of hanging it.
    std::future<std::string> reading = std::async(std::launch::async, [&path]() -> std::string {
        // Both outcomes come back as text. A path that is read after all gives "read N bytes",
        // which fails the check of the message's beginning below and shows what happened. An
        // exception of another type is kept in the future and thrown again by get().
        try {
            DrawingFile file(path);
            return "read " + std::to_string(file.Bytes().size()) + " bytes";
        } catch (const UserError& error) {
            return error.what();
        }
    });
    // Ten seconds without an answer count as blocked. Returning from the test would not end the
    // wait, because the destructor of a future made by std::async waits for its thread.
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
#if !defined(_WIN32)
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // lets it go
        reading.wait();
        if (writer >= 0) close(writer);
#endif
        FAIL() << "reading " << path << " blocked";
    }
    const std::string message = reading.get();
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the path as it was given, not with a resolved one.
    EXPECT_EQ(message.rfind("図面 '" + path.string() + "'", 0), 0u) << message;
    EXPECT_NE(message.find(c.saying), std::string::npos) << message;
    EXPECT_EQ(Listing(dir.Path()), before);
}

#if !defined(_WIN32)
// The target is stored as the text given and is resolved from the folder of the link, so
// "gone.dxf" means a file beside it. It need not exist, which is what makes dangling links and
// loops possible.
void Link(const char* to, const fs::path& at) { fs::create_symlink(to, at); }

void Socket(const fs::path& at) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is an array of fixed size. The strict comparison leaves room for the terminating
    // zero that strcpy writes, so a long temporary folder fails here instead of overrunning the
    // array.
    ASSERT_LT(at.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, at.c_str());
    // bind is what creates the file at the path; no one has to listen on the socket for the path
    // to be one.
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);  // the socket file stays
}

#endif

std::vector<BadPathCase> BadPathCases() {
    std::vector<BadPathCase> cases{
        BadPathCase{"Missing", [](const fs::path&) {}, "drawing.dxf", "がありません"},
        BadPathCase{"Folder", [](const fs::path& d) { fs::create_directory(d / "drawing.dxf"); }, "drawing.dxf",
                    "フォルダです"},
        BadPathCase{"Device", [](const fs::path&) {}, kNullDevice, "デバイスです"},
    };
#if !defined(_WIN32)
    // These need links, FIFOs or sockets, or expect the system's own wording. In FileAsFolder the
    // path goes through a plain file, so the system's error is ENOTDIR, and its text must appear
    // in the message.
    const std::vector<BadPathCase> posix{
        BadPathCase{"LinkToNothing", [](const fs::path& d) { Link("gone.dxf", d / "drawing.dxf"); }, "drawing.dxf",
                    "リンクの先にファイルがありません"},
        BadPathCase{"LinkToAFolder",
                    [](const fs::path& d) {
                        fs::create_directory(d / "folder");
                        Link("folder", d / "drawing.dxf");
                    },
                    "drawing.dxf", "フォルダです"},
        BadPathCase{"Fifo", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "drawing.dxf").c_str(), 0644), 0); },
                    "drawing.dxf", "名前付きパイプ (FIFO) です"},
        BadPathCase{"Socket", [](const fs::path& d) { Socket(d / "drawing.dxf"); }, "drawing.dxf", "ソケットです"},
        BadPathCase{"LoopOfLinks",
                    [](const fs::path& d) {
                        // Each link names the other, so following either one never reaches a file.
                        // The order does not matter, as a link may be made before its target.
                        Link("b.dxf", d / "a.dxf");
                        Link("a.dxf", d / "b.dxf");
                    },
                    "a.dxf", "シンボリックリンクが循環"},
        BadPathCase{"FileAsFolder", [](const fs::path& d) { Write(d / "file", "x"); }, "file/drawing.dxf",
                    "を読めません (Not a directory)"},
    };
    cases.insert(cases.end(), posix.begin(), posix.end());
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, BadDrawingPaths, ::testing::ValuesIn(BadPathCases()),
                         [](const ::testing::TestParamInfo<BadPathCase>& row) { return std::string(row.param.name); });

#if !defined(_WIN32)
TEST(DrawingFile, AnUnreadableDrawingIsNamedWithTheReason) {
    // Permission bits do not stop root from reading, so mode 0 would cause no error there.
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
    test::TempDir dir;
    const fs::path drawing = dir / "drawing.dxf";
    Write(drawing, "x");
    ASSERT_EQ(chmod(drawing.c_str(), 0), 0);
    try {
        DrawingFile file(drawing);
        FAIL() << "read";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()), "図面 '" + drawing.string() + "' を読めません (Permission denied)");
    }
}

#endif

TEST(DrawingFile, ReadsTheWholeFile) {
    test::TempDir dir;
    std::string bytes(300'000, '\0');
    // The values run through 0 to 250 and repeat every 251 bytes: index 36 gives 252 % 251 = 1. As
    // 251 is odd, the pattern does not line up with blocks of a power of two, so a block lost,
    // doubled or swapped changes the bytes. Zeros, line ends and bytes above 127 all occur, which
    // a read in text mode or one that stops at a zero would spoil.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    Write(dir / "drawing.dxf", bytes);
    const DrawingFile file(dir / "drawing.dxf");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of 300,000 bytes on a
    // failure.
    EXPECT_TRUE(file.Bytes() == bytes);
    EXPECT_EQ(file.Path(), dir / "drawing.dxf");
}

#if !defined(_WIN32)
TEST(DrawingFile, ReadsTheWholeFileThroughLinks) {
    test::TempDir dir;
    std::string bytes(300'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    Write(dir / "real.dxf", bytes);
    Link("real.dxf", dir / "drawing.dxf");
    const DrawingFile file(dir / "drawing.dxf");
    EXPECT_TRUE(file.Bytes() == bytes);
    // Path() stays the name the caller gave, here the link, although the bytes come from real.dxf.
    EXPECT_EQ(file.Path(), dir / "drawing.dxf");
}

#endif

// ---- The backup's name ----

struct BackupNameCase {
    const char* drawing;
    const char* backup;
};
void PrintTo(const BackupNameCase& c, std::ostream* os) { *os << c.drawing; }

class BackupNames : public ::testing::TestWithParam<BackupNameCase> {};

TEST_P(BackupNames, AreNeverTheDrawingItself) {
    // Only the last extension gives way: "plan.v3.dxf" becomes "plan.v3.bak", and the dot in the
    // folder "v1.2" is left alone. A name that already ends in .bak, in upper or lower case, gets
    // a second one. Otherwise "plan.bak" would be its own backup, and so would "plan.BAK" on a
    // file system that ignores case.
    EXPECT_EQ(DrawingFile::BackupPath(GetParam().drawing), fs::path(GetParam().backup));
}

INSTANTIATE_TEST_SUITE_P(
    Names, BackupNames,
    ::testing::Values(BackupNameCase{"plan.dxf", "plan.bak"}, BackupNameCase{"dir/PLAN.DXF", "dir/PLAN.bak"},
                      BackupNameCase{"plan", "plan.bak"}, BackupNameCase{"v1.2/plan.v3.dxf", "v1.2/plan.v3.bak"},
                      BackupNameCase{"plan.bak", "plan.bak.bak"}, BackupNameCase{"plan.BAK", "plan.BAK.bak"},
                      BackupNameCase{"plan.Bak", "plan.Bak.bak"}),
    [](const ::testing::TestParamInfo<BackupNameCase>& row) {
        // The drawings' names hold dots and slashes, which gtest does not accept in the name of a
        // test.
        return test::TestNameOf(std::string_view(row.param.drawing));
    });

// ---- Replacing the drawing ----

TEST(DrawingFile, ReplacementKeepsTheOldDrawingAsBackup) {
    test::TempDir dir;
    Write(dir / "plan.dxf", "old drawing");
    Write(dir / "plan.bak", "older drawing");
    Replace(dir / "plan.dxf", "converted drawing");
    EXPECT_EQ(Read(dir / "plan.dxf"), "converted drawing");
    EXPECT_EQ(Read(dir / "plan.bak"), "old drawing");
    // The exact listing also proves that no temporary file is left and that the older backup was
    // replaced, not kept under a further name.
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"plan.bak file", "plan.dxf file"}));
}

TEST(DrawingFile, ADrawingNamedBakKeepsItsBackupBesideIt) {
    test::TempDir dir;
    Write(dir / "x.bak", "old drawing");
    Replace(dir / "x.bak", "converted drawing");
    EXPECT_EQ(Read(dir / "x.bak"), "converted drawing");
    EXPECT_EQ(Read(dir / "x.bak.bak"), "old drawing");
}

#if !defined(_WIN32)
// rename replaces the link; writing through it would overwrite a file that
// has nothing to do with the drawing.
TEST(DrawingFile, ALinkAtTheBackupPathIsReplacedNotWrittenThrough) {
    test::TempDir dir;
    Write(dir / "plan.dxf", "old drawing");
    Write(dir / "precious.txt", "precious");
    Link("precious.txt", dir / "plan.bak");
    Replace(dir / "plan.dxf", "converted drawing");
    EXPECT_EQ(Read(dir / "precious.txt"), "precious");
    // StatOf does not follow links, so this fails if plan.bak is still the link, even one whose
    // target has the right contents.
    EXPECT_TRUE(S_ISREG(StatOf(dir / "plan.bak").st_mode));
    EXPECT_EQ(Read(dir / "plan.bak"), "old drawing");
    EXPECT_EQ(Read(dir / "plan.dxf"), "converted drawing");
}

#endif

// A backup that is already a hard link of the drawing: the rename of the
// new link over it does nothing, and the new link must not stay behind.
TEST(DrawingFile, ABackupThatIsTheDrawingsOwnLinkLeavesNoTemporaryName) {
    test::TempDir dir;
    Write(dir / "plan.dxf", "old drawing");
    fs::create_hard_link(dir / "plan.dxf", dir / "plan.bak");
    // Before this, both names are one file. Afterwards plan.dxf must be a new file while plan.bak
    // still names the old one, so writing into the old file in place would spoil the backup as
    // well.
    Replace(dir / "plan.dxf", "converted drawing");
    EXPECT_EQ(Read(dir / "plan.dxf"), "converted drawing");
    EXPECT_EQ(Read(dir / "plan.bak"), "old drawing");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"plan.bak file", "plan.dxf file"}));
}

#if !defined(_WIN32)
TEST(DrawingFile, ADrawingReachedThroughALinkStaysALink) {
    test::TempDir dir;
    fs::create_directory(dir / "real");
    Write(dir / "real" / "plan.dxf", "old drawing");
    Link("real/plan.dxf", dir / "plan.dxf");
    Replace(dir / "plan.dxf", "converted drawing");
    EXPECT_EQ(Read(dir / "real" / "plan.dxf"), "converted drawing");
    // The backup lies beside the file it is a backup of.
    EXPECT_EQ(Read(dir / "real" / "plan.bak"), "old drawing");
    // The link is still a link with the same text, and nothing was added beside it: both the
    // replacement and its backup belong in the folder of the target.
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"plan.dxf -> real/plan.dxf", "real/", "real/plan.bak file",
                                                             "real/plan.dxf file"}));
}

struct ModeCase {
    const char* name;
    mode_t mode;
    // The permission bits expected on the new file. They differ from those set before only where
    // set-id bits were present: 06755 becomes 0755.
    mode_t kept;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class DrawingModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(DrawingModes, AreKeptWithoutSetId) {
    test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    Write(drawing, "old drawing");
    ASSERT_EQ(chmod(drawing.c_str(), GetParam().mode), 0);
    Replace(drawing, "converted drawing");
    // st_mode also holds the type of the file: a regular file with mode 0640 reads 0100640, and
    // the mask 07777 leaves 0640. The mask keeps the set-id bits, so one carried over to the new
    // file would show.
    EXPECT_EQ(StatOf(drawing).st_mode & 07777, GetParam().kept) << std::oct << (StatOf(drawing).st_mode & 07777);
    EXPECT_EQ(StatOf(dir / "plan.bak").st_mode & 07777, GetParam().mode);  // the old file itself
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawingModes,
                         ::testing::Values(ModeCase{"GroupReadable", 0640, 0640}, ModeCase{"GroupWritable", 0664, 0664},
                                           ModeCase{"SetuidAndSetgid", 06755, 0755}),
                         [](const ::testing::TestParamInfo<ModeCase>& row) { return std::string(row.param.name); });

TEST(DrawingFile, AsRootTheDrawingKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    Write(drawing, "old drawing");
    // The numbers need not belong to existing accounts, since chown takes any id. They only have
    // to differ from root's own, which a new file would otherwise get.
    ASSERT_EQ(chown(drawing.c_str(), 4321, 4322), 0);
    Replace(drawing, "converted drawing");
    EXPECT_EQ(StatOf(drawing).st_uid, 4321u);
    EXPECT_EQ(StatOf(drawing).st_gid, 4322u);
}

#endif

// The temporary file is made at once: unnamed where the file system has
// such files, else under a name of its own.
class Replacements : public ::testing::TestWithParam<bool> {
protected:
    // The setting is made through a free function and outlives the fixture, so TearDown puts it
    // back for later tests in the same process. gtest runs TearDown after a failed test too.
    void SetUp() override { AllowUnnamedTemporaryFiles(GetParam()); }
    void TearDown() override { AllowUnnamedTemporaryFiles(true); }
};

TEST_P(Replacements, AnUncommittedReplacementLeavesNothing) {
    test::TempDir dir;
    Write(dir / "plan.dxf", "old drawing");
    {
        // The inner block ends without Commit, so the destructor of the output has to remove the
        // temporary file before the checks below look at the folder.
        DrawingFile file(dir / "plan.dxf");
        const std::unique_ptr<DocumentOutput> output = file.OpenReplacement();
        EXPECT_TRUE(Listing(dir.Path()).size() == 2u || UnnamedFileIn(dir.Path()))
            << "the temporary file is made at once";
        // With unnamed files switched off, the temporary file must show in the listing: the
        // drawing and one more. With them allowed, either form passes above, because the file
        // system may not offer unnamed ones.
        if (!GetParam()) {
            EXPECT_EQ(Listing(dir.Path()).size(), 2u);
        }
        output->Write("half a drawing");
    }
    EXPECT_EQ(Read(dir / "plan.dxf"), "old drawing");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"plan.dxf file"});
}

TEST_P(Replacements, ReplaceTheDrawingAndKeepItsBackup) {
    test::TempDir dir;
    Write(dir / "plan.dxf", "old drawing");
    Replace(dir / "plan.dxf", "converted drawing");
    EXPECT_EQ(Read(dir / "plan.dxf"), "converted drawing");
    EXPECT_EQ(Read(dir / "plan.bak"), "old drawing");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"plan.bak file", "plan.dxf file"}));
}

INSTANTIATE_TEST_SUITE_P(Files, Replacements, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& row) { return row.param ? "Unnamed" : "Named"; });

// A CAD will not save over a drawing without write permission, even for an
// administrator: neither does the replacement, though the rename would
// need only the folder. As root too, which could write the file. (On
// Windows: the read-only attribute, which removing the write bits sets.)
TEST(DrawingFile, AReadOnlyDrawingIsRefusedBeforeAnyWork) {
    test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    Write(drawing, "old drawing");
    fs::permissions(drawing, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Reading a read-only drawing is allowed, so the constructor stands outside the try block. The
    // refusal must come from opening the replacement, before any bytes are handed over.
    DrawingFile file(drawing);
    try {
        file.OpenReplacement();
        FAIL() << "a read-only drawing was opened for replacing";
    } catch (const UserError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("図面 '" + drawing.string() + "' は読み取り専用です", 0), 0u)
            << error.what();
    }
    // Naming the drawing itself as the output must not be a way round the refusal.
    EXPECT_THROW(file.OpenOutput(drawing), UserError);
    EXPECT_EQ(Read(drawing), "old drawing");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"plan.dxf file"});
}

#if !defined(_WIN32)

// Runs `work` in a child process that has given up root for user 65534
// (with the supplementary `groups`); its exit status.
int AsAnotherUser(const std::vector<gid_t>& groups, const std::function<void()>& work) {
    // The ids are changed in a child so that the test's own process stays root for the later
    // checks. Only the exit status comes back: 0 when the work returned, 2 when it threw, 1 when
    // root could not be given up, and -1 when the fork, the wait or a normal exit failed. A gtest
    // failure recorded inside the child is not seen by the parent.
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int status = 1;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups or its group id.
        if (setgroups(groups.size(), groups.data()) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
            try {
                work();
                status = 0;
            } catch (const std::exception& error) {
                const std::string message = std::string(error.what()) + "\n";
                [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
                status = 2;
            }
        }
        // _exit ends the child here, without running exit handlers or flushing stdio buffers
        // copied from the parent, which could print output twice. The child must not return into
        // gtest and go on with the remaining tests.
        _exit(status);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user who may not write the drawing may still write its folder: the
// drawing is not theirs to replace.
TEST(DrawingFile, ADrawingTheUserMayNotWriteIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    test::TempDir dir;
    // Anyone may create and rename files in this folder, so a refusal can come only from the mode
    // of the drawing.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const fs::path drawing = dir / "plan.dxf";
    Write(drawing, "old drawing");
    ASSERT_EQ(chmod(drawing.c_str(), 0644), 0);
    const int status = AsAnotherUser({}, [&] {
        DrawingFile file(drawing);
        try {
            file.OpenReplacement();
        } catch (const UserError& error) {
            // Only the expected message is thrown on and becomes status 2. With another message,
            // or with no refusal at all, the work returns and the status is 0, which fails the
            // check below.
            if (std::string(error.what()).find("は書き込めません") != std::string::npos) throw;
        }
    });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Read(drawing), "old drawing");
    EXPECT_EQ(Listing(dir.Path()), std::vector<std::string>{"plan.dxf file"});
}

// A user who writes the drawing through its group keeps that group on the
// replacement (the owner only root may keep).
TEST(DrawingFile, TheReplacementKeepsTheGroupWhereTheUserMay) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    test::TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const fs::path drawing = dir / "plan.dxf";
    Write(drawing, "old drawing");
    ASSERT_EQ(chown(drawing.c_str(), 0, 4322), 0);
    ASSERT_EQ(chmod(drawing.c_str(), 0664), 0);
    // The child's own group is 65534 and 4322 is only a supplementary one. It may write the
    // drawing through that group, and may also give a file of its own to it, so finding 4322
    // afterwards shows that the group was carried over.
    EXPECT_EQ(AsAnotherUser({4322}, [&] { Replace(drawing, "converted drawing"); }), 0);
    EXPECT_EQ(Read(drawing), "converted drawing");
    EXPECT_EQ(StatOf(drawing).st_gid, 4322u);
    EXPECT_EQ(StatOf(drawing).st_uid, 65534u);
    EXPECT_EQ(StatOf(drawing).st_mode & 07777, 0664u);
}

TEST(DrawingFile, AnUnwritableFolderIsReportedWhenTheReplacementIsOpened) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
    test::TempDir dir;
    fs::create_directory(dir / "locked");
    Write(dir / "locked" / "plan.dxf", "old drawing");
    // Mode 0555 still lets the folder be searched and the drawing be read, so the constructor
    // succeeds and only the making of a new file is refused.
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
    DrawingFile file(dir / "locked" / "plan.dxf");
    EXPECT_THROW(file.OpenReplacement(), UserError);
    // Entries can be removed only from a folder that is writable, so the permission is given back
    // before the temporary folder is cleared away.
    chmod((dir / "locked").c_str(), 0755);
}

#endif

// ---- Another program saved the drawing meanwhile ----

void SetModificationTime(const fs::path& path, std::int64_t seconds) {
    // The file clock need not count from the Unix epoch, so the seconds go through sys_seconds and
    // from_sys instead of being used as a file time directly.
    fs::last_write_time(path,
                        fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

struct ChangeCase {
    const char* name;
    std::function<void(const fs::path& drawing)> change;
    // Empty when the drawing was removed. The tests also work out from it how many files must be
    // left in the folder.
    std::optional<std::string> after;  // the drawing as the other program left it
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ChangeCase>& Changes() {
    static const std::vector<ChangeCase> changes{
        // The same length, so that only the time tells.
        ChangeCase{"RewrittenInPlace",
                   [](const fs::path& drawing) {
                       // Opening with std::ios::in as well keeps the file from being emptied: "old
                       // drawing" becomes "OLD drawing", still 11 bytes in the same file. The
                       // stream is a temporary and closes at the end of this statement, so its
                       // write cannot change the time set next.
                       std::ofstream(drawing, std::ios::binary | std::ios::in) << "OLD";
                       // A fixed time long past differs surely from the one read before. The time
                       // of the write itself could equal it where the file system's clock is
                       // coarse.
                       SetModificationTime(drawing, 1'600'000'000);
                   },
                   "OLD drawing"},
        ChangeCase{"SavedAsANewFile",
                   [](const fs::path& drawing) {
                       Write(drawing.string() + ".new", "their drawing");
                       // The rename puts a different file under the drawing's name, as programs do
                       // that save to a new file first.
                       fs::rename(drawing.string() + ".new", drawing);
                   },
                   "their drawing"},
        ChangeCase{"Removed", [](const fs::path& drawing) { fs::remove(drawing); }, std::nullopt},
    };
    return changes;
}

class ChangedDrawing : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedDrawing, IsNotReplacedAndTheOlderBackupStays) {
    test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    Write(drawing, "old drawing");
    Write(dir / "plan.bak", "older drawing");
    DrawingFile file(drawing);
    const std::unique_ptr<DocumentOutput> output = file.OpenReplacement();
    output->Write("converted drawing");
    // The change comes after the reading, the opening and the writing, so only a check made during
    // Commit can notice it.
    GetParam().change(drawing);
    try {
        output->Commit();
        FAIL() << "replaced";
    } catch (const UserError& error) {
        EXPECT_NE(
            std::string(error.what()).find("図面 '" + drawing.string() + "' は変換している間にほかのプログラムに"),
            std::string::npos)
            << error.what();
    }
    if (GetParam().after)
        EXPECT_EQ(Read(drawing), *GetParam().after);
    else
        EXPECT_FALSE(fs::exists(drawing));
    // The refused commit must not have cost the user the earlier backup, so it has to be there
    // with its old contents.
    EXPECT_EQ(Read(dir / "plan.bak"), "older drawing");
    // Two files are the other program's drawing and the backup; after a removal only the backup is
    // left.
    EXPECT_EQ(Listing(dir.Path()).size(), GetParam().after ? 2u : 1u) << "a temporary file stayed behind";
}

TEST_P(ChangedDrawing, IsNotOverwrittenByItsOutputEither) {
    test::TempDir dir;
    const fs::path drawing = dir / "plan.dxf";
    Write(drawing, "old drawing");
    DrawingFile file(drawing);
    const std::unique_ptr<DocumentOutput> output = file.OpenOutput(dir / "converted.dxf");
    output->Write("converted drawing");
    GetParam().change(drawing);
    // An output under another name is refused as well when its source has changed, since it would
    // hold the conversion of a drawing that is out of date.
    EXPECT_THROW(output->Commit(), UserError);
    EXPECT_FALSE(fs::exists(dir / "converted.dxf"));
    EXPECT_EQ(Listing(dir.Path()).size(), GetParam().after ? 1u : 0u) << "a temporary file stayed behind";
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedDrawing, ::testing::ValuesIn(Changes()),
                         [](const ::testing::TestParamInfo<ChangeCase>& row) { return std::string(row.param.name); });

// ---- -o TARGET ----

TEST(DrawingFile, AnOutputElsewhereLeavesTheDrawingAndMakesNoBackup) {
    test::TempDir dir;
    Write(dir / "plan.dxf", "old drawing");
    DrawingFile file(dir / "plan.dxf");
    const std::unique_ptr<DocumentOutput> output = file.OpenOutput(dir / "converted.dxf");
    output->Write("converted drawing");
    output->Commit();
    EXPECT_EQ(Read(dir / "plan.dxf"), "old drawing");
    EXPECT_EQ(Read(dir / "converted.dxf"), "converted drawing");
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"converted.dxf file", "plan.dxf file"}));
}

// A hard link of the drawing is the drawing too.
TEST(DrawingFile, AnOutputOntoAHardLinkOfTheDrawingIsTheReplacement) {
    test::TempDir dir;
    Write(dir / "plan.dxf", "old drawing");
    fs::create_hard_link(dir / "plan.dxf", dir / "same.dxf");
    DrawingFile file(dir / "plan.dxf");
    // A hard link has another name but is the same file, so comparing paths would not be enough.
    // The "." shows that spelling does not matter either, and a path where nothing exists answers
    // false instead of throwing.
    EXPECT_TRUE(file.IsTheDrawing(dir / "same.dxf"));
    EXPECT_TRUE(file.IsTheDrawing(dir / "." / "plan.dxf"));
    EXPECT_FALSE(file.IsTheDrawing(dir / "other.dxf"));
    const std::unique_ptr<DocumentOutput> output = file.OpenOutput(dir / "same.dxf");
    output->Write("converted drawing");
    output->Commit();
    // The new contents go to the name the drawing was opened under and not to the name given as
    // the output. The backup is likewise named after plan.dxf.
    EXPECT_EQ(Read(dir / "plan.dxf"), "converted drawing");
    EXPECT_EQ(Read(dir / "plan.bak"), "old drawing");
    EXPECT_EQ(Read(dir / "same.dxf"), "old drawing") << "the other name keeps the file that was read";
}

#if !defined(_WIN32)
// An output onto the drawing itself, however it is named, is the
// replacement: the drawing is never replaced without its backup.
TEST(DrawingFile, AnOutputOntoTheDrawingIsTheReplacementWithItsBackup) {
    test::TempDir dir;
    Write(dir / "plan.dxf", "old drawing");
    Link("plan.dxf", dir / "same.dxf");
    DrawingFile file(dir / "plan.dxf");
    EXPECT_TRUE(file.IsTheDrawing(dir / "same.dxf"));
    EXPECT_TRUE(file.IsTheDrawing(dir / "." / "plan.dxf"));
    EXPECT_FALSE(file.IsTheDrawing(dir / "other.dxf"));
    const std::unique_ptr<DocumentOutput> output = file.OpenOutput(dir / "same.dxf");
    output->Write("converted drawing");
    output->Commit();
    EXPECT_EQ(Read(dir / "plan.dxf"), "converted drawing");
    EXPECT_EQ(Read(dir / "plan.bak"), "old drawing");
    // The link given as the output is neither replaced by a file nor given a backup of its own.
    EXPECT_EQ(Listing(dir.Path()),
              (std::vector<std::string>{"plan.bak file", "plan.dxf file", "same.dxf -> plan.dxf"}));
}

// ---- Where the file system refuses a hard link ----

// Linux refuses a hard link of a setuid file that is not the user's
// (fs.protected_hardlinks), even one the user may write: the backup is then
// a copy of what was read. A child process that has given up root plays
// that user.
TEST(DrawingFile, WithoutHardLinksTheBackupIsACopy) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    std::ifstream protection("/proc/sys/fs/protected_hardlinks");
    int protectedLinks = 0;
    // Skipped both when the setting cannot be read, as where there is no such file under /proc,
    // and when it is off, because the link would then succeed and no copy be made.
    if (!(protection >> protectedLinks) || protectedLinks != 1) GTEST_SKIP() << "hard links are not protected";
    test::TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    const fs::path drawing = dir / "plan.dxf";
    Write(drawing, "old drawing");
    // Everyone may write the file, so the check for write permission passes, while the setuid bit
    // makes the kernel refuse the hard link to a user who does not own it.
    ASSERT_EQ(chmod(drawing.c_str(), 04666), 0);
    // The inode number tells the two kinds of backup apart: a hard link would have the same one, a
    // copy has its own.
    const ino_t oldInode = StatOf(drawing).st_ino;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            try {
                Replace(drawing, "converted drawing");
                status = 0;
            } catch (const std::exception& error) {
                const std::string message = std::string(error.what()) + "\n";
                [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
                status = 2;
            }
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(Read(drawing), "converted drawing");
    EXPECT_EQ(Read(dir / "plan.bak"), "old drawing");
    EXPECT_NE(StatOf(dir / "plan.bak").st_ino, oldInode) << "a link after all";
    // The copy has the permissions of the drawing without the setuid bit: 04666 becomes 0666. A
    // backup made as a link would still show 04666.
    EXPECT_EQ(StatOf(dir / "plan.bak").st_mode & 07777, 0666u);
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"plan.bak file", "plan.dxf file"}));
}
#endif

}  // namespace
}  // namespace rimtext
