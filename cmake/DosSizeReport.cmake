#===-- DosSizeReport.cmake - the sizes of the DOS programs, on demand ----===#
#
# cmake -D "FILES=<file>;<file>..." -D "BUDGETS=<bytes>;<bytes>..."
#       -D COMPILER=<text> -P DosSizeReport.cmake
#===----------------------------------------------------------------------===#
message("Built with ${COMPILER}:")
foreach(file budget IN ZIP_LISTS FILES BUDGETS)
  get_filename_component(name "${file}" NAME)
  file(SIZE "${file}" size)
  math(EXPR room "${budget} - ${size}")
  if(room LESS 0)
    math(EXPR over "-${room}")
    message("${name}: ${size} bytes (budget ${budget}, ${over} above it)")
  else()
    message("${name}: ${size} bytes (budget ${budget}, ${room} to spare)")
  endif()
endforeach()
