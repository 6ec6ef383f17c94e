// Answers of the face lookup kept between runs: a later run's first lookup
// is answered without fontconfig while nothing changed, and a kept answer
// never outlives a change that would change it: a font installed or
// removed, a font file rewritten, the alias file edited, a configuration
// file edited, added to an included folder, or appearing where an include
// looked for it in vain. Each test runs on a configuration of its own (the
// system's, a font folder, an included folder and file) in a temporary
// folder, with its own cache folder and alias file; this executable lies in
// a folder without an alias file beside it.
//
// A state is kept only when every file of it is two seconds old (see
// SettledFontState): each test lets its fresh files settle before the
// answer it means to keep.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/UserError.h"
#include "platform/linux/fonts/FontResolver.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

const std::filesystem::path kFixtureFonts = RIMTEXT_FIXTURE_FONT_DIR;

std::string AliasConf(const std::string& face, const std::string& family) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
           "  <alias binding=\"same\"><family>" +
           face + "</family><prefer><family>" + family + "</family></prefer></alias>\n</fontconfig>\n";
}

class FontCache : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(Fonts());
        std::filesystem::create_directories(ConfD());
        // Made now, not while a configuration is read: the folder that
        // holds fonts.conf is one the answers depend on.
        std::filesystem::create_directories(dir_ / "fontconfig-cache");
        std::filesystem::create_directories(dir_ / "cache");
        std::filesystem::create_directories(LateConf().parent_path());
        test::WriteFileBytes(dir_ / "fonts.conf",
                             "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig>\n"
                             "  <cachedir>" +
                                 (dir_ / "fontconfig-cache").string() +
                                 "</cachedir>\n"
                                 "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                                 "  <dir>" +
                                 Fonts().string() +
                                 "</dir>\n"
                                 "  <include ignore_missing=\"yes\">" +
                                 LateConf().string() +
                                 "</include>\n"
                                 "  <include ignore_missing=\"yes\">" +
                                 ConfD().string() +
                                 "</include>\n"
                                 "</fontconfig>\n");
        setenv("FONTCONFIG_FILE", (dir_ / "fonts.conf").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        AddFontAliasCandidate(dir_ / "rimtext-fonts.conf");
        ForgetFontConfiguration();
    }

    void TearDown() override { ForgetFontConfiguration(); }

    std::filesystem::path Fonts() const { return dir_ / "fonts"; }
    std::filesystem::path ConfD() const { return dir_ / "conf.d"; }
    std::filesystem::path AliasFile() const { return dir_ / "rimtext-fonts.conf"; }
    // Where an include looks for a file that is not there, as the user's
    // own fonts.conf often is not: in a folder that holds no file read.
    std::filesystem::path LateConf() const { return dir_ / "user" / "late.conf"; }

    void Install(const char* fontFile) const {
        std::filesystem::copy_file(kFixtureFonts / fontFile, Fonts() / fontFile);
    }

    // Past the margin within which a stamp cannot tell a later change apart.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

    // A lookup as a new run's first one: this process's configuration gone.
    static ResolvedFont FirstLookup(const std::string& face, bool bold = false) {
        ForgetFontConfiguration();
        return ResolveFont(face, bold, false);
    }

    // Looks up in a run of its own and keeps the answer; the next run
    // finds it without building a configuration.
    static ResolvedFont Kept(const std::string& face, bool bold = false) {
        const ResolvedFont font = FirstLookup(face, bold);
        const FontLookupCounts before = CountFontLookups();
        const ResolvedFont again = FirstLookup(face, bold);
        EXPECT_EQ(CountFontLookups().builds, before.builds) << face << " was not kept";
        EXPECT_EQ(CountFontLookups().keptAnswers, before.keptAnswers + 1) << face << " was not kept";
        EXPECT_EQ(again.file, font.file);
        return font;
    }

    // The cache folder's single file.
    std::filesystem::path CacheFile() const {
        std::filesystem::path found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "cache" / "rimtext")) {
            EXPECT_TRUE(found.empty()) << "more than one cache file";
            found = entry.path();
        }
        return found;
    }

