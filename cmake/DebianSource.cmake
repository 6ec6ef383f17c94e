# Debian's source package of something installed here, unpacked at
# configure time into a folder of the build, for what Debian ships only as
# source: LibreCAD's plugin headers, Clipper's code. apt-get reads Debian's
# source lists, which tools/install-deps.sh enables.
#
#   rimtext_installed_source(<binary-package> <name-var> <version-var>)
#
# Sets the two variables to the source package and version that the
# installed <binary-package> was built from, or both to "" where it is not
# installed as a Debian package.
#
#   rimtext_fetch_debian_source(<package[=version]> <folder> <why-var>)
#
# Empties <folder> and unpacks the source there. The caller looks for the
# files it needs; where they are missing, <why-var> says what went wrong.
#
#   rimtext_debian_source_file(<package[=version]> <folder> <path> <file-var> <why-var> <name>)
#
# Sets <file-var> to <folder>/<unpacked-source>/<path>, unpacking the source
# into <folder> first where an earlier configure has not, or to "" with
# <why-var> saying why (the folder then removed). <name> is what the
# message of the fetch calls the source.
include_guard(GLOBAL)

function(rimtext_installed_source binary name version)
  set(${name} "" PARENT_SCOPE)
  set(${version} "" PARENT_SCOPE)
  find_program(RIMTEXT_DPKG_QUERY dpkg-query)
  if(NOT RIMTEXT_DPKG_QUERY)
    return()
  endif()
  execute_process(COMMAND ${RIMTEXT_DPKG_QUERY} -W -f=\${Status}|\${source:Package}|\${source:Version} ${binary}
                  OUTPUT_VARIABLE status RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND status MATCHES "install ok installed\\|([^|]+)\\|(.+)$")
    set(${name} ${CMAKE_MATCH_1} PARENT_SCOPE)
    set(${version} ${CMAKE_MATCH_2} PARENT_SCOPE)
  endif()
endfunction()

function(rimtext_fetch_debian_source package root why)
  find_program(RIMTEXT_APT_GET apt-get)
  find_program(RIMTEXT_DPKG_SOURCE dpkg-source)
  if(NOT RIMTEXT_APT_GET OR NOT RIMTEXT_DPKG_SOURCE)
    set(${why} "apt-get or dpkg-source (dpkg-dev) is missing" PARENT_SCOPE)
    return()
  endif()
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  execute_process(COMMAND ${RIMTEXT_APT_GET} source --only-source ${package}
                  WORKING_DIRECTORY ${root}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE errors
                  TIMEOUT 600)
  string(STRIP "${errors}" errors)
  string(REGEX REPLACE "^.*\n" "" errors "${errors}")
  set(${why} "apt-get source ${package} failed (no network, or no deb-src lists: run tools/install-deps.sh as root): ${errors}"
      PARENT_SCOPE)
endfunction()

function(rimtext_debian_source_file package root path file why name)
  set(${file} "" PARENT_SCOPE)
  file(GLOB candidates ${root}/*/${path})
  if(NOT candidates)
    message(STATUS "Fetching ${name}'s source: apt-get source ${package}")
    rimtext_fetch_debian_source(${package} ${root} failure)
    file(GLOB candidates ${root}/*/${path})
    if(NOT candidates)
      set(${why} "${failure}" PARENT_SCOPE)
      file(REMOVE_RECURSE ${root})
      return()
    endif()
  endif()
  list(GET candidates 0 found)
  set(${file} ${found} PARENT_SCOPE)
endfunction()
