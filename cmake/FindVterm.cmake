# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# Finds libvterm, the terminal library that keeps gpm-standin's screen, and
# provides the imported target Vterm::Vterm.
find_path(Vterm_INCLUDE_DIR vterm.h)
find_library(Vterm_LIBRARY vterm)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Vterm REQUIRED_VARS Vterm_LIBRARY Vterm_INCLUDE_DIR)
mark_as_advanced(Vterm_INCLUDE_DIR Vterm_LIBRARY)

if(Vterm_FOUND AND NOT TARGET Vterm::Vterm)
  add_library(Vterm::Vterm UNKNOWN IMPORTED)
  set_target_properties(Vterm::Vterm PROPERTIES
    IMPORTED_LOCATION "${Vterm_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Vterm_INCLUDE_DIR}")
endif()
