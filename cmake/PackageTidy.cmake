# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# Run by CPack on the staged files, before it packs them: what dh_compress,
# dh_strip and dh_installdocs would do for a Debian package.
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

# -n: no name or time in the header, so that the bytes are reproducible.
function(compress from to)
  execute_process(COMMAND gzip -9n -c "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${from}")
  endif()
endfunction()

file(GLOB pages "${root}/share/man/man1/*.1")
foreach(page IN LISTS pages)
  compress("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

# The compiler's version notes say nothing a user needs.
file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_MOUSELOG_OBJCOPY}" --remove-section=.comment "${program}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot remove the .comment section of ${program}")
  endif()
endforeach()

# Policy: documents over 4 kB are compressed.
file(GLOB documents "${doc}/*.md")
foreach(document IN LISTS documents)
  file(SIZE "${document}" size)
  if(size GREATER 4096)
    compress("${document}" "${document}.gz")
    file(REMOVE "${document}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_MOUSELOG_DOC}/copyright" DESTINATION "${doc}"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
compress("${CPACK_MOUSELOG_DOC}/changelog" "${doc}/changelog.gz")
