#===-- Wine.cmake - running the cross-built Windows programs under Wine --===#
#
# Included by a build for Windows on Linux. Every program of the build runs
# through ${PROJECT_BINARY_DIR}/wine-run, CMake's CMAKE_CROSSCOMPILING_EMULATOR:
# Wine with a prefix of the build tree's own (never ~/.wine) and its debug
# output off. The prefix's first start takes a while, so it is made here,
# once per build tree, rather than by whichever test comes first.
#===----------------------------------------------------------------------===#
find_program(WINE NAMES wine REQUIRED)
find_program(WINESERVER NAMES wineserver
             PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine NO_CMAKE_FIND_ROOT_PATH
             REQUIRED)
set(WINE_PREFIX "${PROJECT_BINARY_DIR}/wine-prefix")
set(WINE_RUN "${PROJECT_BINARY_DIR}/wine-run")
set(WINE_TMPDIR "${PROJECT_BINARY_DIR}/wine-tmp")
# Each run starts faster by seconds with Wine's server already up: the
# first run starts one that outlives the last program by a minute, and the
# later runs find it (another start then ends at once). A new server's
# first program starts Wine's own services, which keep its standard
# streams open as long as they run: that program is wineboot on /dev/null,
# never the one whose output a test waits for.
file(CONFIGURE OUTPUT "${WINE_RUN}" CONTENT [[#!/bin/sh
# Runs a Windows program of this build under Wine (made by cmake/Wine.cmake).
WINEPREFIX='@WINE_PREFIX@'
WINEDEBUG=-all
# Wine finds its server through a folder under TMPDIR: one folder for every
# run, whatever scratch folder a test names there.
TMPDIR='@WINE_TMPDIR@'
export WINEPREFIX WINEDEBUG TMPDIR
mkdir -p "$TMPDIR"
if '@WINESERVER@' -p60 </dev/null >/dev/null 2>&1; then
  '@WINE@' wineboot </dev/null >/dev/null 2>&1
fi
exec '@WINE@' "$@"
]] @ONLY)
file(CHMOD "${WINE_RUN}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_RUN}")

if(NOT EXISTS "${WINE_PREFIX}/system.reg")
  message(STATUS "Wine: making the prefix ${WINE_PREFIX}")
  # No Mono and no Gecko: console programs need neither, and they would be
  # downloaded.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "WINEPREFIX=${WINE_PREFIX}" WINEDEBUG=-all
            "WINEDLLOVERRIDES=mscoree,mshtml=" "${WINE_RUN}" wineboot --init
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "WINEPREFIX=${WINE_PREFIX}"
                          "${WINESERVER}" --wait TIMEOUT 300)
  if(NOT EXISTS "${WINE_PREFIX}/system.reg")
    message(FATAL_ERROR "Wine: could not make the prefix ${WINE_PREFIX} (status ${status})")
  endif()
endif()
