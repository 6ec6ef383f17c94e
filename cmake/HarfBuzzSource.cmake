# HarfBuzz compiled into the Windows programs from Debian's source package of
# the installed libharfbuzz, so that the sign options shape text on Windows
# with the very code that shapes it on Linux (where the shared library is
# opened when first needed). The package is fetched once, at configure time,
# into <build>/harfbuzz-src with apt-get source (tools/install-deps.sh
# enables the source lists), and used only when every header it shares with
# the installed package is the installed one byte for byte. HarfBuzz's
# single-unit source (src/harfbuzz.cc) is compiled alone, as HarfBuzz's own
# build compiles it: without exceptions, run-time types or thread-safe
# statics, and without GLib, ICU, FreeType or the system shapers, none of
# which it needs to shape from a font's bytes.
#
#   rimtext_harfbuzz()
#
# Makes the target rimtext_harfbuzz, or leaves it unmade and says why.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

function(rimtext_harfbuzz)
  set(root ${CMAKE_BINARY_DIR}/harfbuzz-src)
  set(installed_headers /usr/include/harfbuzz)
  rimtext_installed_source(libharfbuzz-dev source_package version)
  if(NOT source_package OR NOT EXISTS ${installed_headers}/hb.h)
    message(STATUS "HarfBuzz: libharfbuzz-dev is not installed as a Debian package here")
    return()
  endif()
  set(package ${source_package}=${version})

  rimtext_debian_source_file(${package} ${root} src/harfbuzz.cc source fetch_failure HarfBuzz)
  if(NOT source)
    message(STATUS "HarfBuzz: no source (${fetch_failure})")
    return()
  endif()
  get_filename_component(folder ${source} DIRECTORY)
  file(GLOB headers RELATIVE ${installed_headers} ${installed_headers}/hb*.h)
  foreach(header IN LISTS headers)
    if(EXISTS ${folder}/${header})
      file(SHA256 ${folder}/${header} fetched)
      file(SHA256 ${installed_headers}/${header} installed)
      if(NOT fetched STREQUAL installed)
        message(STATUS "HarfBuzz: ${folder}/${header} is not the installed header")
        return()
      endif()
    endif()
  endforeach()

  add_library(rimtext_harfbuzz STATIC ${source})
  # Its own code, not ours: compiled without our warnings.
  target_compile_options(rimtext_harfbuzz PRIVATE -w -fno-exceptions -fno-rtti -fno-threadsafe-statics)
  target_include_directories(rimtext_harfbuzz SYSTEM PUBLIC ${folder})
  message(STATUS "HarfBuzz: compiled in from ${source}")
endfunction()
