#pragma once
// An open file as the system names it, for the shared headers whose objects
// hold one: a descriptor on Linux, a HANDLE on Windows (kNoFile when there
// is none).

namespace rimtext {

#if defined(_WIN32)
using NativeFile = void*;
inline constexpr NativeFile kNoFile = nullptr;
#else
using NativeFile = int;
inline constexpr NativeFile kNoFile = -1;
#endif

}  // namespace rimtext
