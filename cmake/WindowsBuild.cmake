# What a Windows build (MinGW-w64 on Debian) takes from the build machine.
#
# Header-only libraries are Debian's, but /usr/include cannot be an include
# folder of a MinGW build (its C headers are glibc's): each library's own
# folder or file is linked into a folder of the build that holds nothing
# else. Clipper is compiled from Debian's source package of the installed
# header (cmake/ClipperSource.cmake), as on Linux, and HarfBuzz from that of
# the installed library (cmake/HarfBuzzSource.cmake); GoogleTest from the
# sources libgtest-dev ships. Everything is linked statically, so that the
# programs need the system's DLLs only.
include_guard(GLOBAL)

set(RIMTEXT_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(REMOVE_RECURSE ${RIMTEXT_HOST_HEADERS})
file(MAKE_DIRECTORY ${RIMTEXT_HOST_HEADERS})
foreach(header nlohmann SimpleIni.h ConvertUTF.h CLI)
  if(EXISTS /usr/include/${header})
    file(CREATE_LINK /usr/include/${header} ${RIMTEXT_HOST_HEADERS}/${header} SYMBOLIC)
  endif()
endforeach()
add_library(rimtext_host_headers INTERFACE)
target_include_directories(rimtext_host_headers SYSTEM INTERFACE ${RIMTEXT_HOST_HEADERS})

# Clipper: the same source the Linux build compiles in.
set(POLYCLIPPING_INCLUDEDIR /usr/include/polyclipping)
set(POLYCLIPPING_INCLUDE_DIRS /usr/include/polyclipping)
include(${CMAKE_CURRENT_LIST_DIR}/ClipperSource.cmake)
rimtext_clipper(RIMTEXT_CLIPPER)
if(NOT TARGET rimtext_clipper)
  message(FATAL_ERROR "A Windows build needs Clipper's source (apt-get source polyclipping): see above")
endif()

# HarfBuzz for the sign options: the source of the installed version, as
# the Linux build opens it.
include(${CMAKE_CURRENT_LIST_DIR}/HarfBuzzSource.cmake)
rimtext_harfbuzz()
if(NOT TARGET rimtext_harfbuzz)
  message(FATAL_ERROR "A Windows build needs HarfBuzz's source (apt-get source harfbuzz): see above")
endif()

# The C++ runtime, libgcc and winpthread inside each program.
add_link_options(-static -static-libgcc -static-libstdc++)
# Unicode throughout: the W functions, wmain.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

if(RIMTEXT_BUILD_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # googletest names its targets GTest::gtest and the like itself.
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
endif()
