// The scratch files --convert-all spills lettering into: what is written
// comes back after a rewind, and nothing is left in the temporary folder.
// Built by both builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "platform/files/ScratchFile.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

namespace fs = std::filesystem;

// The temporary folder the scratch files go to, for one test.
#if defined(_WIN32)
constexpr char kTemporaryFolderVariable[] = "TMP";
#else
constexpr char kTemporaryFolderVariable[] = "TMPDIR";
#endif

std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 % 256);
    return bytes;
}

std::string ReadAll(ScratchFile& file, std::size_t piece) {
    std::string bytes;
    std::vector<char> buffer(piece);
    while (const std::size_t got = file.Read(buffer.data(), buffer.size())) bytes.append(buffer.data(), got);
    return bytes;
}

TEST(ScratchFile, GivesBackWhatWasWrittenAndLeavesNothing) {
    const test::TempDir dir;
    // A Japanese folder, as a user's own temporary folder may be named.
    const fs::path folder = dir.Path() / u8"一時";
    fs::create_directory(folder);
    const test::ScopedVariable temporary(kTemporaryFolderVariable, folder.string());
    const std::string bytes = Bytes(300'000);
    {
        const std::unique_ptr<ScratchFile> file = OpenScratchFile();
        for (std::size_t at = 0; at < bytes.size(); at += 7'000) file->Write(std::string_view(bytes).substr(at, 7'000));
        file->Rewind();
        EXPECT_TRUE(ReadAll(*file, 4096) == bytes);
        file->Rewind();
        EXPECT_TRUE(ReadAll(*file, 1 << 20) == bytes) << "read again after a second rewind";
        file->Write("more");
        file->Rewind();
        EXPECT_TRUE(ReadAll(*file, 65536) == bytes + "more");
    }
    EXPECT_EQ(test::FolderListing(folder), std::vector<std::string>{});
}

// A temporary folder that is not there is refused by its name: the run
// fails rather than fill another folder than the one the user chose.
TEST(ScratchFile, AMissingTemporaryFolderIsRefusedByName) {
    const test::TempDir dir;
    const fs::path missing = dir.Path() / u8"無い";
    const std::u8string missingText = missing.u8string();
    const test::ScopedVariable temporary(kTemporaryFolderVariable, std::string(missingText.begin(), missingText.end()));
    try {
        OpenScratchFile();
        FAIL() << "a scratch file was made elsewhere";
    } catch (const UserError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("'" + std::string(missingText.begin(), missingText.end()) + "'"), std::string::npos)
            << message;
    }
    EXPECT_EQ(test::FolderListing(dir.Path()), std::vector<std::string>{});
}

TEST(ScratchFile, SeveralAtOnceKeepTheirOwnBytes) {
    const std::unique_ptr<ScratchFile> first = OpenScratchFile();
    const std::unique_ptr<ScratchFile> second = OpenScratchFile();
    first->Write("first");
    second->Write("second");
    first->Rewind();
    second->Rewind();
    EXPECT_EQ(ReadAll(*first, 16), "first");
    EXPECT_EQ(ReadAll(*second, 16), "second");
}

}  // namespace
}  // namespace rimtext
