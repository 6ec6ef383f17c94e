#include "platform/linux/fonts/SharedLibrary.h"

#include <dlfcn.h>

#include "base/UserError.h"

namespace rimtext {

namespace {

std::string LastError() {
    const char* error = ::dlerror();
    return error != nullptr ? error : "";
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    // Bound now: a library that lacks a function fails here, not halfway
    // through a run.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw UserError("ライブラリ " + soname_ + " を読み込めません (" + LastError() + ")");
}

void* SharedLibrary::Symbol(const char* name) const {
    ::dlerror();
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr)
        throw UserError("ライブラリ " + soname_ + " に " + name + " がありません (" + LastError() + ")");
    return symbol;
}

}  // namespace rimtext
