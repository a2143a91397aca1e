#===-- needed_libraries.cmake - what the programs load at run time ---------===#
#
# cmake -D READELF=<readelf> -D NM=<nm> -D "PROGRAMS=<file>;<file>..."
#       -P needed_libraries.cmake
#
# Fails unless the C library and the dynamic loader are all that each program
# needs, or it is static and needs nothing: no C++ runtime, no libm, nothing
# else to load before main. Nor may a program carry the C++ runtime linked
# in: no unwinder, no exception personality, no operator new or delete, no
# std:: code, no C++ ABI support (__cxa_finalize aside, which the C start-up
# files of any program name).
#===----------------------------------------------------------------------===#
include("${CMAKE_CURRENT_LIST_DIR}/symbol_lines.cmake")

foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME)

  # Its main shows unless the program is stripped.
  symbol_lines("${program}" "[ \n]main\n" lines)
  set(runtime "")
  foreach(line IN LISTS lines)
    if(line MATCHES " (_Unwind_|__gxx_personality|__gcc_personality|__cxa_|_Zn[wa]|_Zd[la]|_ZN?K?St|_ZT[ISV]N?St|__gnu_cxx)"
       AND NOT line MATCHES " __cxa_finalize(@|$)")
      string(APPEND runtime "\n  ${line}")
    endif()
  endforeach()
  if(runtime)
    message(FATAL_ERROR "${name} carries C++ runtime code or refers to it:${runtime}")
  endif()

  execute_process(COMMAND "${READELF}" --dynamic "${program}"
                  OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${program}")
  endif()
  if(dynamic MATCHES "no dynamic section")
    message(STATUS "${name}: static")
    continue()
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${dynamic}")
  set(needed "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${entry}")
    list(APPEND needed "${library}")
  endforeach()
  set(others "${needed}")
  list(FILTER others EXCLUDE REGEX "^(libc\\.so\\.[0-9]+|ld-linux.*\\.so\\.[0-9]+)$")
  if(others OR NOT needed MATCHES "libc\\.so")
    message(FATAL_ERROR "${name} needs ${needed}; it should need the C library alone")
  endif()
  message(STATUS "${name}: ${needed}")
endforeach()
