#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "base/UserError.h"

namespace rimtext {
namespace {

// Whatever ends a run, the user reads the program's own words: its
// messages as they stand, a clear one for lack of memory, and never the
// standard library's English texts.
TEST(UserMessageOf, ShowsOnlyTheProgramsOwnWords) {
    EXPECT_EQ(UserMessageOf(UserError("文字高さ: 'abc' は数値ではありません")), "文字高さ: 'abc' は数値ではありません");
    const std::string memory = UserMessageOf(std::bad_alloc());
    EXPECT_NE(memory.find("メモリが足りない"), std::string::npos) << memory;
    for (const std::string& text :
         {UserMessageOf(std::runtime_error("FreeType could not be initialised")),
          UserMessageOf(std::out_of_range("vector::_M_range_check")),
          UserMessageOf(std::system_error(std::make_error_code(std::errc::io_error), "write"))}) {
        EXPECT_EQ(text, UnknownErrorMessage());
    }
    EXPECT_EQ(UnknownErrorMessage().find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

}  // namespace
}  // namespace rimtext
