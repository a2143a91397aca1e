#===-- DebianLayout.cmake - Debian's own files in the package's staging tree --===#
#
# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) after it has installed the project
# into its staging tree and before it packs the tree. Debian wants:
# compressed manual pages, the license as a copyright file rather than a
# LICENSE of its own, and a changelog. SOURCE_DATE_EPOCH, when set, dates
# the changelog, so that a release build is reproducible.
#===----------------------------------------------------------------------===#
file(GLOB_RECURSE staged_docs LIST_DIRECTORIES true
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_RTETARVO_DOCDIR}")
list(FILTER staged_docs INCLUDE REGEX "/${CPACK_RTETARVO_DOCDIR}$")
if(NOT staged_docs)
  message(FATAL_ERROR "no ${CPACK_RTETARVO_DOCDIR} under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
list(GET staged_docs 0 doc_dir)
string(REGEX REPLACE "/${CPACK_RTETARVO_DOCDIR}$" "" root "${doc_dir}")

find_program(GZIP gzip REQUIRED)
function(gzip_file path)
  execute_process(COMMAND "${GZIP}" -9n "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${path} failed")
  endif()
endfunction()

file(GLOB manual_pages "${root}/${CPACK_RTETARVO_MANDIR}/man1/*.1")
foreach(page IN LISTS manual_pages)
  gzip_file("${page}")
endforeach()

# The license goes into the copyright file, in Debian's machine-readable form.
file(READ "${CPACK_RTETARVO_LICENSE}" license)
string(REGEX REPLACE "^MIT License\n\n(Copyright \\(c\\) )?" "" license "${license}")
string(REGEX MATCH "^[^\n]*" holder "${license}")
string(REGEX REPLACE "^[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
file(REMOVE "${doc_dir}/LICENSE")
file(WRITE "${doc_dir}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holder}
License: Expat
 ${license}
")

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc_dir}/changelog"
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
gzip_file("${doc_dir}/changelog")
