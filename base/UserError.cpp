/*
 * Chooses the text for a failed command by the exception's dynamic type: only UserError and types
 * derived from it show their own what().
 */
#include "base/UserError.h"

#include <new>

namespace rimtext {

std::string UserMessageOf(const std::exception& error) {
    if (dynamic_cast<const UserError*>(&error) != nullptr) return error.what();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "メモリが足りないため中断しました (文字を減らすか, ﾋﾟｯﾁを大きくしてください)";
    return UnknownErrorMessage();
}

std::string UnknownErrorMessage() { return "思いがけないエラーのため中断しました"; }

}  // namespace rimtext
