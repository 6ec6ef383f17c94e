#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/UserError.h"
#include "dxf/DxfDocument.h"
#include "platform/files/ScratchFile.h"
#include "svg/SvgDocument.h"
#include "tests/support/TestSupport.h"

namespace rimtext {
namespace {

using Point = LetteringSink::Point;

struct RealCase {
    const char* name;
    double value;
    const char* text;
};
void PrintTo(const RealCase& c, std::ostream* os) { *os << c.name << " " << c.text; }

class SvgReals : public ::testing::TestWithParam<RealCase> {};

TEST_P(SvgReals, AreTheDxfDigitsWithoutTrailingZeros) { EXPECT_EQ(FormatSvgReal(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Table, SvgReals,
    ::testing::Values(RealCase{"Whole", 200.0, "200"}, RealCase{"Half", 12.5, "12.5"},
                      RealCase{"NegativeQuarter", -0.25, "-0.25"}, RealCase{"Micro", 0.000001, "0.000001"},
                      RealCase{"RoundedUp", 1.0000005000001, "1.000001"}, RealCase{"Zero", 0.0, "0"},
                      // -y of a point on the baseline, and what rounds to zero: no "-0".
                      RealCase{"NegativeZero", -0.0, "0"}, RealCase{"NegativeTiny", -0.0000004, "0"},
                      RealCase{"Large", 1234567.0, "1234567"}, RealCase{"Ten", -10.0, "-10"},
                      RealCase{"Tenth", 100.1, "100.1"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SvgReals, RefuseWhatTheDxfFileRefuses) {
    for (const double value : {std::numeric_limits<double>::infinity(), std::nan(""), -1e18})
        EXPECT_THROW(FormatSvgReal(value), CoordinateOutOfRange) << value;
}

// The header's numbers and the body of a tiny lettering: a square with a
// hole, hatched, and a second glyph of one contour.
TEST(SvgDocument, GlyphsArePathsOfClosedSubpathsWithYDownAndAViewBoxInMillimetres) {
    test::StringOutput output;
    SvgDocument svg(output, "0", {});
    const std::vector<Point> outer{{0, 0}, {10, 0}, {10, 20}, {0, 20}};
    const std::vector<Point> inner{{2, 2}, {8, 2}, {8, 18.5}, {2, 18.5}};
    svg.Polyline(outer);
    svg.Polyline(inner);
    svg.Line(0, 1, 2, 1);
    svg.Line(8, 1, 10, 1);
    svg.EndGlyph();
    const std::vector<Point> second{{12, -3}, {15.25, -3}, {15.25, 4}};
    svg.Polyline(second);
    svg.EndGlyph();
    EXPECT_EQ(output.text, "");  // nothing before the extents are known
    svg.Finish();

    const std::string& text = output.text;
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<svg ", 0), 0u);
    // x from 0 to 15.25, y from -3 to 20, and 0.25 around.
    EXPECT_NE(text.find(" width=\"15.75mm\" height=\"23.5mm\" viewBox=\"-0.25 -20.25 15.75 23.5\">\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<path d=\"M0 0L10 0L10 -20L0 -20Z M2 -2L8 -2L8 -18.5L2 -18.5Z\"/>\n"
                        "<path class=\"hatch\" d=\"M0 -1L2 -1M8 -1L10 -1\"/>\n"
                        "<path d=\"M12 3L15.25 3L15.25 -4Z\"/>\n</g>\n</svg>\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(svg.Spilled());
}

TEST(SvgDocument, NothingDrawnIsTheMarginsAtTheOrigin) {
    test::StringOutput output;
    SvgDocument svg(output, "0", {});
    svg.Finish();
    EXPECT_NE(output.text.find(" width=\"0.5mm\" height=\"0.5mm\" viewBox=\"-0.25 -0.25 0.5 0.5\">"), std::string::npos)
        << output.text;
    EXPECT_NE(output.text.find("stroke-linecap=\"round\">\n</g>\n</svg>\n"), std::string::npos) << output.text;
}

// A finely hatched run of 40 glyphs, held to `heldBytes`, its body spilled
// through the platform's scratch file; how often one was opened.
std::string FinelyHatched(std::size_t heldBytes, int& opened) {
    test::StringOutput output;
    SvgDocument svg(
        output, "図面",
        [&opened] {
            ++opened;
            return OpenScratchFile();
        },
        heldBytes);
    for (int glyph = 0; glyph < 40; ++glyph) {
        const double x = glyph * 30.123456;
        const std::vector<Point> contour{{x, 0}, {x + 20, 0}, {x + 20, 200}, {x, 200}};
        svg.Polyline(contour);
        for (int line = 0; line < 5000; ++line) svg.Line(x + 0.5, line * 0.04, x + 19.5, line * 0.04);
        svg.EndGlyph();
    }
    svg.Finish();
    EXPECT_EQ(svg.Spilled(), opened > 0);
    return output.text;
}

// The body goes to the scratch file past the limit, and the document comes
// out the same as when it is held in memory.
TEST(SvgDocument, ABodyPastTheLimitGoesThroughTheScratchFileUnchanged) {
    int heldOpened = 0;
    int smallOpened = 0;
    const std::string held = FinelyHatched(SvgDocument::kDefaultHeldBytes, heldOpened);
    const std::string spilled = FinelyHatched(std::size_t{2} << 20, smallOpened);
    EXPECT_GT(held.size(), std::size_t{4} << 20);
    EXPECT_EQ(heldOpened, 0);
    EXPECT_EQ(smallOpened, 1);
    EXPECT_TRUE(held == spilled);
}

// A user's temporary folder under a Japanese name (a Japanese user name on
// Windows): the spill is made there and leaves nothing behind. The path
// is never narrowed to the ANSI code page on the way.
TEST(SvgDocument, SpillsIntoATemporaryFolderOfAJapaneseName) {
    const test::TempDir dir;
    const std::filesystem::path folder = dir.Path() / std::filesystem::path(u8"山田太郎の一時フォルダ");
    std::filesystem::create_directory(folder);
    const std::u8string folderText = folder.u8string();
#if defined(_WIN32)
    const char* const variables[] = {"TMP", "TEMP"};
#else
    const char* const variables[] = {"TMPDIR"};
#endif
    std::vector<std::unique_ptr<test::ScopedVariable>> set;
    for (const char* variable : variables)
        set.push_back(
            std::make_unique<test::ScopedVariable>(variable, std::string(folderText.begin(), folderText.end())));
    int opened = 0;
    std::string spilled;
    try {
        spilled = FinelyHatched(std::size_t{2} << 20, opened);
    } catch (const UserError& error) {
        FAIL() << error.what();
    }
    set.clear();
    int heldOpened = 0;
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(spilled == FinelyHatched(SvgDocument::kDefaultHeldBytes, heldOpened));
    EXPECT_EQ(test::FolderListing(folder), std::vector<std::string>{});
}

#ifndef _WIN32  // TMPDIR, /proc and a file removed while open are POSIX's.
// The temporary file lies in the user's temporary folder (TMPDIR), which
// may be larger than /tmp or the only one they may write; it has no name
// while it is used. A TMPDIR that is no folder is named in the error.
class SvgSpillFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    // Fills a document held to 1 MiB until it spills; the files this
    // process has open in `folder` meanwhile.
    static std::vector<std::string> SpillAndLook(const std::filesystem::path& folder) {
        test::StringOutput output;
        SvgDocument svg(output, "0", OpenScratchFile, std::size_t{1} << 20);
        for (int line = 0; line < 100000 && !svg.Spilled(); ++line) svg.Line(0.5, line * 0.04, 19.5, line * 0.04);
        std::vector<std::string> open;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (!error && target.rfind(folder.string() + "/", 0) == 0) open.push_back(target);
        }
        EXPECT_TRUE(svg.Spilled());
        return open;
    }
    std::optional<std::string> saved_;
};

TEST_F(SvgSpillFolder, IsTheUsersTemporaryFolder) {
    test::TempDir tmp;
    ::setenv("TMPDIR", tmp.Path().c_str(), 1);
    const std::vector<std::string> open = SpillAndLook(tmp.Path());
    ASSERT_EQ(open.size(), 1u);
    // Unnamed (O_TMPFILE), or named and removed at once.
    EXPECT_NE(open[0].find("(deleted)"), std::string::npos) << open[0];
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()), {}), 0);
}

TEST_F(SvgSpillFolder, ThatIsNoFolderIsNamed) {
    test::TempDir tmp;
    const std::filesystem::path missing = tmp / "missing";
    ::setenv("TMPDIR", missing.c_str(), 1);
    try {
        SpillAndLook(missing);
        FAIL() << "spilled into a folder that is not there";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find("'" + missing.string() + "'"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("TMPDIR"), std::string::npos) << error.what();
    }
}

#endif

TEST(SvgDocument, ACoordinateThatCannotBeWrittenThrowsAsInTheDxfFile) {
    test::StringOutput output;
    SvgDocument svg(output, "0", {});
    const std::vector<Point> contour{{0, 0}, {std::numeric_limits<double>::infinity(), 1}};
    EXPECT_THROW(svg.Polyline(contour), CoordinateOutOfRange);
    EXPECT_THROW(svg.Line(0, 1e18, 1, 1), CoordinateOutOfRange);
}

struct LayerIdCase {
    const char* name;
    const char* layer;
    const char* id;
};
void PrintTo(const LayerIdCase& c, std::ostream* os) { *os << c.name << " '" << c.layer << "'"; }

class SvgLayerIds : public ::testing::TestWithParam<LayerIdCase> {};

TEST_P(SvgLayerIds, AreXmlNames) { EXPECT_EQ(SvgLayerId(GetParam().layer), GetParam().id); }

INSTANTIATE_TEST_SUITE_P(
    Table, SvgLayerIds,
    ::testing::Values(LayerIdCase{"Ascii", "Outline", "Outline"}, LayerIdCase{"Japanese", "図面", "図面"},
                      LayerIdCase{"DefaultLayer", "0", "_x30_"}, LayerIdCase{"DigitsInside", "L-1.2", "L-1.2"},
                      LayerIdCase{"Blank", "Layer 1", "Layer_x20_1"}, LayerIdCase{"Colon", "a:b", "a_x3A_b"},
                      LayerIdCase{"LeadingHyphen", "-x", "_x2D_x"}, LayerIdCase{"Markup", "A&<B>", "A_x26__x3C_B_x3E_"},
                      LayerIdCase{"IdeographicSpace", "図\u3000面", "図_x3000_面"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SvgDocument, TheLayerNameStandsEscapedInTheLabelAndTheId) {
    test::StringOutput output;
    SvgDocument svg(output, "A&\"<B>", {});
    svg.Finish();
    EXPECT_NE(output.text.find("<g id=\"A_x26__x22__x3C_B_x3E_\" inkscape:groupmode=\"layer\" "
                               "inkscape:label=\"A&amp;&quot;&lt;B&gt;\" "),
              std::string::npos)
        << output.text;
}

struct BadLayerCase {
    const char* name;
    std::u16string layer;
    const char* why;
};
void PrintTo(const BadLayerCase& c, std::ostream* os) { *os << c.name; }

class SvgLayerNames : public ::testing::TestWithParam<BadLayerCase> {};

TEST_P(SvgLayerNames, ThatXmlCannotHoldAreRefusedByName) {
    try {
        SvgLayerName(GetParam().layer);
        FAIL() << "accepted";
    } catch (const UserError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind("画層名 '", 0), 0u) << message;
        EXPECT_NE(message.find("' は SVG ファイルの画層名に使えません (" + std::string(GetParam().why)),
                  std::string::npos)
            << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SvgLayerNames,
    ::testing::Values(BadLayerCase{"Empty", u"", "空の名前"}, BadLayerCase{"Tab", u"a\tb", "制御文字 U+0009"},
                      BadLayerCase{"Delete", u"a\x7F", "制御文字 U+007F"},
                      BadLayerCase{"LoneSurrogate", std::u16string(u"a") + char16_t(0xD800), "対のない"},
                      BadLayerCase{"NonCharacter", u"a\xFFFF", "文字でない U+FFFF"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SvgLayerNames, WhatDxfRefusesButXmlHoldsIsKept) {
    EXPECT_EQ(SvgLayerName(u"図面<1>/\"?"), "図面<1>/\"?");
    EXPECT_EQ(SvgLayerName(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace rimtext
