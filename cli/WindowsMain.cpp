// rimtext-cli.exe's entry point: the arguments as Windows keeps them, in
// UTF-16, handed over in UTF-8; messages to the console in its own
// characters (platform/windows/files/ConsoleText). CAD mode reaches the
// host CAD through its COM automation (platform/windows/hostlink), on this
// thread.

#include <iostream>
#include <string>
#include <vector>

#include "base/Utf.h"
#include "cli/CommandLine.h"
#include "platform/windows/files/ConsoleText.h"

int wmain(int argc, wchar_t** argv) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 arguments");
    rimtext::ConnectStandardStreams();
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(rimtext::Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const int status = rimtext::cli::RunCommandLine(argc, pointers.data());
    std::cout.flush();
    return status;
}
