# The layers the compiler keeps.
#
# kelmora_include_root(<target> <base> <folder>...): the library's include root of its own,
# <build>/include/<target>, holds a link to each header of the given folders below <base>
# (without their subfolders) under the path the code includes it by ("game/map/tile.h"). A
# library sees its own root and the roots of what it links, so a header of a layer above it
# does not resolve. Call it once per base; the links are made again at every configure.
#
# kelmora_gl_free(<target>): the library's own sources find a stand-in that stops the build
# instead of the GL, EGL and SDL2 headers (cmake/gl-free).

set(KELMORA_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)
file(REMOVE_RECURSE ${KELMORA_INCLUDE_ROOTS})

function(kelmora_include_root target base)
  set(_root ${KELMORA_INCLUDE_ROOTS}/${target})
  foreach(_folder IN LISTS ARGN)
    file(GLOB _headers CONFIGURE_DEPENDS ${base}/${_folder}/*.h)
    file(MAKE_DIRECTORY ${_root}/${_folder})
    foreach(_header IN LISTS _headers)
      get_filename_component(_name ${_header} NAME)
      file(CREATE_LINK ${_header} ${_root}/${_folder}/${_name} SYMBOLIC)
    endforeach()
  endforeach()
  get_target_property(_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT _dirs OR NOT _root IN_LIST _dirs)
    target_include_directories(${target} PUBLIC ${_root})
  endif()
endfunction()

function(kelmora_gl_free target)
  target_include_directories(${target} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/cmake/gl-free)
endfunction()
