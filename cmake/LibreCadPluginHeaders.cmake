# LibreCAD's plugin interface (qc_plugininterface.h, document_interface.h),
# taken from Debian's source package of the LibreCAD installed here. The
# interface is a vtable, so the headers must be those of the very version
# that loads the plugin; they are never kept in the tree. The package is
# fetched once, at configure time, into <build>/librecad-src with
# apt-get source (tools/install-deps.sh enables the source lists).
#
#   rimtext_librecad_plugin_headers(<out-var> <why-var>)
#
# Sets <out-var> to the folder holding both headers, or to "" with
# <why-var> saying why they cannot be had.
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

# The plugin folder of the source unpacked in <root>: that of <upstream>
# when given, else of any version there; "" when it holds no headers.
function(_rimtext_librecad_unpacked_headers root upstream out)
  set(${out} "" PARENT_SCOPE)
  if(upstream)
    set(candidates ${root}/librecad-${upstream})
  else()
    file(GLOB candidates LIST_DIRECTORIES true ${root}/librecad-*)
  endif()
  foreach(candidate IN LISTS candidates)
    if(EXISTS ${candidate}/librecad/src/plugins/qc_plugininterface.h
       AND EXISTS ${candidate}/librecad/src/plugins/document_interface.h)
      set(${out} ${candidate}/librecad/src/plugins PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(rimtext_librecad_plugin_headers out why)
  set(${out} "" PARENT_SCOPE)
  set(root ${CMAKE_BINARY_DIR}/librecad-src)

  # The installed LibreCAD's version ("2.2.0-1"); without one, the version
  # Debian's lists offer.
  rimtext_installed_source(librecad source_package version)

  # The upstream part of the version names the unpacked folder.
  set(upstream "")
  if(version)
    string(REGEX REPLACE "^[0-9]+:" "" upstream "${version}")
    string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
  endif()
  _rimtext_librecad_unpacked_headers("${root}" "${upstream}" found)
  if(found)
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()

  set(package librecad)
  if(version)
    set(package librecad=${version})
  endif()
  message(STATUS "Fetching LibreCAD's plugin headers: apt-get source ${package}")
  rimtext_fetch_debian_source(${package} ${root} fetch_failure)
  _rimtext_librecad_unpacked_headers("${root}" "${upstream}" found)
  if(found)
    set(${out} ${found} PARENT_SCOPE)
    return()
  endif()
  set(${why} "${fetch_failure}" PARENT_SCOPE)
endfunction()
