# Clipper (libpolyclipping) compiled into the programs from Debian's source
# package of the installed version, rather than linked as a shared library.
# Clipper is C++: its shared object needs the shared C++ runtime, whose
# loading (some 1.6 million instructions of symbol binding and 55 page
# faults) is the largest share of starting rimtext-cli once the font lookup
# is kept; with Clipper inside, rimtext-cli carries its own runtime
# (cmake/QuickStart.cmake). The package is fetched once, at configure time, into
# <build>/polyclipping-src with apt-get source (tools/install-deps.sh
# enables the source lists), and used only when its clipper.hpp is the
# installed header byte for byte, so that the code compiled is the code the
# shared library holds. Where it cannot be had, the shared library is
# linked as before.
#
#   rimtext_clipper(<out-var>)
#
# Sets <out-var> to the target to link: rimtext_clipper, made here, or
# PkgConfig::POLYCLIPPING.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

function(rimtext_clipper out)
  set(${out} PkgConfig::POLYCLIPPING PARENT_SCOPE)
  option(RIMTEXT_CLIPPER_FROM_SOURCE "Compile Clipper from Debian's source package into the programs" ON)
  if(NOT RIMTEXT_CLIPPER_FROM_SOURCE)
    return()
  endif()
  set(root ${CMAKE_BINARY_DIR}/polyclipping-src)
  # The header our sources include, in the folder pkg-config names.
  set(header ${POLYCLIPPING_INCLUDEDIR}/clipper.hpp)
  if(NOT EXISTS ${header})
    message(STATUS "Clipper: the shared library (no installed header at ${header})")
    return()
  endif()

  # The source package and version of the installed header's package.
  rimtext_installed_source(libpolyclipping-dev source_package version)
  if(NOT source_package)
    message(STATUS "Clipper: the shared library (libpolyclipping-dev is not a Debian package here)")
    return()
  endif()
  set(package ${source_package}=${version})

  rimtext_debian_source_file(${package} ${root} cpp/clipper.cpp source fetch_failure Clipper)
  if(NOT source)
    message(STATUS "Clipper: the shared library (${fetch_failure})")
    return()
  endif()
  get_filename_component(folder ${source} DIRECTORY)
  file(SHA256 ${folder}/clipper.hpp fetched)
  file(SHA256 ${header} installed)
  if(NOT fetched STREQUAL installed)
    message(STATUS "Clipper: the shared library (${folder}/clipper.hpp is not the installed header)")
    return()
  endif()

  add_library(rimtext_clipper STATIC ${source})
  set_target_properties(rimtext_clipper PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Its own code, not ours: compiled without our warnings.
  target_compile_options(rimtext_clipper PRIVATE -w)
  target_include_directories(rimtext_clipper SYSTEM PUBLIC ${POLYCLIPPING_INCLUDE_DIRS})
  message(STATUS "Clipper: compiled in from ${source}")
  set(${out} rimtext_clipper PARENT_SCOPE)
endfunction()
