#===-- musl-static.cmake - static x86-64 Linux programs against musl -----===#
#
# cmake -D CMAKE_TOOLCHAIN_FILE=cmake/toolchains/musl-static.cmake ...
#
# The programs linked statically against musl (Debian's musl-tools and
# musl-dev), so that they run on any x86-64 Linux with nothing installed.
# musl-gcc wraps the C compiler alone, so this takes the host g++ with
# musl's headers in place of the system's, then GCC's own (stddef.h,
# stdarg.h); the programs' code includes only C headers. The link names
# musl's start files, its libc.a, libgcc and nothing else. The C++ library
# is built for glibc, so no GoogleTest program builds here: a build with
# this file runs the end-to-end tests alone (DOSTOOLS_UNIT_TESTS off).
#===----------------------------------------------------------------------===#
set(MUSL_INCLUDE_DIR /usr/include/x86_64-linux-musl)
set(MUSL_LIBRARY_DIR /usr/lib/x86_64-linux-musl)
if(NOT EXISTS "${MUSL_LIBRARY_DIR}/libc.a")
  message(FATAL_ERROR "musl's libc.a is missing: install musl-tools")
endif()

set(CMAKE_CXX_COMPILER g++)
# The C library, for the tests that compare its texts (strerror).
set(DOSTOOLS_C_LIBRARY musl)
execute_process(COMMAND g++ -print-file-name=include
                OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND g++ -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)

set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem ${MUSL_INCLUDE_DIR} -isystem ${gcc_include}")
# -L first: the C library that the programs name ("c") is musl's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -nostdlib -L${MUSL_LIBRARY_DIR}")
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> ${MUSL_LIBRARY_DIR}/crt1.o ${MUSL_LIBRARY_DIR}/crti.o <OBJECTS> -o <TARGET> <LINK_LIBRARIES> -lc ${libgcc} ${MUSL_LIBRARY_DIR}/crtn.o")
