# One library per folder, along the road of a run. A folder's sources see,
# through an include root of their own, only the folders it may use: the
# folder itself and those named in USES. An include of any other folder
# (an upward one above all) fails the build instead of quietly tying the
# layers together. The root is the folder's own: a folder that uses
# another does not see what that one uses.
#
#   rimtext_layer(<folder> [MODULE] SOURCES a.cpp ... [USES base geometry ...] [LIBS ...])
#
# A folder may lie below another (platform/fonts). The library is
# rimtext_<folder> with '/' as '_', static unless MODULE (a plugin that a
# host program loads). USES lists every folder whose headers the folder's
# sources or headers include, those reached through a used folder's
# headers included.
function(rimtext_layer folder)
  cmake_parse_arguments(L "MODULE" "" "SOURCES;USES;LIBS" ${ARGN})
  string(REPLACE "/" "_" name ${folder})
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(used IN LISTS folder L_USES)
    get_filename_component(parent ${root}/${used} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${used} ${root}/${used} SYMBOLIC)
  endforeach()
  if(L_MODULE)
    add_library(rimtext_${name} MODULE ${L_SOURCES})
  else()
    add_library(rimtext_${name} STATIC ${L_SOURCES})
  endif()
  # The LibreCAD plugin links the core into a shared object; the programs
  # link the same objects (they are position-independent executables anyway).
  set_target_properties(rimtext_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(rimtext_${name} PRIVATE ${root})
  foreach(used IN LISTS L_USES)
    string(REPLACE "/" "_" usedName ${used})
    if(TARGET rimtext_${usedName})
      target_link_libraries(rimtext_${name} PUBLIC rimtext_${usedName})
    endif()
  endforeach()
  if(L_LIBS)
    target_link_libraries(rimtext_${name} PUBLIC ${L_LIBS})
  endif()
endfunction()
