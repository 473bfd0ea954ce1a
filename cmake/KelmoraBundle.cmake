# The application bundle in ${KELMORA_BUNDLE_DIR}: a real folder holding the files of
# Resources/ and the output of the bundle tools. Each step runs only when its tool or
# its inputs change; the target "bundle" builds them all and is part of "all".
#
#   kelmora_bundle_step(NAME name COMMAND cmd... DEPENDS files-or-targets...)
#
# adds a step whose command writes into ${KELMORA_BUNDLE_DIR}. Steps are declared by the
# tools' folders; kelmora_bundle_finish() (top level, after every component) ties them up.

# An earlier configuration linked the bundle to the source folder: replace the link.
if(IS_SYMLINK ${KELMORA_BUNDLE_DIR})
  file(REMOVE ${KELMORA_BUNDLE_DIR})
endif()
file(MAKE_DIRECTORY ${KELMORA_BUNDLE_DIR})
set_property(GLOBAL PROPERTY KELMORA_BUNDLE_TARGETS "")

function(kelmora_bundle_step)
  cmake_parse_arguments(KB "" "NAME" "COMMAND;DEPENDS" ${ARGN})
  set(_stamp ${CMAKE_BINARY_DIR}/bundle-stamps/${KB_NAME}.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${KB_COMMAND}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS ${KB_DEPENDS}
    COMMENT "Bundle: ${KB_NAME}"
    VERBATIM)
  add_custom_target(bundle_step_${KB_NAME} DEPENDS ${_stamp})
  set_property(GLOBAL APPEND PROPERTY KELMORA_BUNDLE_TARGETS bundle_step_${KB_NAME})
endfunction()

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bundle-stamps)

function(kelmora_bundle_finish)
  # The files of Resources/, copied when one of them changes.
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${KELMORA_RESOURCES_DIR}/*)
  kelmora_bundle_step(NAME resources
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${KELMORA_RESOURCES_DIR} ${KELMORA_BUNDLE_DIR}
    DEPENDS ${_files})
  get_property(_targets GLOBAL PROPERTY KELMORA_BUNDLE_TARGETS)
  # Fuzz builds need no bundle; every other build makes it.
  if(KELMORA_FUZZ)
    add_custom_target(bundle)
  else()
    add_custom_target(bundle ALL)
  endif()
  add_dependencies(bundle ${_targets})
  # The game binary runs on its bundle.
  if(TARGET kelmora)
    add_dependencies(kelmora bundle)
  endif()
endfunction()
