// Libraries opened when first needed: a library or function that cannot be
// had is the user's error naming it, not a crash at the first call.

#include <gtest/gtest.h>

#include <string>

#include "base/UserError.h"
#include "platform/linux/fonts/SharedLibrary.h"

namespace rimtext {
namespace {

TEST(SharedLibrary, AMissingLibraryIsNamed) {
    try {
        SharedLibrary library("librimtext-none.so.9");
        FAIL() << "opened";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find("librimtext-none.so.9"), std::string::npos) << error.what();
    }
}

TEST(SharedLibrary, AMissingFunctionIsNamed) {
    const SharedLibrary library("libc.so.6");
    EXPECT_NE(library.Get<int (*)(const char*)>("puts"), nullptr);
    try {
        library.Get<void (*)()>("rimtext_no_such_function");
        FAIL() << "found";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find("rimtext_no_such_function"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace rimtext
