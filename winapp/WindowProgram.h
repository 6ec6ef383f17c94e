#pragma once
// What the window program is as a whole: its title, its resources.

namespace rimtext {

// The application title ("Rimtext Ver.1.21b"): the caption of the standard
// error box, as a Windows application's title is.
inline const char* ApplicationTitle() { return "Rimtext Ver." RIMTEXT_VERSION; }

// The program picture as the program's icon, in rimtext.rc.
inline constexpr int kProgramIconResource = 1;

}  // namespace rimtext
