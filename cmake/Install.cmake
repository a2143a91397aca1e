#===-- Install.cmake - what `cmake --install` puts where, and the Debian package --===#
#
# `cmake --install build/default [--prefix P]` (DESTDIR honoured) installs
#   bin/rteview, bin/tarvo              the Linux programs
#   share/man/man1/rteview.1, tarvo.1   their manual pages
#   share/doc/rtetarvo/                 README.md, LICENSE, examples/ (with
#                                       tests/e2e/memory_image.py)
#   share/rtetarvo/dos/                 RTEVIEW.COM, TARVO.COM and MEMDUMP.COM,
#                                       for DOS, and README.TXT, their manual
# `cpack` in the build directory makes the Debian package of the same files,
# laid out as Debian wants them (cmake/DebianLayout.cmake).
#===----------------------------------------------------------------------===#
include(GNUInstallDirs)

install(TARGETS rteview tarvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/rteview.1 doc/tarvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example image's generator builds its driver with the end-to-end
# tests' module, which goes beside it.
install(FILES tests/e2e/memory_image.py DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
get_property(dos_program_files GLOBAL PROPERTY DOS_PROGRAM_FILES)
# The DOS manual, as DOS reads it (CR LF), filled in as the DOS package's.
set(PKG ${PROJECT_NAME})
string(TOUPPER "${PKG}" PKG)
set(VERSION ${PROJECT_VERSION})
configure_file(packaging/dos/README.TXT ${PROJECT_BINARY_DIR}/dos-readme/README.TXT
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${dos_program_files} ${PROJECT_BINARY_DIR}/dos-readme/README.TXT
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${PROJECT_NAME}/dos)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The rtetarvo developers <rtetarvo@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "DOS packet driver route viewer and EXE to COM/BIN converter")
set(CPACK_PACKAGE_DESCRIPTION
    "Two DOS command-line utilities, for Linux and for DOS.\n\
rteview prints the IPX route table and counters that a resident packet\n\
driver keeps in its memory; on Linux it reads them from an emulator's\n\
memory image. tarvo turns a DOS EXE file that needs no relocation into a\n\
COM or BIN file, or prints its header.\n\
\n\
The DOS programs (386 or later) are in /usr/share/rtetarvo/dos.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Debian's own files (copyright, changelog, compressed manual pages) are
# made in the staging tree just before it is packed.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianLayout.cmake)
set(CPACK_RTETARVO_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RTETARVO_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_RTETARVO_MANDIR ${CMAKE_INSTALL_MANDIR})
include(CPack)
