#pragma once
// The Windows headers as the window's files take them (NOMINMAX and
// WIN32_LEAN_AND_MEAN come from the build). The macros that would rename
// the glyph source's own functions are undone: the window sees the core's
// headers after these.

#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <commdlg.h>
#include <cderr.h>

#undef GetGlyphOutline
#undef GetCharWidth
