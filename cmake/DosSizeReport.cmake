#===-- DosSizeReport.cmake - the sizes of the DOS programs, on demand ----===#
#
# cmake -D "FILES=<file>;<file>..." -D "BUDGETS=<bytes>;<bytes>..."
#       -P DosSizeReport.cmake
#===----------------------------------------------------------------------===#
foreach(file budget IN ZIP_LISTS FILES BUDGETS)
  get_filename_component(name "${file}" NAME)
  file(SIZE "${file}" size)
  math(EXPR room "${budget} - ${size}")
  message("${name}: ${size} bytes (budget ${budget}, ${room} to spare)")
endforeach()
