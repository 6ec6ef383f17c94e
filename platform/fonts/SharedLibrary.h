#pragma once
// A shared library opened when it is first needed rather than when the
// program starts: a run that never needs it never maps it, nor the
// libraries it brings along (fontconfig brings expat, HarfBuzz brings GLib,
// PCRE2 and Graphite). Opened once, never closed.

#include <string>

namespace rimtext {

class SharedLibrary {
public:
    // Opens the library by its soname ("libfontconfig.so.1"); a library the
    // process holds already (through a toolkit) is that same one. Throws
    // UserError naming the library when it cannot be opened.
    explicit SharedLibrary(const char* soname);

    // The function of that name, as the library's header declares it
    // (decltype(&::FcConfigCreate)). Throws UserError when the library lacks it.
    template <typename Function>
    Function Get(const char* name) const {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void* Symbol(const char* name) const;

    std::string soname_;
    void* handle_ = nullptr;
};

}  // namespace rimtext
