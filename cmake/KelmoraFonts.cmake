# The interface fonts of the bundle: two files under "strings/", named as
# libraries/cocos2dx-util/src/zklang/fonts.cpp asks for them, copied from the system's font
# packages (scripts/deps.sh) together with their licences.

set(KELMORA_FONT_SOURCES
  "/usr/share/fonts/opentype/linux-libertine/LinBiolinum_R.otf|Papyrus_Plain_Cyrillic_by_marovik.ttf"
  "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf|DejaVuSerif.ttf"
  "/usr/share/doc/fonts-linuxlibertine/copyright|LICENSE-LinuxBiolinum.txt"
  "/usr/share/doc/fonts-dejavu-core/copyright|LICENSE-DejaVu.txt")

set(_font_inputs "")
foreach(_entry IN LISTS KELMORA_FONT_SOURCES)
  string(REPLACE "|" ";" _pair "${_entry}")
  list(GET _pair 0 _from)
  if(NOT EXISTS ${_from})
    message(FATAL_ERROR "${_from} is missing: run scripts/deps.sh")
  endif()
  list(APPEND _font_inputs ${_from})
endforeach()

string(REPLACE ";" "," _font_files "${KELMORA_FONT_SOURCES}")
kelmora_bundle_step(NAME fonts
  COMMAND ${CMAKE_COMMAND} "-DOUT=${KELMORA_BUNDLE_DIR}/strings" "-DFILES=${_font_files}"
          -P ${CMAKE_CURRENT_LIST_DIR}/scripts/copy_files.cmake
  DEPENDS ${_font_inputs} ${CMAKE_CURRENT_LIST_DIR}/scripts/copy_files.cmake)
