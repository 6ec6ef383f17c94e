#pragma once
// The tiny fonts of make_test_fonts.py, built into the build tree, and a
// fontconfig file that adds their folder to the system configuration.

#include <filesystem>

namespace rimtext::test {

// The folder holding RimtextQuad.ttf, RimtextCubic.otf, RimtextPair.ttc and
// RimtextStyled-*.ttf.
std::filesystem::path FixtureFontDir();

}  // namespace rimtext::test
