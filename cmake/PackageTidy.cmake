# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# Run by CPack on the staged files, before it packs them: what dh_compress,
# dh_strip and dh_installdocs would do for a Debian package, for each
# package (a component staged in a folder of its name).

# -n: no name or time in the header, so that the bytes are reproducible.
function(compress from to)
  execute_process(COMMAND gzip -9n -c "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${from}")
  endif()
endfunction()

# The compiler's version notes say nothing a user needs.
function(remove_comments root)
  file(GLOB programs "${root}/bin/*")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_MOUSELOG_OBJCOPY}" --remove-section=.comment "${program}"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot remove the .comment section of ${program}")
    endif()
  endforeach()
endfunction()

# Manual pages are compressed, and documents over 4 kB (Debian's policy).
function(compress_documents root doc)
  file(GLOB pages "${root}/share/man/man[1-9]/*.[1-9]")
  foreach(page IN LISTS pages)
    compress("${page}" "${page}.gz")
    file(REMOVE "${page}")
  endforeach()
  file(GLOB documents "${doc}/*.md")
  foreach(document IN LISTS documents)
    file(SIZE "${document}" size)
    if(size GREATER 4096)
      compress("${document}" "${document}.gz")
      file(REMOVE "${document}")
    endif()
  endforeach()
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(doc "${root}/share/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  remove_comments("${root}")
  compress_documents("${root}" "${doc}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY "${CPACK_MOUSELOG_DOC}/copyright" DESTINATION "${doc}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  compress("${CPACK_MOUSELOG_DOC}/changelog" "${doc}/changelog.gz")
endforeach()
