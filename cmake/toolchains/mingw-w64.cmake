#===-- mingw-w64.cmake - Windows x86-64 programs, cross-built on Linux ---===#
#
# cmake -D CMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake ...
#
# Debian's MinGW-w64 cross compiler (g++-mingw-w64-x86-64), in its POSIX
# threads flavour, whose C++ library has std::mutex (GoogleTest needs it).
# The programs and the tests run under Wine (cmake/Wine.cmake sets the
# emulator up).
#===----------------------------------------------------------------------===#
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)  # GoogleTest builds C too
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# GCC's own libraries (the C++ library, libgcc, winpthread) linked in, so
# that every program, test programs too, needs only the DLLs of Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
