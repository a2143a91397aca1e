# Installs the build with a prefix into a DESTDIR and checks that exactly
# the expected files arrive there, and that the installed programs run.
set(prefix /opt/rtetarvo-test)
set(stage ${WORK}/stage)
file(REMOVE_RECURSE ${WORK})
set(ENV{DESTDIR} ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(expected
  bin/rteview bin/tarvo
  share/man/man1/rteview.1 share/man/man1/tarvo.1
  share/doc/${PACKAGE}/README.md share/doc/${PACKAGE}/LICENSE
  share/${PACKAGE}/dos/RTEVIEW.COM share/${PACKAGE}/dos/TARVO.COM
  share/${PACKAGE}/dos/MEMDUMP.COM share/${PACKAGE}/dos/README.TXT)
file(GLOB_RECURSE examples RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/examples/*)
list(APPEND examples examples/memory_image.py)
foreach(example IN LISTS examples)
  list(APPEND expected share/doc/${PACKAGE}/${example})
endforeach()

# Everything lands under DESTDIR + prefix, nothing beside it.
file(GLOB_RECURSE staged RELATIVE ${stage} ${stage}/*)
file(GLOB_RECURSE installed RELATIVE ${stage}${prefix} ${stage}${prefix}/*)
list(LENGTH staged staged_count)
list(LENGTH installed installed_count)
if(NOT staged_count EQUAL installed_count)
  message(FATAL_ERROR "files outside ${prefix}: ${staged}")
endif()
list(SORT expected)
list(SORT installed)
if(NOT expected STREQUAL installed)
  message(FATAL_ERROR "installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

foreach(program rteview tarvo)
  execute_process(COMMAND ${stage}${prefix}/bin/${program} --version
                  OUTPUT_VARIABLE said RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT said STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "installed ${program} --version: ${status} ${said}")
  endif()
endforeach()
