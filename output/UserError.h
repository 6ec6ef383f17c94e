#pragma once
// A mistake the user can correct (a field that is not a number, a file that
// cannot be written). The window shows the message as it stands; the
// command-line tool prints it and exits 1. Messages are UTF-8.

#include <stdexcept>
#include <string>

namespace rimtext {

class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace rimtext
