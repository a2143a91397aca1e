#===-- DosProgram.cmake - real-mode COM programs made with the host g++ -m16 --===#
#
# add_dos_com(<target> SOURCES <file>...
#             [COM_NAME <NAME.COM>] [INCLUDE_DIRECTORIES <dir>...]
#             [COMPILE_OPTIONS <option>...] [SIZE_GOAL <bytes>] [VIA_TARVO])
#
# Builds <COM_NAME> (default: <target> upper-cased, plus .COM) in the current
# binary directory, from SOURCES plus the DOS runtime: crt0 (386 check,
# stack, bss, constructors, the command tail split into argv), memcpy and
# its kin, and the DOS platform (console, files, real-mode memory) under the
# platform-neutral core (formatter without "%f", console). A program supplies
# int main(int argc, char** argv); argv[0] is "". Include paths start at the
# project's top directory ("platform/console.h").
#
# Without VIA_TARVO the program is linked straight to a COM file: the way to
# build small tools. With VIA_TARVO it is linked as an EXE in the COM memory
# model (<NAME>.EXE: no relocations, CS 0, IP 0100h, SS 0, SP 0, the image
# starting with the PSP's 256 bytes), the host-built tarvo turns that EXE
# into the COM file, and the build fails unless the COM file holds exactly
# the EXE's bytes from the header's end + 0100h on.
#
# COMPILE_OPTIONS are added for SOURCES only, after the common flags.
#
# Every program is checked for x87 instructions (the build fails on any) and
# its size is printed; SIZE_GOAL in bytes adds a warning above it.
#
# The DOS compile uses only the flags below, never CMAKE_CXX_FLAGS, so it is
# the same under every preset (a sanitizer has no place in a DOS program).
#===----------------------------------------------------------------------===#
# Variables are per directory: each directory that calls add_dos_com includes
# this file itself.
include_guard(DIRECTORY)

set(DOS_CXX "${CMAKE_CXX_COMPILER}" CACHE FILEPATH
    "GNU g++ with -m16 support, for the DOS programs")
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)
find_program(DOS_OBJDUMP NAMES objdump REQUIRED)

