// LibreCAD itself with the plugin, under Xvfb: the driver script runs the
// menu entry, fills the dialog, clicks the point and saves the drawing,
// then reads it with ezdxf and renders it with librecad dxf2pdf.

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace rimtext::test {
namespace {

constexpr int kCannotStart = 77;  // the driver's word that LibreCAD cannot start here

TEST(LibreCadEndToEnd, LetteringFromThePluginsMenuLandsOnTheCurrentLayerOfTheSavedDrawing) {
    TempDir work;
    const CommandResult result =
        RunCommand({Python3(), (SourceDir() / "tests/librecad/librecad_end_to_end.py").string(),
                    RIMTEXT_LIBRECAD_PLUGIN, test::Cli(), work.Path().string()});
    if (result.exitCode == kCannotStart) GTEST_SKIP() << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
}  // namespace rimtext::test
