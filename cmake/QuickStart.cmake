# Linking for a quick start. A run of the command-line tool lasts a few
# milliseconds, and loading shared objects was most of them: such a program
# carries FreeType (with zlib, libpng and Brotli) and, where Clipper is
# compiled in (cmake/ClipperSource.cmake) so that no shared C++ library is
# left, the C++ runtime; it loads libc and libm alone. fontconfig and
# HarfBuzz are opened only when needed (platform/linux/fonts/SharedLibrary). Not
# under the sanitizers, whose runtimes want the shared C++ runtime.
#
#   rimtext_link_for_quick_start(<target>)
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" RIMTEXT_LINKER_PACKS_RELOCS)

function(rimtext_link_for_quick_start target)
  set_target_properties(${target} PROPERTIES RIMTEXT_STATIC_FREETYPE ON)
  if(RIMTEXT_CLIPPER STREQUAL "rimtext_clipper" AND NOT RIMTEXT_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--as-needed)
  # Its own relocations packed (DT_RELR, glibc 2.36 on): the loader reads
  # one page of them instead of some thirty.
  if(RIMTEXT_LINKER_PACKS_RELOCS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