private:
    test::TempDir temp_;
    std::filesystem::path dir_ = temp_.Path();
};

TEST_F(FontCache, AnswersTheNextRunWithoutFontconfig) {
    Install("RimtextStyled-Regular.ttf");
    Settle();
    const ResolvedFont font = Kept("RimtextStyled");
    EXPECT_EQ(font.file, Fonts() / "RimtextStyled-Regular.ttf");
    EXPECT_EQ(font.family, "RimtextStyled");
    // Other styles and faces are answers of their own.
    const FontLookupCounts before = CountFontLookups();
    EXPECT_TRUE(FirstLookup("RimtextStyled", true).embolden);
    EXPECT_EQ(CountFontLookups().builds, before.builds + 1);
}

TEST_F(FontCache, KeepsNothingWhileAFileIsFresh) {
    Install("RimtextStyled-Regular.ttf");
    FirstLookup("RimtextStyled");
    const FontLookupCounts before = CountFontLookups();
    FirstLookup("RimtextStyled");
    EXPECT_EQ(CountFontLookups().builds, before.builds + 1);
    EXPECT_EQ(CountFontLookups().keptAnswers, before.keptAnswers);
}

TEST_F(FontCache, AFontInstalledIsFound) {
    Install("RimtextStyled-Regular.ttf");
    Settle();
    EXPECT_TRUE(Kept("RimtextStyled", true).embolden);  // the bold face is synthesised
    Install("RimtextStyled-Bold.ttf");
    const ResolvedFont font = FirstLookup("RimtextStyled", true);
    EXPECT_EQ(font.file, Fonts() / "RimtextStyled-Bold.ttf");
    EXPECT_FALSE(font.embolden);
}

TEST_F(FontCache, AFontRemovedIsNotAnswered) {
    Install("RimtextStyled-Regular.ttf");
    Install("RimtextStyled-Bold.ttf");
    Settle();
    EXPECT_EQ(Kept("RimtextStyled", true).file, Fonts() / "RimtextStyled-Bold.ttf");
    std::filesystem::remove(Fonts() / "RimtextStyled-Bold.ttf");
    const ResolvedFont font = FirstLookup("RimtextStyled", true);
    EXPECT_EQ(font.file, Fonts() / "RimtextStyled-Regular.ttf");
    EXPECT_TRUE(font.embolden);
}

TEST_F(FontCache, AFontFolderRemovedWithItsFontsIsNotAnswered) {
    std::filesystem::create_directories(Fonts() / "sub");
    std::filesystem::copy_file(kFixtureFonts / "RimtextQuad.ttf", Fonts() / "sub" / "RimtextQuad.ttf");
    Settle();
    EXPECT_EQ(Kept("RimtextQuad").file, Fonts() / "sub" / "RimtextQuad.ttf");
    std::filesystem::remove_all(Fonts() / "sub");
    EXPECT_THROW(FirstLookup("RimtextQuad"), UserError);
}

TEST_F(FontCache, AFontFileRewrittenInPlaceIsAskedAgain) {
    Install("RimtextStyled-Regular.ttf");
    Settle();
    Kept("RimtextStyled");
    // Its folder stays as it was: only the answer's own stamp tells.
    test::WriteFileBytes(Fonts() / "RimtextStyled-Regular.ttf",
                         test::ReadFileBytes(kFixtureFonts / "RimtextStyled-Regular.ttf"));
    const FontLookupCounts before = CountFontLookups();
    FirstLookup("RimtextStyled");
    EXPECT_EQ(CountFontLookups().builds, before.builds + 1);
}

TEST_F(FontCache, TheAliasFileEditedIsFollowed) {
    Install("RimtextQuad.ttf");
    Install("RimtextCubic.otf");
    test::WriteFileBytes(AliasFile(), AliasConf("Rimtext Sign", "RimtextQuad"));
    Settle();
    EXPECT_EQ(Kept("Rimtext Sign").family, "RimtextQuad");
    test::WriteFileBytes(AliasFile(), AliasConf("Rimtext Sign", "RimtextCubic"));
    EXPECT_EQ(FirstLookup("Rimtext Sign").family, "RimtextCubic");
}

