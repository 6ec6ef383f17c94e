#pragma once
// A mistake the user can correct (a field that is not a number, a file that
// cannot be written). The window shows the message as it stands; the
// command-line tool prints it and exits 1. Messages are UTF-8.

#include <exception>
#include <stdexcept>
#include <string>

namespace rimtext {

class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text that the user sees for an error that ended a command: the
// program's own messages (UserError and the host's errors) as they stand,
// a clear word for lack of memory, and never the standard library's own
// English texts, which tell the user nothing they can act on.
std::string UserMessageOf(const std::exception& error);

// The same for an exception of no standard type.
std::string UnknownErrorMessage();

}  // namespace rimtext
