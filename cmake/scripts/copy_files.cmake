# cmake -DOUT=folder -DFILES="from|name,from|name,..." -P copy_files.cmake
# Copies each file into OUT under its new name.
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "," ";" _entries "${FILES}")
foreach(_entry IN LISTS _entries)
  string(REPLACE "|" ";" _pair "${_entry}")
  list(GET _pair 0 _from)
  list(GET _pair 1 _name)
  file(COPY_FILE ${_from} ${OUT}/${_name} ONLY_IF_DIFFERENT)
endforeach()