TEST_F(FontCache, AConfigurationFileEditedIsFollowed) {
    Install("RimtextQuad.ttf");
    Install("RimtextCubic.otf");
    test::WriteFileBytes(ConfD() / "50-board.conf", AliasConf("Rimtext Board", "RimtextQuad"));
    Settle();
    EXPECT_EQ(Kept("Rimtext Board").family, "RimtextQuad");
    test::WriteFileBytes(ConfD() / "50-board.conf", AliasConf("Rimtext Board", "RimtextCubic"));
    EXPECT_EQ(FirstLookup("Rimtext Board").family, "RimtextCubic");
}

TEST_F(FontCache, AConfigurationFileAddedToAnIncludedFolderIsFollowed) {
    Install("RimtextQuad.ttf");
    Install("RimtextCubic.otf");
    test::WriteFileBytes(ConfD() / "50-board.conf", AliasConf("Rimtext Board", "RimtextQuad"));
    Settle();
    EXPECT_EQ(Kept("Rimtext Board").family, "RimtextQuad");
    // Read before 50-board.conf: its face comes first.
    test::WriteFileBytes(ConfD() / "40-board.conf", AliasConf("Rimtext Board", "RimtextCubic"));
    EXPECT_EQ(FirstLookup("Rimtext Board").family, "RimtextCubic");
}

TEST_F(FontCache, AnIncludedFileThatAppearsIsFollowed) {
    Install("RimtextQuad.ttf");
    Install("RimtextCubic.otf");
    test::WriteFileBytes(ConfD() / "50-board.conf", AliasConf("Rimtext Board", "RimtextQuad"));
    Settle();
    EXPECT_EQ(Kept("Rimtext Board").family, "RimtextQuad");
    // fontconfig lists the files it read; this one it looked for in vain.
    test::WriteFileBytes(LateConf(), AliasConf("Rimtext Board", "RimtextCubic"));
    EXPECT_EQ(FirstLookup("Rimtext Board").family, "RimtextCubic");
}

TEST_F(FontCache, AnotherConfigurationHasAnswersOfItsOwn) {
    Install("RimtextQuad.ttf");
    Settle();
    Kept("RimtextQuad");
    // The same request under the system's configuration alone, which has
    // no such face.
    setenv("FONTCONFIG_FILE", "/etc/fonts/fonts.conf", 1);
    EXPECT_THROW(FirstLookup("RimtextQuad"), UserError);
}

TEST_F(FontCache, ADamagedFileIsNotRead) {
    Install("RimtextQuad.ttf");
    Settle();
    Kept("RimtextQuad");
    const std::filesystem::path file = CacheFile();
    const std::string whole = test::ReadFileBytes(file);
    for (const std::string& damaged : {whole.substr(0, whole.size() - 3), std::string(whole.size(), '\0'),
                                       whole.substr(0, whole.size() / 2) + "x" + whole.substr(whole.size() / 2)}) {
        test::WriteFileBytes(file, damaged);
        const FontLookupCounts before = CountFontLookups();
        EXPECT_EQ(FirstLookup("RimtextQuad").file, Fonts() / "RimtextQuad.ttf");
        EXPECT_EQ(CountFontLookups().keptAnswers, before.keptAnswers);
    }
}

TEST_F(FontCache, AFileOthersMayWriteIsNotRead) {
    Install("RimtextQuad.ttf");
    Settle();
    Kept("RimtextQuad");
    ASSERT_EQ(::chmod(CacheFile().c_str(), 0666), 0);
    const FontLookupCounts before = CountFontLookups();
    FirstLookup("RimtextQuad");
    EXPECT_EQ(CountFontLookups().keptAnswers, before.keptAnswers);
}

}  // namespace
}  // namespace rimtext
