#===-- shipped_symbols_test.cmake - no test seam in a program users run ---===#
#
# cmake -D NM=<nm> -D PROGRAM=<executable> -P shipped_symbols_test.cmake
#
# Fails when the program defines a symbol of the fake platform or of the
# test support, or any of ours that watches, captures or fails what the
# platform does, or formats into a buffer as only tests do. The programs
# link the hosted platform, which has none.
#===----------------------------------------------------------------------===#
include("${CMAKE_CURRENT_LIST_DIR}/symbol_lines.cmake")

# Our platform shows unless the program is stripped.
symbol_lines("${PROGRAM}" "platform::exit_program" lines --demangle --defined-only)
set(seams "")
foreach(line IN LISTS lines)
  if(line MATCHES "fake_platform|test_support|format_to_buffer|write_to_buffer" OR
     (line MATCHES "(platform|viewer|converter)::" AND
      line MATCHES "[Ff]ault|[Cc]apture|[Hh]ook|[Ff]ake|FileRequest|FileOperation"))
    string(APPEND seams "\n  ${line}")
  endif()
endforeach()
if(seams)
  message(FATAL_ERROR "${PROGRAM} carries test seams:${seams}")
endif()
