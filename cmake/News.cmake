# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# NEWS.md has a section for every version, newest first, headed
# "## VERSION (YYYY-MM-DD)". Its newest must be this project's version: its
# date goes on the manual pages, and the whole file makes the package's
# changelog.
set(MOUSELOG_NEWS "${PROJECT_SOURCE_DIR}/NEWS.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MOUSELOG_NEWS}")
file(STRINGS "${MOUSELOG_NEWS}" _headings REGEX "^## ")
list(GET _headings 0 _newest)
if(NOT _newest MATCHES "^## ${PROJECT_VERSION} \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  message(FATAL_ERROR "NEWS.md: the newest section is '${_newest}', "
    "where '## ${PROJECT_VERSION} (YYYY-MM-DD)' belongs")
endif()
set(MOUSELOG_RELEASE_DATE "${CMAKE_MATCH_1}")
