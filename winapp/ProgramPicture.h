#pragma once
// The program picture (the about box's 32 x 33 picture and the icon) drawn
// without a toolkit: the letter R in outline with hatch lines inside, on a
// sheet of drawing paper, as the Linux window draws it with Qt. Plain C++,
// so that the build machine's compiler can draw the icon file as well.

#include <cstdint>
#include <string>
#include <vector>

namespace rimtext {

inline constexpr int kProgramPictureWidth = 32;
inline constexpr int kProgramPictureHeight = 33;

// Pixels top row first, each 0xAARRGGBB with the colour premultiplied by
// its alpha; transparent where the picture leaves the frame.
struct PictureImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// The picture scaled uniformly to fit `width` x `height` and centred in it,
// anti-aliased.
PictureImage DrawProgramPicture(int width, int height);

// An icon file (.ico) of the picture in the given square sizes, each a
// 32-bit image with its mask.
std::string ProgramIconFile(const std::vector<int>& sizes);

}  // namespace rimtext
