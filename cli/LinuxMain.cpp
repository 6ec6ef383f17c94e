// rimtext-cli's entry point on Linux: the arguments are the bytes the shell
// passed (UTF-8).

#include "cli/CommandLine.h"

int main(int argc, char** argv) { return rimtext::cli::RunCommandLine(argc, argv); }