set(DOS_TOOLCHAIN_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(DOS_LINKER_SCRIPT_DIR "${PROJECT_SOURCE_DIR}/dos")

# -march=i386: the default target would use cmov, which DOSBox lacks.
# -mno-80387: no x87 code; a float fails to link instead.
# -fno-pic: Debian's default PIE code needs a GOT.
# -fno-threadsafe-statics, -fno-exceptions, -fno-rtti: no C++ runtime here.
# -mregparm=3 binds every object and every asm routine called from C (crt0
# calls __crt_start with no arguments). Code with top-level asm that defines
# symbols may need COMPILE_OPTIONS -fno-lto.
set(DOS_CODE_FLAGS
  -m16 -march=i386 -mno-80387
  -Oz -mregparm=3 -mpreferred-stack-boundary=2
  # With seven registers, values hoisted out of loops end up on the stack:
  # without these the programs are about 3% smaller.
  -fno-move-loop-invariants -fno-tree-loop-im -fno-gcse
  # -Oz alone keeps EBP as a frame pointer here.
  -fomit-frame-pointer
  # Arrays of 32 bytes or more would be aligned to 32, and the sections
  # holding them with them: up to 31 bytes of padding each, for nothing.
  -malign-data=abi
  -ffreestanding -fno-pic -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics
  -fno-stack-protector -fno-ident
  -ffunction-sections -fdata-sections -flto)
set(DOS_CXX_FLAGS -std=c++20 ${DOS_CODE_FLAGS} -D${DOSTOOLS_VERSION_DEFINITION}
  -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wundef -Werror)
set(DOS_LINK_FLAGS ${DOS_CODE_FLAGS}
  -nostdlib -static -no-pie
  -Wl,--gc-sections -Wl,--build-id=none -Wl,-z,noexecstack
  -Wl,--no-warn-rwx-segments -Wl,--orphan-handling=error
  -Wl,-L,${DOS_LINKER_SCRIPT_DIR})

# The runtime: ours, then the platform-neutral part of platform/. The "%f"
# code (platform/ratio.cc) is not part of it: a program that prints a ratio
# lists it among its SOURCES.
set(DOS_RUNTIME_SOURCES
  platform/dos/startup.cc
  platform/dos/command_tail.cc
  platform/dos/system.cc
  platform/dos/files.cc
  platform/dos/memory.cc
  platform/dos/real_mode_memory.cc
  platform/format.cc
  platform/console.cc
  platform/real_mode_memory.cc)
# Outside link-time optimisation: GCC calls these on its own after it, and
# they must still be there by then.
set(DOS_RUNTIME_PLAIN_SOURCES platform/dos/runtime.cc)
set(DOS_CRT0 platform/dos/crt0.S)

# Where the object of `source` (absolute) goes, under `object_dir`.
function(_dos_object_path source object_dir out_var)
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
  if(relative MATCHES "^\\.\\./")
    string(MD5 hash "${source}")
    get_filename_component(name "${source}" NAME)
    set(relative "outside/${hash}/${name}")
  endif()
  set(${out_var} "${object_dir}/${relative}.o" PARENT_SCOPE)
endfunction()

# Declares the compile of each source once per directory and object_dir;
# appends the objects to out_var.
function(_dos_compile object_dir out_var)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SOURCES;FLAGS")
  set(objects ${${out_var}})
  get_property(declared DIRECTORY PROPERTY _DOS_DECLARED_OBJECTS)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    _dos_object_path("${source}" "${object_dir}" object)
    list(APPEND objects "${object}")
    if(object IN_LIST declared)
      continue()
    endif()
    list(APPEND declared "${object}")
    file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${source}")
    get_filename_component(directory "${object}" DIRECTORY)
    file(MAKE_DIRECTORY "${directory}")
    add_custom_command(
      OUTPUT "${object}"
      COMMAND "${DOS_CXX}" ${ARG_FLAGS} -I "${PROJECT_SOURCE_DIR}"
              -MD -MF "${object}.d" -c "${source}" -o "${object}"
      DEPENDS "${source}"
      DEPFILE "${object}.d"
      COMMENT "DOS: compiling ${shown}"
      VERBATIM)
  endforeach()
  set_property(DIRECTORY PROPERTY _DOS_DECLARED_OBJECTS "${declared}")
  set(${out_var} "${objects}" PARENT_SCOPE)
endfunction()

function(add_dos_com target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "VIA_TARVO" "COM_NAME;SIZE_GOAL"
                        "SOURCES;INCLUDE_DIRECTORIES;COMPILE_OPTIONS")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "add_dos_com(${target}): no SOURCES")
  endif()
  if(NOT ARG_COM_NAME)
    string(TOUPPER "${target}.COM" ARG_COM_NAME)
  endif()
  if(ARG_VIA_TARVO AND NOT TARGET tarvo)
    message(FATAL_ERROR "add_dos_com(${target}): VIA_TARVO needs the tarvo target")
  endif()
  get_filename_component(stem "${ARG_COM_NAME}" NAME_WE)

  set(base "${CMAKE_CURRENT_BINARY_DIR}/dos_objects")
  set(objects "")
  foreach(list IN ITEMS DOS_CRT0 DOS_RUNTIME_SOURCES DOS_RUNTIME_PLAIN_SOURCES)
    list(TRANSFORM ${list} PREPEND "${PROJECT_SOURCE_DIR}/")
  endforeach()
  _dos_compile("${base}/runtime" objects
    SOURCES ${DOS_CRT0} ${DOS_RUNTIME_SOURCES}
    FLAGS ${DOS_CXX_FLAGS})
  _dos_compile("${base}/runtime" objects
    SOURCES ${DOS_RUNTIME_PLAIN_SOURCES}
    FLAGS ${DOS_CXX_FLAGS} -fno-lto)
  set(own_flags ${DOS_CXX_FLAGS} ${ARG_COMPILE_OPTIONS})
  foreach(directory IN LISTS ARG_INCLUDE_DIRECTORIES)
    get_filename_component(directory "${directory}" ABSOLUTE
                           BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND own_flags -I "${directory}")
  endforeach()
  _dos_compile("${base}/${target}" objects
    SOURCES ${ARG_SOURCES}
    FLAGS ${own_flags})

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}")
  set(elf "${base}/${target}.elf")
  set(com "${out_dir}/${ARG_COM_NAME}")
  if(ARG_VIA_TARVO)
    set(script "${DOS_LINKER_SCRIPT_DIR}/exe.ld")
    set(binary "${out_dir}/${stem}.EXE")
  else()
    set(script "${DOS_LINKER_SCRIPT_DIR}/com.ld")
    set(binary "${com}")
  endif()

  add_custom_command(
    OUTPUT "${elf}" "${binary}"
    COMMAND "${DOS_CXX}" ${DOS_LINK_FLAGS} -T "${script}"
            -Wl,-Map,${base}/${target}.map -o "${elf}" ${objects}
    COMMAND "${DOS_OBJCOPY}" -O binary "${elf}" "${binary}"
    COMMAND "${CMAKE_COMMAND}" -D "ELF=${elf}" -D "OBJDUMP=${DOS_OBJDUMP}"
            -P "${DOS_TOOLCHAIN_DIR}/DosCheckNoFpu.cmake"
    DEPENDS ${objects} "${script}" "${DOS_LINKER_SCRIPT_DIR}/program.ld"
            "${DOS_TOOLCHAIN_DIR}/DosCheckNoFpu.cmake"
    COMMENT "DOS: linking ${stem}"
    VERBATIM)

  set(finish_depends "${binary}" "${DOS_TOOLCHAIN_DIR}/DosFinishCom.cmake")
  set(finish_args -D "COM=${com}" -D "SIZE_GOAL=${ARG_SIZE_GOAL}")
  set(byproducts "")
  if(ARG_VIA_TARVO)
    set(byproducts "${com}")
    list(APPEND finish_depends tarvo)
    list(APPEND finish_args -D "EXE=${binary}" -D "TARVO=$<TARGET_FILE:tarvo>"
         -D "WORK_DIR=${base}/${target}.tarvo")
  endif()
  add_custom_command(
    OUTPUT "${com}.size"
    BYPRODUCTS ${byproducts}
    COMMAND "${CMAKE_COMMAND}" ${finish_args}
            -P "${DOS_TOOLCHAIN_DIR}/DosFinishCom.cmake"
    DEPENDS ${finish_depends}
    COMMENT "DOS: ${ARG_COM_NAME}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${com}.size")
endfunction()
