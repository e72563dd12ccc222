# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# The Debian packages, made by CPack as a distribution would make them,
# each with a machine-readable copyright file, a changelog made from
# NEWS.md, compressed manual pages and no .comment sections
# (PackageTidy.cmake).

set(_upstream "presslog and tracklog authors <maintainers@users.noreply.c-seed-a9571d0f.example>")
# The package's Maintainer follows the packager, as dch's does, at every
# configure; upstream's contact stays upstream's.
set(MOUSELOG_MAINTAINER "" CACHE STRING
  "The package's Maintainer, name <address>; empty: DEBFULLNAME <DEBEMAIL> where both are set, else upstream")
set(_maintainer "${MOUSELOG_MAINTAINER}")
if(NOT _maintainer AND DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
elseif(NOT _maintainer)
  set(_maintainer "${_upstream}")
endif()

set(_doc "${PROJECT_BINARY_DIR}/package-doc")
file(WRITE "${_doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: ${_upstream}

Files: *
Copyright: 2026 the presslog and tracklog authors
License: GPL-2+

License: GPL-2+
 This program is free software; you can redistribute it and/or modify
 it under the terms of the GNU General Public License as published by
 the Free Software Foundation; either version 2 of the License, or
 (at your option) any later version.
 .
 This program is distributed in the hope that it will be useful,
 but WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the
 GNU General Public License for more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 2 can be found in /usr/share/common-licenses/GPL-2.
")

# "Tue, 08 Dec 2026 00:01:00 +0000" for 2026-12-08 and 1 minute, as a
# changelog wants it.
function(changelog_date iso minutes out)
  execute_process(COMMAND date -u -R -d "${iso} 00:00 UTC + ${minutes} minutes"
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "NEWS.md: '${iso}' is no date")
  endif()
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# A changelog's entries are dated in order, but NEWS.md gives days alone:
# the releases of one day are a minute apart, the oldest at midnight.
file(STRINGS "${MOUSELOG_NEWS}" _news)
set(_days "")
foreach(line IN LISTS _news)
  if(line MATCHES "^## [^ ]+ \\(([0-9-]+)\\)$")
    list(APPEND _days "${CMAKE_MATCH_1}")
  endif()
endforeach()

# NEWS.md's sections, in Debian's changelog format.
set(_changelog "")
set(_entry_end "")
foreach(line IN LISTS _news)
  if(line MATCHES "^## ([^ ]+) \\([0-9-]+\\)$")
    set(version "${CMAKE_MATCH_1}")
    list(POP_FRONT _days day)
    set(same_day ${_days})
    list(FILTER same_day INCLUDE REGEX "^${day}$")
    list(LENGTH same_day older)
    changelog_date("${day}" ${older} date)
    string(APPEND _changelog "${_entry_end}${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
    set(_entry_end "\n -- ${_maintainer}  ${date}\n\n")
  elseif(_entry_end AND line MATCHES "^- (.*)")
    string(APPEND _changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(_entry_end AND line MATCHES "^  (.*)")
    string(APPEND _changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND _changelog "${_entry_end}")
string(STRIP "${_changelog}" _changelog)
file(WRITE "${_doc}/changelog" "${_changelog}\n")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the presslog and tracklog authors")
set(CPACK_PACKAGE_CONTACT "${_maintainer}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A package for each component: the monitors, for those who watch their
# mouse, and gpm-standin, for those who test programs.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL monitors)
set(CPACK_DEBIAN_MONITORS_PACKAGE_NAME ${PROJECT_NAME})
# The first line of each description is its summary. CPack puts any
# summary but its own default in front of every component's description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_MONITORS_DESCRIPTION "show the mouse events of the Linux console
presslog shows the button presses, releases and drags that the console
mouse server (gpm) delivers, one line per event; tracklog shows the pointer
motion. Every line starts with a time stamp and the seconds since the
previous line.")
if(MOUSELOG_INSTALL_GPM_STANDIN)
  list(APPEND CPACK_COMPONENTS_ALL gpm-standin)
  set(CPACK_DEBIAN_GPM-STANDIN_PACKAGE_NAME gpm-standin)
  set(CPACK_DEBIAN_GPM-STANDIN_PACKAGE_SECTION devel)
  # Built from the same source, so with the same changelog.
  set(CPACK_DEBIAN_GPM-STANDIN_PACKAGE_SOURCE ${PROJECT_NAME})
  set(CPACK_DEBIAN_GPM-STANDIN_DESCRIPTION "replay recorded mouse sessions to console mouse programs
gpm-standin stands in for the console mouse server (gpm): it runs a
program that uses the server's client library, libgpm, on a console of a
private /dev, and sends it the mouse events of a session file at their
pace. No mouse, server or console is needed, but root or unprivileged user
namespaces.")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_MOUSELOG_DOC "${_doc}")
set(CPACK_MOUSELOG_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/PackageTidy.cmake")
include(CPack)
# No source package: CPack's would pack whatever lies in the tree, build
# folders too. script/release makes the source tarball from git. Without
# this file, CMake offers no package_source target.
file(REMOVE "${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake")
