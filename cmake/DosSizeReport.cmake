#===-- DosSizeReport.cmake - the sizes of the DOS programs, on demand ----===#
#
# cmake -D "FILES=<file>;<file>..." -D GOAL=<bytes> -P DosSizeReport.cmake
#===----------------------------------------------------------------------===#
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(SIZE "${file}" size)
  if(size GREATER GOAL)
    math(EXPR over "${size} - ${GOAL}")
    message("${name}: ${size} bytes (${over} above the goal of ${GOAL})")
  else()
    message("${name}: ${size} bytes (goal ${GOAL})")
  endif()
endforeach()
