#pragma once
// The standard streams of a console program on Windows as its user sees
// them. The program writes its messages to std::cout and std::cerr in UTF-8.
// Where a stream is a console, its text is written as the console's own
// characters (WriteConsoleW), whatever code page the console has, and the
// console is asked to follow the progress line's control sequences; where
// it is redirected (a file, a pipe), its bytes pass as they are, without
// the C library's CR before each LF, as on Linux.

#include <memory>
#include <streambuf>

namespace rimtext {

// Once, first thing in the program's entry point.
void ConnectStandardStreams();

// The stream buffer that ConnectStandardStreams gives a console's stream:
// UTF-8 in, written to `console` (a console's HANDLE) as UTF-16, a
// character cut at a flush held back until its rest comes.
std::unique_ptr<std::streambuf> MakeConsoleBuffer(void* console);

}  // namespace rimtext
