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

// A table of a library's functions, each typed as the library's header
// declares it. LIST(X) names them, X(name) once each:
//
//   #define FONTCONFIG_FUNCTIONS(X) X(FcConfigCreate) X(FcConfigDestroy)
//   struct Fontconfig {
//       RIMTEXT_LIBRARY_FUNCTIONS(Fontconfig, FONTCONFIG_FUNCTIONS)
//   };
//   const Fontconfig functions{SharedLibrary("libfontconfig.so.1")};
//
// The table's constructor throws as SharedLibrary::Get does.
#define RIMTEXT_LIBRARY_FUNCTION_MEMBER(name) decltype(&::name) name = nullptr;
#define RIMTEXT_LIBRARY_FUNCTION_LOAD(name) name = library.Get<decltype(&::name)>(#name);
#define RIMTEXT_LIBRARY_FUNCTIONS(Table, LIST) \
    LIST(RIMTEXT_LIBRARY_FUNCTION_MEMBER)      \
    explicit Table(const ::rimtext::SharedLibrary& library) { LIST(RIMTEXT_LIBRARY_FUNCTION_LOAD) }
