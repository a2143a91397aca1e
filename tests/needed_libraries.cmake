#===-- needed_libraries.cmake - what the programs load at run time ---------===#
#
# cmake -D READELF=<readelf> -D "PROGRAMS=<file>;<file>..." -P needed_libraries.cmake
#
# Fails unless the C library and the dynamic loader are all that each program
# needs: no C++ runtime, no libm, nothing else to load before main.
#===----------------------------------------------------------------------===#
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${READELF}" --dynamic "${program}"
                  OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${program}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
  set(needed "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
    list(APPEND needed "${library}")
  endforeach()
  get_filename_component(name "${program}" NAME)
  set(others "${needed}")
  list(FILTER others EXCLUDE REGEX "^(libc\\.so\\.[0-9]+|ld-linux.*\\.so\\.[0-9]+)$")
  if(others OR NOT needed MATCHES "libc\\.so")
    message(FATAL_ERROR "${name} needs ${needed}; it should need the C library alone")
  endif()
  message(STATUS "${name}: ${needed}")
endforeach()
